// The file list: a folder's documents as the window's controller has it show them, rows put in
// and taken out as the folder changes, so the selection, the current row and the anchor of
// Shift-click and Shift+arrow stay on their documents. A folder it cannot read says so on a row
// of its own.
#pragma once

#include <QListView>
#include <memory>
#include <string>
#include <vector>

#include "ui/logic/list_difference.h"

namespace tarvel {

class DocumentRows;

class FileListBox : public QListView {
    Q_OBJECT

public:
    explicit FileListBox(QWidget* parent = nullptr);
    ~FileListBox() override;

    // Shows names (UTF-8, as listed) in place of the rows, nothing selected.
    void showDocuments(const std::vector<std::string>& names);
    // Shows one row, wrapped, that cannot be selected.
    void showNotice(const QString& text);
    // Moves the rows to names by taking out and putting in the runs of difference.
    void updateDocuments(const ListDifference& difference, const std::vector<std::string>& names);
    // Selects exactly the runs of rows, the first of them made current and in view.
    void selectRuns(const std::vector<RowRun>& runs);
    // Returns whether each row is selected, row for row.
    std::vector<bool> selectedRows() const;
    // Returns the number of documents listed (none while a notice shows).
    std::size_t documentCount() const;
    // The rows show a reading of the folder: the next paint is told as the list shown.
    void markListed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void describeSelection();

    std::unique_ptr<DocumentRows> rows_;
    bool paintedSinceListed_ = true;
};

}  // namespace tarvel
