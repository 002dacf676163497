// File names between the file system and Qt: exact on disk, readable on screen.
#pragma once

#include <QString>
#include <QUrl>
#include <filesystem>
#include <vector>

class QFileSystemWatcher;
class QWidget;

namespace tarvel {

// Returns a name or path as the window shows it; bytes that are not valid UTF-8 show as the
// replacement character.
QString Shown(const std::filesystem::path& path);

// Returns a name or path as a list shows it on one row: control characters show as their
// pictures (a line feed as U+240A).
QString Listed(const std::filesystem::path& path);

// Returns text as a tooltip over widget shows it: on one line, elided in the middle to the width
// of widget's screen, so that no part of the tooltip lies off the screen.
QString FittingTip(const QWidget* widget, const QString& text);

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
