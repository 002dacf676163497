#include <windows.h>

#include <memory>
#include <string_view>

#include "folder_entries.h"

namespace tarvel {
namespace {

struct CloseSearch {
    void operator()(HANDLE search) const { FindClose(search); }
};

std::error_code SystemError(DWORD error) { return {static_cast<int>(error), std::system_category()}; }

enum class Kind { Folder, File, Other };

// A link is followed to what it names; an entry that cannot be looked at is neither.
Kind KindOf(const std::filesystem::path& folder, const WIN32_FIND_DATAW& entry) {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? Kind::Folder : Kind::File;
    std::error_code unseen;
    const std::filesystem::file_status status = std::filesystem::status(folder / entry.cFileName, unseen);
    if (std::filesystem::is_directory(status)) return Kind::Folder;
    return std::filesystem::is_regular_file(status) ? Kind::File : Kind::Other;
}

}  // namespace

// Reads with FindFirstFileEx, which brings each entry's attributes, rather than std::filesystem,
// which asks for them and the entry's kind again by its whole path: under wine, on a busy
// machine, a folder of 20,000 documents took 0.6 to 2.2 s to read, and takes about 0.25 s.
FolderEntries ReadEntries(const std::filesystem::path& folder) {
    FolderEntries contents;
    WIN32_FIND_DATAW entry;
    const std::unique_ptr<void, CloseSearch> search(FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic,
                                                                     &entry, FindExSearchNameMatch, nullptr,
                                                                     FIND_FIRST_EX_LARGE_FETCH));
    if (search.get() == INVALID_HANDLE_VALUE) {
        // A drive's root has no "." entry: when it is empty, nothing is found in a folder that is there.
        const DWORD error = GetLastError();
        std::error_code unseen;
        if (error != ERROR_FILE_NOT_FOUND || !std::filesystem::is_directory(folder, unseen))
            contents.error = SystemError(error);
        return contents;
    }
    do {
        const std::wstring_view name = entry.cFileName;
        if (name == L"." || name == L".." ||
            (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
            continue;
        const Kind kind = KindOf(folder, entry);
        if (kind == Kind::Folder) contents.folders.emplace_back(name);
        if (kind == Kind::File) contents.files.emplace_back(name);
    } while (FindNextFileW(search.get(), &entry));
    if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES) contents.error = SystemError(error);
    return contents;
}

}  // namespace tarvel
