// A list of the documents in one folder. It follows the folder on disk, keeping the selection
// of the names still there, and says so when it cannot read it.
#pragma once

#include <QFileSystemWatcher>
#include <QListWidget>
#include <filesystem>
#include <vector>

#include "ui/logic/background_run.h"
#include "ui/logic/listing.h"

namespace tarvel {

class FileListBox : public QListWidget {
    Q_OBJECT

public:
    explicit FileListBox(QWidget* parent = nullptr);

    const std::filesystem::path& folder() const;
    // Lists folder's documents. Listing the same folder again keeps the selection of the names
    // still there, and the place scrolled to.
    void setFolder(const std::filesystem::path& folder);
    // Selects exactly the listed files among names, the first of them made current and in view.
    void select(const std::vector<std::filesystem::path>& names);
    ListedDocuments documents() const;

private:
    void followDisk();
    void showListing(DocumentListing listing, bool again);
    std::vector<std::filesystem::path> selectedNames() const;
    void markSelected(const std::vector<std::filesystem::path>& names);
    static std::filesystem::path nameOf(const QListWidgetItem* item);

    std::filesystem::path folder_;
    DocumentListing listing_;
    QFileSystemWatcher watcher_;
};

}  // namespace tarvel
