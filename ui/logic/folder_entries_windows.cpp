#include <windows.h>

#include <memory>

#include "folder_entries.h"

namespace tarvel {
namespace {

struct CloseSearch {
    void operator()(HANDLE search) const { FindClose(search); }
};

std::error_code LastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }

// A link is followed to what it names; an entry that cannot be looked at is left out.
DWORD AttributesOf(const std::filesystem::path& folder, const WIN32_FIND_DATAW& entry) {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return entry.dwFileAttributes;
    std::error_code unseen;
    const std::filesystem::file_status status = std::filesystem::status(folder / entry.cFileName, unseen);
    if (std::filesystem::is_directory(status)) return FILE_ATTRIBUTE_DIRECTORY;
    return std::filesystem::is_regular_file(status) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_DEVICE;
}

}  // namespace

// Reads with FindFirstFileEx rather than std::filesystem, which asks for each entry's attributes
// and kind again by its whole path: under wine, a folder of 20,000 documents took about 0.6 s
// instead of about 0.05 s.
FolderContents ReadEntries(const std::filesystem::path& folder, Entries wanted) {
    FolderContents contents;
    WIN32_FIND_DATAW entry;
    const std::unique_ptr<void, CloseSearch> search(FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic,
                                                                     &entry, FindExSearchNameMatch, nullptr,
                                                                     FIND_FIRST_EX_LARGE_FETCH));
    if (search.get() == INVALID_HANDLE_VALUE) {
        contents.error = LastError();
        return contents;
    }
    do {
        const std::wstring_view name = entry.cFileName;
        if (name == L"." || name == L".." ||
            (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
            continue;
        const DWORD attributes = AttributesOf(folder, entry);
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            contents.folders.emplace_back(name);
        } else if (wanted == Entries::FoldersAndFiles && !(attributes & FILE_ATTRIBUTE_DEVICE)) {
            contents.files.emplace_back(name);
        }
    } while (FindNextFileW(search.get(), &entry));
    if (GetLastError() != ERROR_NO_MORE_FILES) contents.error = LastError();
    return contents;
}

}  // namespace tarvel
