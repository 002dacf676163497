// Reads what the Windows tests (scripts/test-windows) check from outside a program, in UTF-8:
//   windows_probe version FILE   the version resource: its binary version and strings, a line each
//   windows_probe icons FILE     the program icon's images: "width x height, bits" a line each
//   windows_probe texts TITLE    the texts shown in the visible window titled TITLE (a list box's
//                                items, a drop-down list's chosen item), a line each,
//                                waiting up to 20 seconds for it; exit status 1 if none shows
//   windows_probe selection TITLE  in the same window, each list box's selected items, a line
//                                each, then "caret: " and "anchor: " with the items they are on
//   windows_probe names TITLE    in the same window, the name a screen reader gets for each
//                                visible control, a line each: "class: name", and
//                                " (label: text)" after it when a label precedes it
#include <windows.h>
// These build on <windows.h>.
#include <oleacc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
    std::string utf8(
        static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                     nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                        static_cast<int>(utf8.size()), nullptr, nullptr);
    return utf8;
}

int PrintVersion(const wchar_t* file) {
    std::vector<char> resource(GetFileVersionInfoSizeW(file, nullptr));
    if (resource.empty() ||
        !GetFileVersionInfoW(file, 0, static_cast<DWORD>(resource.size()), resource.data())) {
        std::fprintf(stderr, "windows_probe: %s: no version resource\n", Utf8(file).c_str());
        return 1;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    if (VerQueryValueW(resource.data(), L"\\", reinterpret_cast<void**>(&fixed), &size)) {
        const auto print = [](const char* what, DWORD high, DWORD low) {
            std::printf("binary %s version=%u.%u.%u.%u\n", what, HIWORD(high), LOWORD(high), HIWORD(low),
                        LOWORD(low));
        };
        print("file", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
        print("product", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    }
    for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                                L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        wchar_t* value = nullptr;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (VerQueryValueW(resource.data(), query.c_str(), reinterpret_cast<void**>(&value), &size) &&
            size > 0) {
            std::printf("%s=%s\n", Utf8(name).c_str(), Utf8(value).c_str());
        }
    }
    return 0;
}

// An image of an icon group resource, as it is stored: packed, with its resource number.
#pragma pack(push, 2)
struct IconGroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

int PrintIcons(const wchar_t* file) {
    const HMODULE module =
        LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    const HRSRC group = module ? FindResourceA(module, MAKEINTRESOURCEA(1), RT_GROUP_ICON) : nullptr;
    if (!group) {
        std::fprintf(stderr, "windows_probe: %s: no icon 1\n", Utf8(file).c_str());
        return 1;
    }
    const auto* directory = static_cast<const WORD*>(LockResource(LoadResource(module, group)));
    const auto* entries = reinterpret_cast<const IconGroupEntry*>(directory + 3);
    for (WORD i = 0; i < directory[2]; ++i) {
        // A side of 256 is stored as 0.
        std::printf("%dx%d, %u bits\n", entries[i].width ? entries[i].width : 256,
                    entries[i].height ? entries[i].height : 256, entries[i].bits);
    }
    return 0;
}

// Returns a control's text; a drop-down list's is its chosen item.
std::wstring TextOf(HWND control) {
    wchar_t kind[32] = L"";
    GetClassNameW(control, kind, 32);
    const LRESULT chosen = SendMessageW(control, CB_GETCURSEL, 0, 0);
    if (std::wstring(kind) == L"ComboBox" && chosen != CB_ERR) {
        std::wstring text(static_cast<std::size_t>(SendMessageW(control, CB_GETLBTEXTLEN, chosen, 0)), L'\0');
        SendMessageW(control, CB_GETLBTEXT, chosen, reinterpret_cast<LPARAM>(text.data()));
        return text;
    }
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)), L'\0');
    GetWindowTextW(control, text.data(), static_cast<int>(text.size() + 1));
    return text;
}

