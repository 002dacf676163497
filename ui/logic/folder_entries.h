// Reading a folder's entries: the one place the lists ask the system, one file per system.
#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

namespace tarvel {

// The entries of one folder that the lists show, in the order the system gives them.
struct FolderEntries {
    std::vector<std::filesystem::path> folders;  // names only
    std::vector<std::filesystem::path> files;    // names only, regular files
    std::error_code error;                       // why the folder could not be read, if so
};

// Returns the visible folders and files in folder (links followed); hidden ones (a name starting
// with '.' on POSIX, the hidden or system attribute on Windows) are left out, and entries that
// vanish or cannot be looked at while it reads.
FolderEntries ReadEntries(const std::filesystem::path& folder);

}  // namespace tarvel
