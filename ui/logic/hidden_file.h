// Whether a file system entry is hidden from the lists: the one place the lists ask the system.
#pragma once

#include <filesystem>

namespace tarvel {

// Returns whether entry is hidden: a name starting with '.' on POSIX, the hidden or system
// attribute on Windows.
bool IsHidden(const std::filesystem::directory_entry& entry);

}  // namespace tarvel
