// The window program on Windows: the native main window over the conversion library. Documents named on the
// command line are opened in it, selected and ready for Convert.
#include <windows.h>
// These build on <windows.h>.
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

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

// Returns whether the program was started from a shortcut that names no start folder, as the
// Start menu's does: each account's own Documents, not one fixed at install, is then where the
// window starts.
bool StartedFromShortcutWithoutFolder() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    if (!(startup.dwFlags & STARTF_TITLEISLINKNAME) || !startup.lpTitle) return false;
    bool withoutFolder = false;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(__uuidof(ShellLink), nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW),
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        wchar_t folder[MAX_PATH] = L"";
        if (SUCCEEDED(link->QueryInterface(__uuidof(IPersistFile), reinterpret_cast<void**>(&file)))) {
            withoutFolder = SUCCEEDED(file->Load(startup.lpTitle, STGM_READ)) &&
                            SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH)) && folder[0] == L'\0';
            file->Release();
        }
        link->Release();
    }
    return withoutFolder;
}

// Makes the user's Documents the current folder.
void EnterDocuments() {
    wchar_t* documents = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents))) {
        SetCurrentDirectoryW(documents);
    }
    CoTaskMemFree(documents);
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
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (StartedFromShortcutWithoutFolder()) EnterDocuments();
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
