// The window program on Windows: the native main window over the conversion library. Documents named on the
// command line are opened in it, selected and ready for Convert.
#include <windows.h>
// These build on <windows.h>.
#include <commctrl.h>
#include <shellapi.h>

#include <filesystem>
#include <vector>

#include "conversion/file_system.h"
#include "main_window.h"

namespace {

// Returns the arguments after the program's name, as paths.
std::vector<std::filesystem::path> CommandLinePaths() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::filesystem::path> paths(arguments + (count > 0 ? 1 : 0), arguments + count);
    LocalFree(arguments);
    return paths;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    // A drive without a disk is told in the window, not by the system's own dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS);
    const INITCOMMONCONTROLSEX controls{
        sizeof controls, ICC_STANDARD_CLASSES | ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    // Logging off during a conversion leaves no temporary file behind.
    tarvel::PrepareProcessForOutputs();
    tarvel::MainWindow form(instance);
    form.openDocuments(CommandLinePaths());
    ShowWindow(form.window(), show);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (form.takeDialogMessage(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
