/*
 * Converts between paths, which hold a name exactly (UTF-16 on Windows, bytes elsewhere), and the
 * QStrings the window shows and takes, and reads folders for the lists. Outside Windows it goes
 * through QFile's locale encoding, so a name that does not decode shows changed while its path
 * stays exact; WatchOnly checks that round trip. ReadFolder leaves out hidden entries and sorts
 * folders and files by shown name, letter case aside.
 */
#include "file_names.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <algorithm>
#include <utility>

#include "conversion/file_name.h"

namespace tarvel {
namespace fs = std::filesystem;

QString Shown(const fs::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

QString ShownText(const std::string& text) {
#ifdef _WIN32
    // On Windows the message's bytes are taken as UTF-8.
    return QString::fromStdString(text);
#else
    return QFile::decodeName(QByteArray::fromStdString(text));
#endif
}

fs::path PathOf(const QString& text) {
#ifdef _WIN32
    return fs::path(text.toStdWString());
#else
    return fs::path(QFile::encodeName(text).toStdString());
#endif
}

fs::path LocalPath(const QUrl& url) {
#ifdef _WIN32
    return PathOf(url.toLocalFile());
#else
    // The encoded path keeps the name's bytes even where they are not valid UTF-8.
    return fs::path(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
#endif
}

std::vector<fs::path> CommandLinePaths(int argc, char** argv) {
    std::vector<fs::path> paths;
#ifdef _WIN32
    // argv is in the ANSI code page there; Qt reads the command line whole.
    (void)argc, (void)argv;
    // mid(1) drops the program's own name.
    for (const QString& argument : QCoreApplication::arguments().mid(1)) paths.push_back(PathOf(argument));
#else
    for (int i = 1; i < argc; ++i) paths.emplace_back(argv[i]);
#endif
    return paths;
}

namespace {

bool IsHidden(const fs::directory_entry& entry) {
#ifdef _WIN32
    // On Windows hiddenness is the file's attribute as QFileInfo reports it; elsewhere it is a
    // leading dot.
    return QFileInfo(Shown(entry.path())).isHidden();
#else
    return entry.path().filename().native().starts_with('.');
#endif
}

// Returns names sorted as a person reads them: by shown name, case aside.
std::vector<fs::path> SortedByShownName(std::vector<fs::path> names) {
    std::vector<std::pair<QString, fs::path>> keyed;
    for (fs::path& name : names) keyed.emplace_back(Shown(name), std::move(name));
    std::ranges::sort(keyed, [](const auto& left, const auto& right) {
        const int order = left.first.compare(right.first, Qt::CaseInsensitive);
        // Names equal case aside fall back to comparing paths, so their order is fixed: "B.tvl"
        // and "b.tvl" compare equal, and the path comparison puts "B.tvl" first.
        return order != 0 ? order < 0 : left.second < right.second;
    });
    names.clear();
    for (auto& [shown, name] : keyed) names.push_back(std::move(name));
    return names;
}

}  // namespace

FolderContents ReadFolder(const fs::path& folder) {
    FolderContents contents;
    // The error comes from opening or from any step; the loop ends at the first one.
    for (fs::directory_iterator entries(folder, contents.error), end; !contents.error && entries != end;
         entries.increment(contents.error)) {
        if (IsHidden(*entries)) continue;
        std::error_code ignored;  // an entry that vanished or cannot be looked at is not listed
        // Both tests follow links, so a link to a folder is listed as a folder.
        if (entries->is_directory(ignored)) {
            contents.folders.push_back(entries->path().filename());
        } else if (entries->is_regular_file(ignored)) {
            contents.files.push_back(entries->path().filename());
        }
    }
    contents.folders = SortedByShownName(std::move(contents.folders));
    contents.files = SortedByShownName(std::move(contents.files));
    return contents;
}

fs::path AbsoluteNormal(const fs::path& path) {
    std::error_code ignored;
    fs::path normal = fs::absolute(path, ignored).lexically_normal();
    // lexically_normal keeps a trailing separator, as in "C:\docs\..\x\" becoming "C:\x\";
    // dropping the empty last name gives "C:\x". A bare root has no relative path and stays as it
    // is.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

fs::path NearestExistingFolder(fs::path folder) {
    std::error_code ignored;
    while (!fs::is_directory(folder, ignored) && folder.has_relative_path()) folder = folder.parent_path();
    return folder;
}

void WatchOnly(QFileSystemWatcher& watcher, const fs::path& folder) {
    if (!watcher.directories().isEmpty()) watcher.removePaths(watcher.directories());
    const QString name = Shown(folder);
    // A folder whose QString does not map back to the same path is not watched, because Qt would
    // watch another name.
    if (PathOf(name) == folder) watcher.addPath(name);
}

}  // namespace tarvel
