#include "main_window.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStorageInfo>
#include <QTextEdit>
#include <QtMath>
#include <algorithm>
#include <chrono>
#include <optional>

#include "conversion/paragraph.h"
#include "file_names.h"
#include "focus_mark.h"
#include "identity.h"
#include "ui/logic/layout.h"
#include "ui/logic/trace.h"
#include "ui/logic/window_text.h"

namespace tarvel {
namespace fs = std::filesystem;
namespace {

// Returns a new control of parent with its object name, placed in twips.
template <typename Widget>
Widget* AddControl(QWidget* parent, const char* name, Twips twips) {
    auto* control = new Widget(parent);
    control->setObjectName(QString::fromLatin1(name));
    const int dpiX = parent->logicalDpiX();
    const int dpiY = parent->logicalDpiY();
    control->setGeometry(Pixels(twips.x, dpiX), Pixels(twips.y, dpiY), Pixels(twips.width, dpiX),
                         Pixels(twips.height, dpiY));
    return control;
}

// Returns a new control of parent placed as the layout table says.
template <typename Widget>
Widget* AddControl(QWidget* parent, Control control) {
    return AddControl<Widget>(parent, ObjectNameOf(control), PlacementInParent(control));
}

// Sets one colour of a widget's palette.
void SetColour(QWidget* widget, QPalette::ColorRole role, QColor colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// Makes label's font as small as need be for each of captions to fit it.
void FitCaptions(QLabel* label, const std::vector<std::string>& captions) {
    QFont font = label->font();
    font.setPointSizeF(FittingPoints(font.pointSizeF(), [&](double points) {
        QFont sized = font;
        sized.setPointSizeF(points);
        const QFontMetrics metrics(sized);
        return std::ranges::all_of(captions, [&](const std::string& caption) {
            return metrics.horizontalAdvance(QString::fromStdString(caption)) <= label->width();
        });
    }));
    label->setFont(font);
}

// The lines of failures the notice's details show at once.
constexpr int kDetailLines = 10;

QMessageBox::Icon IconOf(NoticeKind kind) {
    switch (kind) {
        case NoticeKind::Information:
            return QMessageBox::Information;
        case NoticeKind::Warning:
            return QMessageBox::Warning;
        case NoticeKind::Plain:
            break;
    }
    return QMessageBox::NoIcon;
}

Notice NoticeOf(const NoticeText& notice) {
    return {kApplicationTitle, QString::fromStdString(notice.summary), QString::fromStdString(notice.details),
            IconOf(notice.kind)};
}

}  // namespace

std::vector<Drive> MountedDrives() {
    std::vector<Drive> drives;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        drives.push_back({PathOf(volume.rootPath()), volume.isRoot()});
    }
    return drives;
}

std::unique_ptr<QMessageBox> NoticeBox(QWidget* parent, const Notice& notice) {
    auto box = std::make_unique<QMessageBox>(notice.icon, notice.title, notice.text, QMessageBox::Ok, parent);
    box->setDetailedText(notice.details);
    // The details are reached by Tab and read line by line with the arrow keys; a long line wraps.
    if (auto* details = box->findChild<QTextEdit*>()) {
        details->setAccessibleName(QStringLiteral("Details"));
        details->setFocusPolicy(Qt::StrongFocus);
        details->setTabChangesFocus(true);
        details->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        details->setLineWrapMode(QTextEdit::WidgetWidth);
        const int frame = 2 * (details->frameWidth() + qCeil(details->document()->documentMargin()));
        details->setFixedHeight(kDetailLines * details->fontMetrics().lineSpacing() + frame);
    }
    // The title bar's font is bold on most desktops, and its icon and buttons take about a line's
    // height each: room for them beside the title, which the box would otherwise cut.
    QFont titleFont = box->font();
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    grid->addItem(new QSpacerItem(title.horizontalAdvance(notice.title) + 6 * title.height(), 0,
                                  QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
    return box;
}

void ShowNoticeBox(QWidget* parent, const Notice& notice) {
    const std::unique_ptr<QMessageBox> box = NoticeBox(parent, notice);
    QTimer::singleShot(0, box.get(), [] { Trace("notice shown"); });
    box->exec();
}

MainWindow::MainWindow(ShowNotice showNotice, ConvertFiles convert, ListDrives listDrives,
                       WindowController::FolderLister listFolder)
    : showNotice_(std::move(showNotice)), listDrives_(std::move(listDrives)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    QIcon icon;
    icon.addFile(QStringLiteral(":/tarvel/tarvel-converter-16.png"));
    icon.addFile(QStringLiteral(":/tarvel/tarvel-converter-32.png"));
    setWindowIcon(icon);
    setFixedSize(Pixels(kClientArea.width, logicalDpiX()), Pixels(kClientArea.height, logicalDpiY()));
    createControls();
    controller_ = std::make_unique<WindowController>(static_cast<WindowView&>(*this), std::move(listFolder),
                                                     std::move(convert));
    connectEvents();
    // The folder is read while the rest of the window is made.
    pollDrives();
    std::error_code noFolder;
    controller_->openFolder(fs::current_path(noFolder));
    setKeyboardOrder();
    nameForScreenReaders();
    new FocusMark(this);
    setAcceptDrops(true);
    controls_.front()->setFocus();
}

MainWindow::~MainWindow() = default;

// Each control is made as the table says, the frame first so that the two inside it have their
// parent and it lies behind them.
void MainWindow::createControls() {
    logo_ = AddControl<QLabel>(this, "Image1", kLogo);
    logo_->setPixmap(Logo(devicePixelRatioF()));
    logo_->setAccessibleName(QStringLiteral("Tarvel Converter logo"));
    for (int i = kControlCount - 1; i >= 0; --i) {
        const auto name = static_cast<Control>(i);
        QWidget* made = makeControl(name, IsInFrame(name) ? static_cast<QWidget*>(widthFrame_) : this);
        if (const std::string caption = CaptionOf(name); !caption.empty())
            made->setProperty("text", QString::fromStdString(caption));
        if (const std::optional<NamedFont> named = FontOf(name)) {
            QFont font(QString::fromUtf8(named->face));
            font.setPointSizeF(named->points);
            font.setUnderline(named->underline);
            made->setFont(font);
        }
        if (const std::optional<Colour> colour = TextColourOf(name))
            SetColour(made, QPalette::WindowText, QColor(colour->red, colour->green, colour->blue));
        if (const char* accessibleName = AccessibleNameOf(name))
            made->setAccessibleName(QString::fromUtf8(accessibleName));
    }
    widthFrame_->setAccessibleName(QStringLiteral("Word wrap"));
    version_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FitCaptions(version_, {kVersionCaption});
    author_->setToolTip(QString::fromUtf8(kAuthorEmail));
    webAddress_->setCursor(QCursor(QPixmap(QStringLiteral(":/tarvel/pointing-hand.png")), 12, 9));
    fileList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FitCaptions(widthLabel_, WrapLabelsToFit());
    widthBar_->setOrientation(Qt::Horizontal);
    widthBar_->setRange(kMinimumWidth, kMaximumWidth);
    widthBar_->setValue(kDefaultWidth);
    // The label follows a drag only once the thumb is released.
    widthBar_->setTracking(false);
    // A scroll bar's keys run as for scrolling a page; here Right and Up widen.
    widthBar_->setInvertedControls(false);
    widthBar_->setFocusPolicy(Qt::StrongFocus);
    // Enter presses the focused button, as Space does.
    convertButton_->setAutoDefault(true);
    exitButton_->setAutoDefault(true);
}

// Returns a new control of the kind it is, placed in parent, kept as controls_ and by its own name.
QWidget* MainWindow::makeControl(Control name, QWidget* parent) {
    QWidget*& made = controls_[static_cast<std::size_t>(name)];
    switch (name) {
        case Control::ConvertButton:
            return made = convertButton_ = AddControl<QPushButton>(parent, name);
        case Control::ExitButton:
            return made = exitButton_ = AddControl<QPushButton>(parent, name);
        case Control::FolderList:
            return made = folderList_ = AddControl<FolderListBox>(parent, name);
        case Control::FileList:
            return made = fileList_ = AddControl<FileListBox>(parent, name);
        case Control::DriveList:
            return made = driveList_ = AddControl<DriveListBox>(parent, name);
        case Control::WidthBar:
            return made = widthBar_ = AddControl<QScrollBar>(parent, name);
        case Control::WidthFrame:
            return made = widthFrame_ = AddControl<QGroupBox>(parent, name);
        case Control::Version:
            return made = version_ = AddControl<QLabel>(parent, name);
        case Control::Author:
            return made = author_ = AddControl<QLabel>(parent, name);
        case Control::WebAddress:
            return made = webAddress_ = AddControl<QLabel>(parent, name);
        case Control::WidthLabel:
            return made = widthLabel_ = AddControl<QLabel>(parent, name);
        case Control::Title:
            break;
    }
    return made = AddControl<QLabel>(parent, name);
}

void MainWindow::setKeyboardOrder() {
    for (std::size_t i = 1; i < kFocusableCount; ++i) setTabOrder(controls_[i - 1], controls_[i]);
}

void MainWindow::connectEvents() {
    connect(driveList_, &QComboBox::activated, this,
            [this](int row) { controller_->driveChosen(static_cast<std::size_t>(row)); });
    auto* drivePoll = new QTimer(this);
    connect(drivePoll, &QTimer::timeout, this, &MainWindow::pollDrives);
    drivePoll->start(kDrivePoll);
    connect(folderList_, &FolderListBox::opened, this,
            [this](const fs::path& folder) { controller_->openFolder(folder); });
    settle_.setSingleShot(true);
    settle_.setInterval(kSettle);
    connect(&settle_, &QTimer::timeout, this, [this] { controller_->settled(); });
    progressWait_.setSingleShot(true);
    connect(&progressWait_, &QTimer::timeout, this, [this] { controller_->progressDue(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { controller_->changedOnDisk(); });
    connect(widthBar_, &QScrollBar::valueChanged, this, &MainWindow::wrapWidthChanged);
    connect(convertButton_, &QPushButton::clicked, this, &MainWindow::convertSelected);
    connect(exitButton_, &QPushButton::clicked, qApp, &QCoreApplication::quit);
}

// The slider is named by its label, which follows it.
void MainWindow::nameForScreenReaders() { widthBar_->setAccessibleName(widthLabel_->text()); }

void MainWindow::pollDrives() {
    const std::vector<Drive> drives = listDrives_();
    const auto system = std::ranges::find_if(drives, &Drive::system);
    controller_->drivesAre(DriveListOrder(drives), system != drives.end() ? system->root : fs::path("/"));
}

void MainWindow::wrapWidthChanged(int width) {
    widthLabel_->setText(QString::fromStdString(WrapLabel(width)));
    widthBar_->setAccessibleName(widthLabel_->text());
}

bool MainWindow::isListed() const { return controller_->isListed(); }

SelectedDocuments MainWindow::documents() const {
    return controller_->documentsAt(fileList_->selectedRows());
}

// Returns once the run has ended and its notice is dismissed. Meanwhile the window paints but
// takes no input: none until the progress shows, then only its dialog's.
void MainWindow::convertSelected() {
    controller_->convert(fileList_->selectedRows(), widthBar_->value());
    while (running_) runLoop_.exec(progress_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::openDocuments(const std::vector<fs::path>& paths) { controller_->openDocuments(paths); }

// The white band behind the labels at the top.
void MainWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(Pixels(kBand.x, logicalDpiX()), Pixels(kBand.y, logicalDpiY()),
                     Pixels(kBand.width, logicalDpiX()), Pixels(kBand.height, logicalDpiY()), Qt::white);
}

// Local files dropped on the window are opened as by the command line.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (std::ranges::any_of(urls, &QUrl::isLocalFile)) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    std::vector<fs::path> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) paths.push_back(LocalPath(url));
    }
    openDocuments(paths);
    event->acceptProposedAction();
    activateWindow();
}

void MainWindow::showDrives(const std::vector<fs::path>& roots) {
    driveList_->clear();
    for (const fs::path& root : roots)
        driveList_->addItem(QDir::toNativeSeparators(Shown(root)), Shown(root));
}

void MainWindow::showDriveRow(std::optional<std::size_t> row) {
    driveList_->setCurrentIndex(row ? static_cast<int>(*row) : -1);
}

void MainWindow::showFolderPath(const std::vector<fs::path>& folders) { folderList_->showPath(folders); }

void MainWindow::showSubfolders(const std::vector<fs::path>& names) { folderList_->showSubfolders(names); }

void MainWindow::showDocuments(const std::vector<std::string>& names) { fileList_->showDocuments(names); }

void MainWindow::showReading() { fileList_->showNotice(QString::fromUtf8(kReadingText)); }

void MainWindow::showUnreadable(const std::string& text) {
    fileList_->showNotice(QString::fromLocal8Bit(text));
}

void MainWindow::updateDocuments(const ListDifference& difference, const std::vector<std::string>& names) {
    fileList_->updateDocuments(difference, names);
}

void MainWindow::selectDocuments(const std::vector<RowRun>& runs) { fileList_->selectRuns(runs); }

void MainWindow::listsShown() {
    fileList_->markListed();
    folderList_->tellDocuments(fileList_->documentCount());
    emit listed();
}

void MainWindow::showNotice(const NoticeText& notice) { showNotice_(this, NoticeOf(notice)); }

void MainWindow::runStarted() {
    running_ = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

// The dialog takes input: the loop of the run lets it through from now on.
void MainWindow::showProgress(const ProgressShown& progress) {
    if (!progress_) {
        progress_ = std::make_unique<ProgressDialog>(this, [this] { controller_->stopRun(); });
        QGuiApplication::changeOverrideCursor(Qt::BusyCursor);  // the dialog can be clicked
        progress_->show();
        runLoop_.quit();
    }
    progress_->showProgress(progress);
}

void MainWindow::showStopping() {
    if (progress_) progress_->showStopping();
}

void MainWindow::runEnded() {
    running_ = false;
    progress_.reset();
    QGuiApplication::restoreOverrideCursor();
    runLoop_.quit();
}

void MainWindow::startProgressWait(std::chrono::milliseconds wait) { progressWait_.start(wait); }

void MainWindow::stopProgressWait() { progressWait_.stop(); }

void MainWindow::watch(const fs::path& folder) { WatchOnly(watcher_, folder); }

void MainWindow::startSettling() { settle_.start(); }

void MainWindow::stopSettling() { settle_.stop(); }

// Queued on this window: dropped with it.
void MainWindow::post(std::function<void()> task) {
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

}  // namespace tarvel
