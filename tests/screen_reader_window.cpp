// The window that tests/screen_reader_test.py reads over AT-SPI: opened in the first folder given,
// each folder given after it standing for a drive, the first the system's; a run's notice shown
// in its message box as a person sees it.
#include <QApplication>
#include <filesystem>
#include <vector>

#include "ui/qt/identity.h"
#include "ui/qt/main_window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    tarvel::SetApplicationIdentity();
    std::vector<tarvel::Drive> drives;
    for (int i = 2; i < argc; ++i) drives.push_back({std::filesystem::path(argv[i]), i == 2});
    if (drives.empty()) return 2;
    std::filesystem::current_path(argv[1]);
    tarvel::MainWindow form(tarvel::ShowNoticeBox, tarvel::ConvertSelectedFiles, [drives] { return drives; });
    form.show();
    // No window manager runs on the test's display to give the window the keyboard.
    form.activateWindow();
    return application.exec();
}
