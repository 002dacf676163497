// The folder list: the folders from the root down to the folder shown, and its subfolders, as
// the window's controller has it show them, each indented by its depth. A list, as screen
// readers read it, with its current folder told. Opening an item (double click, Enter) is told.
#pragma once

#include <QListWidget>
#include <filesystem>
#include <vector>

namespace tarvel {

class FolderListBox : public QListWidget {
    Q_OBJECT

public:
    explicit FolderListBox(QWidget* parent = nullptr);

    // The folder shown: the last of those showPath was given.
    const std::filesystem::path& folder() const;
    // The row of the folder shown; its subfolders follow it.
    int folderRow() const;
    // Shows the folders from the root down to the last, which is made current.
    void showPath(const std::vector<std::filesystem::path>& folders);
    // Shows the subfolders of the folder shown (names) in place of those shown before; the
    // current item stays on the subfolder it was on.
    void showSubfolders(const std::vector<std::filesystem::path>& names);
    // Tells screen readers how many documents the folder shown holds, on its row.
    void tellDocuments(std::size_t count);
    // Returns the folder that item stands for.
    static std::filesystem::path folderOf(const QListWidgetItem* item);

signals:
    // The user opened the folder of an item, the one shown or another.
    void opened(const std::filesystem::path& folder);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    QListWidgetItem* addFolder(const std::filesystem::path& path, int depth, QStyle::StandardPixmap icon);
    void scrollIntoView();

    std::filesystem::path folder_;
};

}  // namespace tarvel
