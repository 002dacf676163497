#include "run_progress.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "identity.h"
#include "ui/logic/window_text.h"

namespace tarvel {
namespace {

// How often the dialog shows the document being converted: a few times a second, so that a run
// of small documents sends screen readers a few updates a second, not two a document.
constexpr std::chrono::milliseconds kProgressRefresh{250};

// Shows the wait cursor for its lifetime, however the run ends.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Names the document being converted. Cancel, Escape and closing the dialog ask the run to stop
// after that document; the dialog stays until the run has ended.
class ProgressDialog : public QDialog {
public:
    ProgressDialog(QWidget* parent, BackgroundRun& run) : QDialog(parent), run_(run) {
        setObjectName(QStringLiteral("progress"));
        setWindowTitle(kApplicationTitle);
        setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(label_);
        layout->addWidget(bar_);
        bar_->setAccessibleName(QStringLiteral("Documents converted"));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
        cancel_ = buttons->button(QDialogButtonBox::Cancel);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::rejected, this, &ProgressDialog::reject);
        // A steady width, whatever the names: a long one is elided in the middle.
        label_->setFixedWidth(fontMetrics().averageCharWidth() * 50);
        label_->setTextFormat(Qt::PlainText);
        label_->setWordWrap(true);
    }

    void showDocument(std::size_t done, std::size_t total, const QString& name) {
        if (run_.stopRequested()) return;
        const QString shown = label_->fontMetrics().elidedText(name, Qt::ElideMiddle, label_->width());
        label_->setText(QString::fromStdString(ProgressText(done, total, shown.toStdString())));
        bar_->setRange(0, static_cast<int>(total));
        bar_->setValue(static_cast<int>(done));
    }

    void reject() override {
        run_.requestStop();
        cancel_->setEnabled(false);
        label_->setText(QString::fromUtf8(kStoppingText));
    }

private:
    BackgroundRun& run_;
    QLabel* label_ = new QLabel(this);
    QProgressBar* bar_ = new QProgressBar(this);
    QPushButton* cancel_ = nullptr;
};

}  // namespace

RunOutcome RunWithProgress(QWidget* parent, const ConvertFiles& convert, const std::filesystem::path& folder,
                           const ListedDocuments& documents, int width) {
    const WaitCursor waitCursor;
    QStringList selectedNames;
    for (const std::string& name : SelectedShownNames(documents)) {
        selectedNames << QString::fromStdString(name);
    }
    const auto selected = static_cast<std::size_t>(selectedNames.size());
    std::unique_ptr<ProgressDialog> dialog;
    std::size_t latestDone = 0;
    bool finished = false;
    QEventLoop loop;
    QObject uiThread;  // runs the run's reports on this thread, until it is gone

    BackgroundRun run(
        convert, folder, documents.entries, width,
        [&](std::size_t done) {
            QMetaObject::invokeMethod(
                &uiThread, [&, done] { latestDone = done; }, Qt::QueuedConnection);
        },
        [&] {
            QMetaObject::invokeMethod(
                &uiThread,
                [&] {
                    finished = true;
                    loop.quit();
                },
                Qt::QueuedConnection);
        });
    QTimer::singleShot(kProgressDelay, &loop, &QEventLoop::quit);
    // Until the dialog shows, the window paints but takes no input.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        dialog = std::make_unique<ProgressDialog>(parent, run);
        std::size_t shownDone = latestDone;
        dialog->showDocument(shownDone, selected, selectedNames.value(shownDone));
        QTimer refresh;
        QObject::connect(&refresh, &QTimer::timeout, &uiThread, [&] {
            if (std::exchange(shownDone, latestDone) != latestDone)
                dialog->showDocument(shownDone, selected, selectedNames.value(shownDone));
        });
        refresh.start(kProgressRefresh);
        QGuiApplication::changeOverrideCursor(Qt::BusyCursor);  // the dialog can be clicked
        dialog->show();
        loop.exec();
    }
    return run.wait();
}

}  // namespace tarvel
