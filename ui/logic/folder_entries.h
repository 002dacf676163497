// Reading a folder's entries: the one place the lists ask the system, one file per system.
#pragma once

#include <filesystem>

#include "listing.h"

namespace tarvel {

// What of a folder to read.
enum class Entries { FoldersAndFiles, Folders };

// Returns the visible folders (and files) in folder (links followed), in the order the system
// gives them; hidden ones (a name starting with '.' on POSIX, the hidden or system attribute on
// Windows) are left out, and entries that vanish or cannot be looked at while it reads.
FolderContents ReadEntries(const std::filesystem::path& folder, Entries wanted);

}  // namespace tarvel
