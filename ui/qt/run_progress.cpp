/*
 * A window-modal dialog shows a run's progress: a label with the count and the current document's
 * name, a bar of done over total, and Cancel. Cancel, Escape and closing the window all reach
 * reject, which only calls the cancel callback, so the dialog stays until its owner deletes it.
 */
#include "run_progress.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "identity.h"

namespace tarvel {

ProgressDialog::ProgressDialog(QWidget* parent, std::function<void()> cancel)
    : QDialog(parent), cancel_(std::move(cancel)), label_(new QLabel(this)), bar_(new QProgressBar(this)) {
    setObjectName(QStringLiteral("progress"));
    setWindowTitle(kApplicationTitle);
    // Window-modal blocks input to the parent window alone, so the main window still paints while
    // the run goes on.
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    bar_->setAccessibleName(QStringLiteral("Documents converted"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    cancelButton_ = buttons->button(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &ProgressDialog::reject);
    // A steady width, whatever the names: a long one is elided in the middle.
    label_->setFixedWidth(fontMetrics().averageCharWidth() * 50);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
}

void ProgressDialog::showProgress(const ProgressShown& progress) {
    const QString name = label_->fontMetrics().elidedText(QString::fromStdString(progress.name),
                                                          Qt::ElideMiddle, label_->width());
    label_->setText(QString::fromStdString(progress.count) + u'\n' + name);
    // A total of zero gives the range 0 to 0, which QProgressBar shows as a busy indicator.
    bar_->setRange(0, static_cast<int>(progress.total));
    bar_->setValue(static_cast<int>(progress.done));
}

void ProgressDialog::showStopping() {
    // Once stopping is shown, Cancel cannot ask a second time.
    cancelButton_->setEnabled(false);
    label_->setText(QString::fromUtf8(kStoppingText));
}

void ProgressDialog::reject() { cancel_(); }

}  // namespace tarvel
