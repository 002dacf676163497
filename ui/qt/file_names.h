// File names between the file system and Qt: exact on disk, readable on screen.
#pragma once

#include <QString>
#include <QUrl>
#include <filesystem>
#include <vector>

class QFileSystemWatcher;

namespace tarvel {

// Returns a name or path as the window shows it; bytes that are not valid UTF-8 show as the
// replacement character.
QString Shown(const std::filesystem::path& path);

// Returns the path that a text typed or given to the window names.
std::filesystem::path PathOf(const QString& text);

// Returns the local file that a dropped URL names, byte for byte.
std::filesystem::path LocalPath(const QUrl& url);

// Returns the arguments after the program's name, as paths; argc and argv as QApplication
// left them, without the options it took.
std::vector<std::filesystem::path> CommandLinePaths(int argc, char** argv);

// Has watcher watch folder and nothing else. A folder that Qt cannot name exactly is not
// watched.
void WatchOnly(QFileSystemWatcher& watcher, const std::filesystem::path& folder);

}  // namespace tarvel
