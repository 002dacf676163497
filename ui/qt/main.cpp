// The window program on Linux: the Qt main window over the conversion library. Documents named on the command
// line are opened in it, selected and ready for Convert.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/file_system.h"
#include "ui/logic/window_text.h"
#include "ui/qt/file_names.h"
#include "ui/qt/identity.h"
#include "ui/qt/main_window.h"

namespace {

// Returns whether a platform is named for Qt (QT_QPA_PLATFORM, -platform) or a display is set.
bool HasDisplay(int argc, char** argv) {
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return true;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "-platform") return true;
    }
    return false;
}

// What Qt said first of its platform ("could not connect to display :9"): the reason the window
// cannot open, when it cannot.
QString platformSaid;

// Ends the program with exit status 1 and the reason, where Qt would abort because the window
// cannot open (a display set but not reachable, a platform missing).
void EndWhereQtFails(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (platformSaid.isEmpty() && context.category &&
        std::string_view(context.category).starts_with("qt.qpa"))
        platformSaid = message;
    if (type != QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        return;
    }
    const QString reason = platformSaid.isEmpty() ? message.section(u'\n', 0, 0) : platformSaid;
    std::fprintf(stderr, "tarvel-converter: cannot open the window: %s\n", qPrintable(reason));
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened. A logout (SIGHUP) or SIGTERM during a conversion leaves no
    // temporary file behind.
    tarvel::PrepareProcessForOutputs();
    // Answered before Qt starts, so that no display is needed.
    if (const auto text = tarvel::RequestedText(argc, argv)) {
        std::fputs(text->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (!HasDisplay(argc, argv)) {
        std::fputs(
            "tarvel-converter: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY "
            "is set); tvl2rtf converts without one\n",
            stderr);
        return 1;
    }
    const QtMessageHandler qtHandler = qInstallMessageHandler(EndWhereQtFails);
    QApplication application(argc, argv);
    qInstallMessageHandler(qtHandler);
    tarvel::SetApplicationIdentity();
    tarvel::MainWindow form;
    form.openDocuments(tarvel::CommandLinePaths(argc, argv));
    form.show();
    return application.exec();
}
