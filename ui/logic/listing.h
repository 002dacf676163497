// What the drive, folder and file lists hold, read from the disk as plain values. Reading may
// run on any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace tarvel {

// Returns whether a file name is a document's: it ends in ".tvl", letter case aside.
bool IsDocumentName(const std::filesystem::path& name);

// Why a file given to be opened is not: a folder, or a file whose name is not a document's.
inline constexpr char kFolderNotDocument[] = "a folder, not a document";
inline constexpr char kNotDocumentName[] = "not a Tarvel document (*.tvl)";

// What the file list shows of a folder: its documents, or why it cannot be read.
struct FolderDocuments {
    std::vector<std::filesystem::path> names;  // in list order
    std::error_code error;
    bool operator==(const FolderDocuments&) const = default;
};

// What the folder and file lists show of a folder, read at once.
struct FolderListing {
    std::vector<std::filesystem::path> subfolders;  // in list order
    FolderDocuments documents;
};

// Returns the subfolders and the documents of folder, from one reading of it.
FolderListing ListFolder(const std::filesystem::path& folder);

// Returns the line the file list shows for a folder it cannot read, in the system's encoding.
std::string UnreadableFolderText(const std::error_code& error);

// Returns the folders from the root down to folder: the top of the folder list.
std::vector<std::filesystem::path> PathDownTo(std::filesystem::path folder);

// Returns path made absolute, without "." or ".." or a separator at its end.
std::filesystem::path AbsoluteNormal(const std::filesystem::path& path);

// Returns folder if it is one, else its nearest existing parent.
std::filesystem::path NearestExistingFolder(std::filesystem::path folder);

// A drive the drive list may show: the root of a mounted volume.
struct Drive {
    std::filesystem::path root;
    bool system = false;  // the system's root
};

// Returns how the window names the drive at root: a Windows drive by its letter in lower case
// ("q:"), others by their root as the lists show it.
std::string DriveName(const std::filesystem::path& root);

// Returns the roots of drives in the order the drive list shows them: the system's root first,
// the others as given.
std::vector<std::filesystem::path> DriveListOrder(std::vector<Drive> drives);

// Returns the index among roots of the drive holding folder (links resolved): the longest root
// above it; nothing if none.
std::optional<std::size_t> DriveOf(const std::filesystem::path& folder,
                                   const std::vector<std::filesystem::path>& roots);

// A path given to the window that it does not select, and why.
struct NotOpened {
    std::filesystem::path path;
    std::string reason;
    bool operator==(const NotOpened&) const = default;
};

// What opening paths with the window shows: a folder, and the documents in it to select.
struct OpenWith {
    std::filesystem::path folder;
    std::vector<std::filesystem::path> names;
    std::vector<NotOpened> notOpened;  // in the order given
    bool operator==(const OpenWith&) const = default;
};

// Returns what opening paths shows: the folder of the first (or the first itself, when it is a
// folder), or its nearest existing parent, with the documents among the paths that lie in it
// selected; each other path with why it is not: the system's reason, a folder, not a regular
// file, not a document's name, or in another folder. Nothing for no paths.
std::optional<OpenWith> OpenWithChoice(const std::vector<std::filesystem::path>& paths);

}  // namespace tarvel
