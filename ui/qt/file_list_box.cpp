#include "file_list_box.h"

#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "file_names.h"

namespace tarvel {
namespace fs = std::filesystem;

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FileListBox::followDisk);
}

const fs::path& FileListBox::folder() const { return folder_; }

fs::path FileListBox::nameOf(const QListWidgetItem* item) {
    return item->data(Qt::UserRole).value<fs::path>();
}

void FileListBox::setFolder(const fs::path& folder) {
    const bool again = folder == folder_;
    folder_ = folder;
    showListing(ListDocuments(folder_), again);
    WatchOnly(watcher_, folder_);
}

// Other files come and go (as outputs are written) without the list being built again.
void FileListBox::followDisk() {
    DocumentListing now = ListDocuments(folder_);
    if (now != listing_) showListing(std::move(now), true);
}

// Shows the listing; shown again, the same folder keeps its selection and its place.
void FileListBox::showListing(DocumentListing listing, bool again) {
    const std::vector<fs::path> kept = again ? selectedNames() : std::vector<fs::path>();
    const int scrolled = verticalScrollBar()->value();
    listing_ = std::move(listing);
    clear();
    if (listing_.error) {
        auto* notice =
            new QListWidgetItem(QString::fromLocal8Bit(UnreadableFolderText(listing_.error)), this);
        notice->setFlags(Qt::NoItemFlags);
        notice->setToolTip(notice->text());
    }
    for (const fs::path& name : listing_.names) {
        auto* item = new QListWidgetItem(Shown(name), this);
        item->setData(Qt::UserRole, QVariant::fromValue(name));
    }
    if (!again) return;
    markSelected(kept);
    verticalScrollBar()->setValue(scrolled);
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
        if (std::exchange(first, false)) setCurrentItem(listed, QItemSelectionModel::NoUpdate);
        listed->setSelected(true);
    }
}

std::vector<fs::path> FileListBox::selectedNames() const {
    std::vector<fs::path> names;
    for (const QListWidgetItem* selected : selectedItems()) names.push_back(nameOf(selected));
    return names;
}

ListedDocuments FileListBox::documents() const {
    std::vector<fs::path> names;
    std::vector<bool> selected;
    for (int row = 0; row < count(); ++row) {
        const QListWidgetItem* listed = item(row);
        if (!listed->flags().testFlag(Qt::ItemIsSelectable)) continue;
        names.push_back(nameOf(listed));
        selected.push_back(listed->isSelected());
    }
    return DocumentsOf(names, selected);
}

}  // namespace tarvel
