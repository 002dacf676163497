// The progress of a run as the Qt window shows it: a modal dialog naming the document being
// converted, with a bar and Cancel.
#pragma once

#include <QDialog>
#include <functional>

#include "ui/logic/window_text.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tarvel {

// Cancel, Escape and closing the dialog tell cancel; the dialog stays until it is deleted.
class ProgressDialog : public QDialog {
public:
    ProgressDialog(QWidget* parent, std::function<void()> cancel);

    // Shows progress, a long name elided in the middle within the dialog's steady width.
    void showProgress(const ProgressShown& progress);
    // Says kStoppingText, with Cancel unavailable.
    void showStopping();

    void reject() override;

private:
    std::function<void()> cancel_;
    QLabel* label_;
    QProgressBar* bar_;
    QPushButton* cancelButton_;
};

}  // namespace tarvel
