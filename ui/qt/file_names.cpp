#include "file_names.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QScreen>
#include <QToolTip>
#include <QWidget>

#include "ui/logic/shown_names.h"

namespace tarvel {
namespace fs = std::filesystem;

QString Shown(const fs::path& path) { return QString::fromStdString(ShownName(path)); }

QString Listed(const fs::path& path) { return QString::fromStdString(ListedName(path)); }

QString FittingTip(const QWidget* widget, const QString& text) {
    const QFontMetrics metrics(QToolTip::font());
    // The tooltip's frame and margins, and a little room beside it.
    const int room = widget->screen()->availableGeometry().width() - 4 * metrics.averageCharWidth();
    return metrics.elidedText(QString::fromStdString(OnOneLine(text.toStdString())), Qt::ElideMiddle, room);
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
    for (const QString& argument : QCoreApplication::arguments().mid(1)) paths.push_back(PathOf(argument));
#else
    for (int i = 1; i < argc; ++i) paths.emplace_back(argv[i]);
#endif
    return paths;
}

void WatchOnly(QFileSystemWatcher& watcher, const fs::path& folder) {
    if (!watcher.directories().isEmpty()) watcher.removePaths(watcher.directories());
    const QString name = Shown(folder);
    if (PathOf(name) == folder) watcher.addPath(name);
}

}  // namespace tarvel
