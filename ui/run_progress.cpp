#include "run_progress.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>

#include "identity.h"

namespace tarvel {
namespace {

// How long a run goes on before its progress dialog shows: shorter runs look as they always did.
constexpr std::chrono::milliseconds kProgressDelay{1000};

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
    ProgressDialog(QWidget* parent, std::atomic<bool>& stopRequested)
        : QDialog(parent), stopRequested_(stopRequested) {
        setObjectName(QStringLiteral("progress"));
        setWindowTitle(kApplicationTitle);
        setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(label_);
        layout->addWidget(bar_);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
        cancel_ = buttons->button(QDialogButtonBox::Cancel);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::rejected, this, &ProgressDialog::reject);
        label_->setMinimumWidth(fontMetrics().averageCharWidth() * 50);
        label_->setTextFormat(Qt::PlainText);
    }

    void showDocument(std::size_t done, std::size_t total, const QString& name) {
        if (stopRequested_) return;
        label_->setText(
            QStringLiteral("Converting document %1 of %2:\n%3").arg(done + 1).arg(total).arg(name));
        bar_->setRange(0, static_cast<int>(total));
        bar_->setValue(static_cast<int>(done));
    }

    void reject() override {
        stopRequested_ = true;
        cancel_->setEnabled(false);
        label_->setText(QStringLiteral("Stopping after the document being converted..."));
    }

private:
    std::atomic<bool>& stopRequested_;
    QLabel* label_ = new QLabel(this);
    QProgressBar* bar_ = new QProgressBar(this);
    QPushButton* cancel_ = nullptr;
};

// Waits for a worker before deleting it, however the caller leaves.
struct WaitThenDelete {
    void operator()(QThread* worker) const {
        worker->wait();
        delete worker;
    }
};

}  // namespace

RunOutcome RunWithProgress(QWidget* parent, const ConvertFiles& convert, const std::filesystem::path& folder,
                           const std::vector<FileEntry>& entries, const QStringList& shownNames, int width) {
    const WaitCursor waitCursor;
    QStringList selectedNames;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].selected) selectedNames << shownNames[static_cast<qsizetype>(i)];
    }
    RunOutcome outcome;
    outcome.selected = static_cast<std::size_t>(selectedNames.size());
    std::atomic<bool> stopRequested = false;
    std::exception_ptr error;
    std::unique_ptr<ProgressDialog> dialog;
    std::size_t latestDone = 0;
    QEventLoop loop;
    QObject uiThread;  // runs the worker's progress reports on this thread, until it is gone

    const RunProgress progress = [&](const FileEntry&, std::size_t done, std::size_t) {
        if (stopRequested) return false;
        outcome.attempted = done + 1;
        QMetaObject::invokeMethod(
            &uiThread,
            [&, done] {
                latestDone = done;
                if (dialog) dialog->showDocument(done, outcome.selected, selectedNames[done]);
            },
            Qt::QueuedConnection);
        return true;
    };
    bool finished = false;
    const std::unique_ptr<QThread, WaitThenDelete> worker(QThread::create([&] {
        try {
            outcome.failures = convert(folder, entries, width, progress);
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QObject::connect(worker.get(), &QThread::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kProgressDelay, &loop, &QEventLoop::quit);
    worker->start();
    // Until the dialog shows, the window paints but takes no input.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        dialog = std::make_unique<ProgressDialog>(parent, stopRequested);
        dialog->showDocument(latestDone, outcome.selected, selectedNames.value(latestDone));
        QGuiApplication::changeOverrideCursor(Qt::BusyCursor);  // the dialog can be clicked
        dialog->show();
        loop.exec();
    }
    worker->wait();
    if (error) std::rethrow_exception(error);
    outcome.stopped = stopRequested && outcome.attempted < outcome.selected;
    return outcome;
}

}  // namespace tarvel