// Returns the items of a list box, or nothing for another control.
std::vector<std::wstring> ItemsOf(HWND control) {
    wchar_t kind[32] = L"";
    GetClassNameW(control, kind, 32);
    std::vector<std::wstring> items;
    if (std::wstring(kind) != L"ListBox") return items;
    const auto count = SendMessageW(control, LB_GETCOUNT, 0, 0);
    for (LRESULT row = 0; row < count; ++row) {
        std::wstring item(static_cast<std::size_t>(SendMessageW(control, LB_GETTEXTLEN, row, 0)), L'\0');
        SendMessageW(control, LB_GETTEXT, row, reinterpret_cast<LPARAM>(item.data()));
        items.push_back(item);
    }
    return items;
}

BOOL CALLBACK PrintText(HWND control, LPARAM) {
    if (!IsWindowVisible(control)) return TRUE;
    std::vector<std::wstring> texts = ItemsOf(control);
    texts.push_back(TextOf(control));
    for (const std::wstring& text : texts) {
        if (!text.empty()) std::printf("%s\n", Utf8(text).c_str());
    }
    return TRUE;
}

// Returns a list box's item.
std::wstring ItemOf(HWND list, LRESULT row) {
    std::wstring item(
        static_cast<std::size_t>(std::max<LRESULT>(0, SendMessageW(list, LB_GETTEXTLEN, row, 0))), L'\0');
    SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(item.data()));
    return item;
}

BOOL CALLBACK PrintSelection(HWND control, LPARAM) {
    wchar_t kind[32] = L"";
    GetClassNameW(control, kind, 32);
    if (!IsWindowVisible(control) || std::wstring(kind) != L"ListBox") return TRUE;
    const auto count = SendMessageW(control, LB_GETCOUNT, 0, 0);
    for (LRESULT row = 0; row < count; ++row) {
        if (SendMessageW(control, LB_GETSEL, row, 0) > 0)
            std::printf("%s\n", Utf8(ItemOf(control, row)).c_str());
    }
    std::printf("caret: %s\n", Utf8(ItemOf(control, SendMessageW(control, LB_GETCARETINDEX, 0, 0))).c_str());
    std::printf("anchor: %s\n",
                Utf8(ItemOf(control, SendMessageW(control, LB_GETANCHORINDEX, 0, 0))).c_str());
    return TRUE;
}

BOOL CALLBACK PrintName(HWND control, LPARAM) {
    if (!IsWindowVisible(control)) return TRUE;
    wchar_t kind[64] = L"";
    GetClassNameW(control, kind, 64);
    IAccessible* accessible = nullptr;
    BSTR name = nullptr;
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    // The interface's own identifier: the import library's IID_IAccessible resolves to a thunk.
    if (SUCCEEDED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                             reinterpret_cast<void**>(&accessible)))) {
        accessible->get_accName(self, &name);
        accessible->Release();
    }
    std::printf("%s: %s", Utf8(kind).c_str(), name ? Utf8(name).c_str() : "");
    SysFreeString(name);
    // Windows' screen reader support names a list or a slider by the label just before it in
    // z-order, shown or hidden; wine reads the control's own text alone.
    const HWND before = GetWindow(control, GW_HWNDPREV);
    wchar_t beforeKind[64] = L"";
    if (before) GetClassNameW(before, beforeKind, 64);
    if (std::wstring(beforeKind) == L"Static") {
        std::printf(" (label: %s)", Utf8(TextOf(before)).c_str());
    }
    std::printf("\n");
    return TRUE;
}

// Prints what print prints of each control of the visible window titled title, waiting for it.
int PrintEach(const wchar_t* title, WNDENUMPROC print) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    HWND window = nullptr;
    while (!((window = FindWindowW(nullptr, title)) && IsWindowVisible(window))) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "windows_probe: no window titled %s\n", Utf8(title).c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EnumChildWindows(window, print, 0);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc == 3 ? argv[1] : L"";
    if (command == L"version") return PrintVersion(argv[2]);
    if (command == L"icons") return PrintIcons(argv[2]);
    if (command == L"texts") return PrintEach(argv[2], PrintText);
    if (command == L"selection") return PrintEach(argv[2], PrintSelection);
    if (command == L"names") {
        CoInitialize(nullptr);
        return PrintEach(argv[2], PrintName);
    }
    std::fprintf(
        stderr,
        "usage: windows_probe version FILE | icons FILE | texts TITLE | selection TITLE | names TITLE\n");
    return 2;
}
