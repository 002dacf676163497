// A list of the documents in one folder, read on a thread of its own. It follows the folder on
// disk: changes are read a moment later, a burst of them at once, and shown as rows put in and
// taken out, so the selection, the current row and the anchor of Shift-click and Shift+arrow
// stay on their documents. A folder it cannot read says so on a row of its own.
#pragma once

#include <QListView>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "folder_follower.h"
#include "ui/logic/background_run.h"
#include "ui/logic/listing.h"

namespace tarvel {

class DocumentRows;

class FileListBox : public QListView {
    Q_OBJECT

public:
    explicit FileListBox(QWidget* parent = nullptr);
    ~FileListBox() override;

    const std::filesystem::path& folder() const;
    // Lists folder's documents. Listing the same folder again keeps the selection of the names
    // still there, and the place scrolled to.
    void setFolder(const std::filesystem::path& folder);
    // Whether the rows are those of folder(), read since it was set.
    bool isListed() const;
    // Selects exactly the listed files among names, the first of them made current and in view:
    // at once, or as soon as the folder's documents are listed.
    void select(const std::vector<std::filesystem::path>& names);
    // Returns the selected documents in list order, as a run takes them: the others a run
    // would pass over.
    ListedDocuments documents() const;
    // While held, changes on disk wait (outputs written by a run); one read follows the hold.
    void holdFollowing(bool held);

signals:
    // The rows now show what was read of the folder.
    void listed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Reading;
    void show(const std::filesystem::path& folder, const std::shared_ptr<Reading>& reading);
    void selectNow(const std::vector<std::filesystem::path>& names);

    std::unique_ptr<DocumentRows> rows_;
    std::filesystem::path folder_;
    bool listed_ = false;
    bool paintedSinceListed_ = true;
    std::optional<std::vector<std::filesystem::path>> toSelect_;
    FolderFollower follower_;  // last: stops reading before the rest goes
};

}  // namespace tarvel
