// The window program on Linux: the Qt main window over the conversion library. Documents named on the command
// line are opened in it, selected and ready for Convert.
#include <QApplication>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/file_system.h"
#include "ui/qt/file_names.h"
#include "ui/qt/identity.h"
#include "ui/qt/main_window.h"
#include "version.h"

namespace {

const char kUsage[] =
    "Usage: tarvel-converter [FILE...]\n"
    "Open the Tarvel to RTF Converter window: select Tarvel documents, set the width and click\n"
    "Convert; each document gets its RTF document beside it. FILEs given open their folder with\n"
    "them selected. The command tvl2rtf converts the same way from a terminal or a script.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Qt's own options, such as -platform NAME, apply too.\n";

// Returns what the first --help or --version among the arguments asks to be shown; nothing
// when neither is given. Answered before Qt starts, so that no display is needed.
std::optional<std::string> RequestedText(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") return kUsage;
        if (argument == "--version") return "tarvel-converter " + std::string(tarvel::kVersion) + "\n";
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened. A logout (SIGHUP) or SIGTERM during a conversion leaves no
    // temporary file behind.
    tarvel::PrepareProcessForOutputs();
    if (const auto text = RequestedText(argc, argv)) {
        std::fputs(text->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    QApplication application(argc, argv);
    tarvel::SetApplicationIdentity();
    tarvel::MainWindow form;
    form.openDocuments(tarvel::CommandLinePaths(argc, argv));
    form.show();
    return application.exec();
}
