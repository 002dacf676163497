// The few steps on files that each platform supplies to the output protocol (output_file.cpp),
// which puts them in order once for all platforms. Every step throws std::runtime_error holding
// the system's reason alone; the protocol names the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "file_system.h"

namespace tarvel::primitives {

struct Folder;  // an open folder
struct File;    // an open file

struct Closer {
    void operator()(Folder* folder) const noexcept;
    void operator()(File* file) const noexcept;
};
using FolderHandle = std::unique_ptr<Folder, Closer>;
using FileHandle = std::unique_ptr<File, Closer>;

// Where an output's path leads: the open folder that holds its last name, links among the
// folders followed by the link rule (file_system.h), ".." resolved as the system resolves it. The
// last name itself is not followed: a link there is what the output replaces.
struct Place {
    FolderHandle folder;
    FileIdentity folderIdentity;
    std::string name;  // the last name, in folder
    // What every name that the folder takes for this one shares: the name itself where the folder
    // tells letter case apart; where it does not, the name in capitals on Windows, and on POSIX
    // nothing (the whole folder, as its file system folds names by rules of its own).
    std::string claimed;
};
Place Locate(const std::filesystem::path& path);

// What stands at a name in a folder, not followed.
struct Entry {
    bool exists = false;
    bool directory = false;
    bool regular = false;
    bool link = false;  // a symbolic link (on Windows, any reparse point)
    FileIdentity identity;
    std::uint64_t links = 0;
    // A regular file put there by another user in a folder shared with others (sticky and
    // writable by all), where it may have been planted.
    bool planted = false;

    bool operator==(const Entry&) const = default;
};
Entry Inspect(const Folder& folder, const std::string& name);

// Throws the system's reason when the user may not write the file at name.
void CheckWritable(const Folder& folder, const std::string& name);

// Opens the regular file at name for writing into it, provided it is still the file identity
// names; otherwise throws kNameTaken.
FileHandle OpenExisting(const Folder& folder, const std::string& name, FileIdentity identity);

// A new file beside the output, listed for removal by ending signals: one only the user may open
// where it is to replace an earlier regular output (it gets that one's attributes), else one
// with the usual permissions.
// When none could be made: no file, the reason, and whether it is because the folder takes no
// new file (where an existing one may still be written).
struct Temporary {
    FileHandle file;
    std::string name;
    std::size_t listing = 0;
    std::string reason;
    bool folderRefusesNewFiles = false;
};
Temporary MakeTemporary(Folder& folder, bool replacing);
// Forgets a temporary file's listing once it is renamed or removed.
void Unlist(Folder& folder, const Temporary& temporary);
void RemoveTemporary(Folder& folder, const Temporary& temporary);

// A file with no name in the folder for temporary files, gone once closed.
FileHandle MakeUnnamed();

void Append(File& file, std::string_view bytes);
// Hands what was appended so far to the device's write-back, a hint that costs nothing to ignore.
void StartWriteBack(File& file);

// Gives staging what the earlier regular output at name, still the file identity names, has:
// owner and group where the system lets the process set them, permission bits, access list and
// the user's extended attributes. Access is never widened: permission bits of a group that
// cannot be kept are cleared, and an access list the folder gave staging goes where the earlier
// output had none. Throws, naming what could not be kept, when one cannot be given.
void KeepAttributes(File& staging, const Folder& folder, const std::string& name, FileIdentity identity);

// Closes the temporary file, then renames it to name, which must still hold nothing (for a new
// output) or what earlier found there; otherwise throws kNameTaken.
void RenameNew(Folder& folder, File& staging, const Temporary& temporary, const std::string& name);
void RenameOver(Folder& folder, File& staging, const Temporary& temporary, const std::string& name,
                const Entry& earlier);

// Overwrites out, in folder, with the first length bytes of from, so that it holds the earlier
// bytes or the new ones whatever fails: room for them is reserved before any old byte changes,
// the file is cut to length at the end, and signals that end the process wait until it is done.
// Closes out.
void CopyInto(Folder& folder, FileHandle out, File& from, std::uint64_t length);

// The system's words for a folder where a file is wanted.
std::string IsADirectory();

inline constexpr std::string_view kNameTaken = "another file took its name meanwhile";

}  // namespace tarvel::primitives
