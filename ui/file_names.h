// File names between the file system and the window: exact on disk, readable on screen.
#pragma once

#include <QString>
#include <QUrl>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

class QFileSystemWatcher;

namespace tarvel {

// Returns a name or path as the window shows it; bytes not valid in the locale's encoding
// show as the replacement character.
QString Shown(const std::filesystem::path& path);

// Returns a message of the conversion, which may hold names, as the window shows it.
QString ShownText(const std::string& text);

// Returns the path that a text typed or given to the window names.
std::filesystem::path PathOf(const QString& text);

// Returns the local file that a dropped URL names, byte for byte.
std::filesystem::path LocalPath(const QUrl& url);

// Returns the arguments after the program's name, as paths; argc and argv as QApplication
// left them, without the options it took.
std::vector<std::filesystem::path> CommandLinePaths(int argc, char** argv);

// The entries of one folder that the window lists, sorted by their shown names.
struct FolderContents {
    std::vector<std::filesystem::path> folders;  // names only
    std::vector<std::filesystem::path> files;    // names only
    std::error_code error;                       // why the folder could not be read, if so
};

// Returns the visible folders and files in folder (links followed); hidden ones are left out.
FolderContents ReadFolder(const std::filesystem::path& folder);

// Returns path made absolute, without "." or ".." or a separator at its end.
std::filesystem::path AbsoluteNormal(const std::filesystem::path& path);

// Returns folder if it is one, else its nearest existing parent.
std::filesystem::path NearestExistingFolder(std::filesystem::path folder);

// Has watcher watch folder and nothing else. A folder that Qt cannot name exactly is not
// watched.
void WatchOnly(QFileSystemWatcher& watcher, const std::filesystem::path& folder);

}  // namespace tarvel
