/*
 * Fills a list widget with the files of one folder that match a case-insensitive wildcard; each
 * row shows the readable name and keeps the exact path in Qt::UserRole. The watcher re-lists on
 * every change on disk by calling setFolder with the same folder, which saves the selected names
 * and scroll position before the rebuild and restores them after it. A folder that cannot be read
 * gets one notice row without item flags, and markSelected and documents skip it by those flags.
 */
#include "file_list_box.h"

#include <QScrollBar>
#include <algorithm>

#include "file_names.h"

namespace tarvel {
namespace fs = std::filesystem;

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    // Passing folder_ itself makes setFolder take its "same folder" branch, so a change on disk
    // keeps the selection and the scroll position.
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { setFolder(folder_); });
}

void FileListBox::setPattern(const QString& pattern) {
    // The pattern applies from the next listing on, and it is matched against shown names, not
    // against bytes.
    pattern_ = QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive);
}

const fs::path& FileListBox::folder() const { return folder_; }

fs::path FileListBox::nameOf(const QListWidgetItem* item) {
    // The exact path is stored when the row is made; the row's text can differ from it where bytes
    // did not decode.
    return item->data(Qt::UserRole).value<fs::path>();
}

void FileListBox::setFolder(const fs::path& folder) {
    // Compared before folder_ is overwritten, and the selection is read before listFolder clears
    // the rows.
    const bool again = folder == folder_;
    const std::vector<fs::path> kept = again ? selectedNames() : std::vector<fs::path>();
    // Captured now because clearing and refilling the list resets the scroll bar.
    const int scrolled = verticalScrollBar()->value();
    folder_ = folder;
    listFolder();
    WatchOnly(watcher_, folder_);
    // A different folder starts with nothing selected and at the top.
    if (!again) return;
    markSelected(kept);
    verticalScrollBar()->setValue(scrolled);
}

// Lists the folder's matching files, or says why it cannot be read.
void FileListBox::listFolder() {
    clear();
    const FolderContents contents = ReadFolder(folder_);
    // ReadFolder stops at its first error, so files read before it still follow the notice row.
    if (contents.error) {
        auto* notice = new QListWidgetItem(
            QStringLiteral("cannot read this folder: ") + QString::fromLocal8Bit(contents.error.message()),
            this);
        // No flags makes the row unselectable, which is how markSelected and documents tell it
        // from a file.
        notice->setFlags(Qt::NoItemFlags);
        notice->setToolTip(notice->text());
    }
    for (const fs::path& name : contents.files) {
        const QString shown = Shown(name);
        if (!pattern_.match(shown).hasMatch()) continue;
        auto* item = new QListWidgetItem(shown, this);
        item->setData(Qt::UserRole, QVariant::fromValue(name));
    }
}

void FileListBox::select(const std::vector<fs::path>& names) {
    markSelected(names);
    if (currentItem()) scrollToItem(currentItem());
}

void FileListBox::markSelected(const std::vector<fs::path>& names) {
    clearSelection();
    bool first = true;
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* listed = item(row);
        if (!listed->flags().testFlag(Qt::ItemIsSelectable)) continue;
        if (std::ranges::find(names, nameOf(listed)) == names.end()) continue;
        // Only the first match becomes current; NoUpdate keeps that from changing the selection
        // built here.
        if (std::exchange(first, false)) setCurrentItem(listed, QItemSelectionModel::NoUpdate);
        listed->setSelected(true);
    }
}

std::vector<fs::path> FileListBox::selectedNames() const {
    std::vector<fs::path> names;
    for (const QListWidgetItem* selected : selectedItems()) names.push_back(nameOf(selected));
    return names;
}

// Rows in list order, with entries and shownNames kept index for index and the notice row left
// out.
ListedDocuments FileListBox::documents() const {
    ListedDocuments documents;
    for (int row = 0; row < count(); ++row) {
        const QListWidgetItem* listed = item(row);
        if (!listed->flags().testFlag(Qt::ItemIsSelectable)) continue;
        documents.entries.push_back({EntryName(nameOf(listed)), listed->isSelected()});
        documents.shownNames.push_back(listed->text());
    }
    return documents;
}

}  // namespace tarvel
