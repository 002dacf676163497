#include "file_list_box.h"

#include <QDir>
#include <QFile>

namespace tarvel {

void FileListBox::setPattern(const QString& pattern) { pattern_ = pattern; }

const QString& FileListBox::folder() const { return folder_; }

void FileListBox::setFolder(const QString& folder) {
    folder_ = folder;
    clear();
    addItems(QDir(folder).entryList({pattern_}, QDir::Files, QDir::Name | QDir::IgnoreCase));
}

std::vector<FileEntry> FileListBox::entries() const {
    std::vector<FileEntry> list;
    for (int row = 0; row < count(); ++row) {
        list.push_back({QFile::encodeName(item(row)->text()).toStdString(), item(row)->isSelected()});
    }
    return list;
}

}  // namespace tarvel
