#include <windows.h>

#include "folder_entries.h"

namespace tarvel {
namespace {

bool IsHidden(const std::filesystem::directory_entry& entry) {
    const DWORD attributes = GetFileAttributesW(entry.path().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

}  // namespace

FolderContents ReadEntries(const std::filesystem::path& folder, Entries wanted) {
    FolderContents contents;
    for (std::filesystem::directory_iterator entries(folder, contents.error), end;
         !contents.error && entries != end; entries.increment(contents.error)) {
        if (IsHidden(*entries)) continue;
        std::error_code ignored;
        if (entries->is_directory(ignored)) {
            contents.folders.push_back(entries->path().filename());
        } else if (wanted == Entries::FoldersAndFiles && entries->is_regular_file(ignored)) {
            contents.files.push_back(entries->path().filename());
        }
    }
    return contents;
}

}  // namespace tarvel
