#include "form1.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStorageInfo>
#include <QTextEdit>
#include <QTimer>
#include <QtMath>
#include <algorithm>
#include <chrono>
#include <optional>

#include "conversion/paragraph.h"
#include "file_names.h"
#include "focus_mark.h"
#include "identity.h"
#include "trace.h"
#include "ui/logic/listing.h"
#include "ui/logic/window_text.h"

namespace tarvel {
namespace fs = std::filesystem;
namespace {

const QString kAuthor = QStringLiteral("Tarvel");
const QString kAuthorMail = QStringLiteral("tarvel@example.org");
const QString kWebAddress = QStringLiteral("www.example.org");

// Returns a length in twips (1/1440 inch) in pixels at dpi dots per inch.
int Pixels(int twips, int dpi) { return qRound(twips * dpi / 1440.0); }

// Returns a new control of parent with its object name, placed by a rectangle in twips.
template <typename Control>
Control* AddControl(QWidget* parent, const char* name, QRect twips) {
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    const int dpiX = parent->logicalDpiX();
    const int dpiY = parent->logicalDpiY();
    control->setGeometry(Pixels(twips.x(), dpiX), Pixels(twips.y(), dpiY), Pixels(twips.width(), dpiX),
                         Pixels(twips.height(), dpiY));
    return control;
}

// Sets one colour of a widget's palette.
void SetColour(QWidget* widget, QPalette::ColorRole role, QColor colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// Returns the small Verdana of the author and web address labels.
QFont Verdana(bool underline) {
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(6.75);
    font.setUnderline(underline);
    return font;
}

// Returns font, made smaller if need be (by half points) so that every caption fits width:
// the system's dialog font may be wider than the one the window was laid out for.
QFont FittingFont(QFont font, const QStringList& captions, int width) {
    const auto fits = [&] {
        const QFontMetrics metrics(font);
        return std::ranges::all_of(
            captions, [&](const QString& caption) { return metrics.horizontalAdvance(caption) <= width; });
    };
    while (!fits() && font.pointSizeF() > 6) font.setPointSizeF(font.pointSizeF() - 0.5);
    return font;
}

// How often the drive list looks for volumes mounted or unmounted.
constexpr std::chrono::milliseconds kDrivePoll{1000};

// The lines of failures the notice's details show at once.
constexpr int kDetailLines = 10;

// Holds the lists' following of the disk for its lifetime: a run's outputs set off no reading
// of the folder while it goes on, and one reading follows it.
class FollowingHeld {
public:
    FollowingHeld(FolderListBox* folders, FileListBox* files) : folders_(folders), files_(files) {
        folders_->holdFollowing(true);
        files_->holdFollowing(true);
    }
    ~FollowingHeld() {
        folders_->holdFollowing(false);
        files_->holdFollowing(false);
    }
    FollowingHeld(const FollowingHeld&) = delete;
    FollowingHeld& operator=(const FollowingHeld&) = delete;

private:
    FolderListBox* folders_;
    FileListBox* files_;
};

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

// Returns the notice for a run over the documents.
Notice NoticeOf(const ListedDocuments& documents, const RunOutcome& outcome) {
    const NoticeText notice = CompletionNotice(documents, outcome);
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
    if (auto* details = box->findChild<QTextEdit*>()) {
        details->setLineWrapMode(QTextEdit::NoWrap);
        const int frame = 2 * (details->frameWidth() + qCeil(details->document()->documentMargin()));
        details->setFixedHeight(kDetailLines * details->fontMetrics().lineSpacing() + frame +
                                details->horizontalScrollBar()->sizeHint().height());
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

Form1::Form1(ShowNotice showNotice, ConvertFiles convert, ListDrives listDrives)
    : showNotice(std::move(showNotice)), convert(std::move(convert)), listDrives(std::move(listDrives)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tarvel Converter"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/tarvel/tarvel-converter-16.png"));
    icon.addFile(QStringLiteral(":/tarvel/tarvel-converter-32.png"));
    setWindowIcon(icon);
    setFixedSize(Pixels(5640, logicalDpiX()), Pixels(4485, logicalDpiY()));
    createControls();
    connectEvents();
    // The folder is read while the rest of the window is made.
    showDrives();
    std::error_code noFolder;
    Dir1->setFolder(fs::current_path(noFolder));
    setKeyboardOrder();
    nameForScreenReaders();
    new FocusMark(this);
    setAcceptDrops(true);
    Command1->setFocus();
}

void Form1::createControls() {
    // Made first, so the picture and the labels lie on top of it.
    Shape1 = AddControl<QFrame>(this, "Shape1", {0, 0, 5775, 1095});
    Shape1->setAutoFillBackground(true);
    SetColour(Shape1, QPalette::Window, Qt::white);

    Image1 = AddControl<QLabel>(this, "Image1", {120, 240, 480, 480});
    Image1->setPixmap(Logo(devicePixelRatioF()));

    Label1 = AddControl<QLabel>(this, "Label1", {720, 240, 3135, 495});
    Label1->setText(QStringLiteral("Tarvel Converter"));
    Label1->setFont(QFont(QStringLiteral("Arial"), 18));

    Label4 = AddControl<QLabel>(this, "Label4", {2640, 600, 855, 255});
    Label4->setText(QStringLiteral("version 1.0"));
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label4->setFont(FittingFont(Label4->font(), {Label4->text()}, Label4->width()));

    lblAuthor = AddControl<QLabel>(this, "lblAuthor", {4440, 360, 975, 255});
    lblAuthor->setText(QStringLiteral("by : ") + kAuthor + QStringLiteral("   "));
    lblAuthor->setFont(Verdana(false));
    SetColour(lblAuthor, QPalette::WindowText, QColor(0, 0, 128));
    lblAuthor->setToolTip(kAuthorMail);

    lblWebAddress = AddControl<QLabel>(this, "lblWebAddress", {4200, 720, 1215, 255});
    lblWebAddress->setText(kWebAddress);
    lblWebAddress->setFont(Verdana(true));
    SetColour(lblWebAddress, QPalette::WindowText, QColor(0, 0, 255));
    lblWebAddress->setCursor(QCursor(QPixmap(QStringLiteral(":/tarvel/pointing-hand.png")), 12, 9));

    Drive1 = AddControl<DriveListBox>(this, "Drive1", {120, 1320, 2655, 315});

    Dir1 = AddControl<FolderListBox>(this, "Dir1", {120, 1800, 2655, 1440});

    File1 = AddControl<FileListBox>(this, "File1", {2880, 1320, 2655, 2430});
    File1->setSelectionMode(QAbstractItemView::ExtendedSelection);

    Frame1 = AddControl<QGroupBox>(this, "Frame1", {120, 3360, 2655, 975});
    lblwordwrap = AddControl<QLabel>(Frame1, "lblwordwrap", {240, 240, 2295, 255});
    lblwordwrap->setText(QString::fromStdString(WrapLabelAtStart(kDefaultWidth)));
    SetColour(lblwordwrap, QPalette::WindowText, QColor(64, 64, 64));
    lblwordwrap->setFont(FittingFont(lblwordwrap->font(),
                                     {lblwordwrap->text(), QString::fromStdString(WrapLabel(kMaximumWidth))},
                                     lblwordwrap->width()));
    wordwrapat = AddControl<QScrollBar>(Frame1, "wordwrapat", {240, 480, 2055, 255});
    wordwrapat->setOrientation(Qt::Horizontal);
    wordwrapat->setRange(kMinimumWidth, kMaximumWidth);
    wordwrapat->setValue(kDefaultWidth);
    // The label follows a drag only once the thumb is released.
    wordwrapat->setTracking(false);
    // A scroll bar's keys run as for scrolling a page; here Right and Up widen.
    wordwrapat->setInvertedControls(false);
    wordwrapat->setFocusPolicy(Qt::StrongFocus);

    Command1 = AddControl<QPushButton>(this, "Command1", {3000, 3960, 1215, 375});
    Command1->setText(QStringLiteral("&Convert"));
    cmdExit = AddControl<QPushButton>(this, "cmdExit", {4200, 3960, 1215, 375});
    cmdExit->setText(QStringLiteral("&Exit"));
    // Enter presses the focused button, as Space does.
    Command1->setAutoDefault(true);
    cmdExit->setAutoDefault(true);
}

void Form1::setKeyboardOrder() {
    QWidget* const order[] = {Command1, Dir1, File1, Drive1, cmdExit, wordwrapat};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void Form1::connectEvents() {
    connect(Drive1, &QComboBox::activated, this, &Form1::driveChosen);
    auto* drivePoll = new QTimer(this);
    connect(drivePoll, &QTimer::timeout, this, &Form1::showDrives);
    drivePoll->start(kDrivePoll);
    connect(Dir1, &FolderListBox::folderChanged, this, &Form1::folderChanged);
    connect(wordwrapat, &QScrollBar::valueChanged, this, &Form1::wrapWidthChanged);
    connect(Command1, &QPushButton::clicked, this, &Form1::convertSelected);
    connect(cmdExit, &QPushButton::clicked, qApp, &QCoreApplication::quit);
}

void Form1::nameForScreenReaders() {
    Image1->setAccessibleName(QStringLiteral("Tarvel Converter logo"));
    Drive1->setAccessibleName(QStringLiteral("Drive"));
    Dir1->setAccessibleName(QStringLiteral("Folders"));
    File1->setAccessibleName(QStringLiteral("Documents"));
    wordwrapat->setAccessibleName(lblwordwrap->text());
}

// Shows the drives there are now. When the folder shown has gone with its drive, the nearest
// existing folder takes its place, and its drive is chosen.
void Form1::showDrives() {
    std::vector<fs::path> roots = DriveListOrder(listDrives());
    if (roots == driveRoots) return;
    driveRoots = std::move(roots);
    Drive1->clear();
    for (const fs::path& root : driveRoots)
        Drive1->addItem(QDir::toNativeSeparators(Shown(root)), Shown(root));
    if (NearestExistingFolder(Dir1->folder()) != Dir1->folder()) Dir1->setFolder(Dir1->folder());
    Drive1->setCurrentIndex(driveRowOf(Dir1->folder()));
}

// Each drive keeps the folder it was left in; the drive already shown keeps the folder shown.
void Form1::driveChosen(int index) {
    Dir1->setFolder(driveFolders.folderOf(driveRoots.at(static_cast<std::size_t>(index))));
}

void Form1::folderChanged(const fs::path& folder) {
    File1->setFolder(folder);
    driveFolders.enter(folder, driveRoots);
    Drive1->setCurrentIndex(driveRowOf(folder));
}

// Returns the row of the drive that holds folder; -1 if none.
int Form1::driveRowOf(const fs::path& folder) const {
    const std::optional<std::size_t> row = DriveOf(folder, driveRoots);
    return row ? static_cast<int>(*row) : -1;
}

void Form1::wrapWidthChanged(int width) {
    lblwordwrap->setText(QString::fromStdString(WrapLabel(width)));
    wordwrapat->setAccessibleName(lblwordwrap->text());
}

void Form1::convertSelected() {
    const ListedDocuments documents = File1->documents();
    RunOutcome outcome;
    {
        const FollowingHeld held(Dir1, File1);
        outcome = RunWithProgress(this, convert, File1->folder(), documents, wordwrapat->value());
    }
    showNotice(this, NoticeOf(documents, outcome));
}

void Form1::openDocuments(const std::vector<fs::path>& paths) {
    const std::optional<OpenWith> opened = OpenWithChoice(paths);
    if (!opened) return;
    Dir1->setFolder(opened->folder);
    File1->select(opened->names);
}

// Local files dropped on the window are opened as by the command line.
void Form1::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (std::ranges::any_of(urls, &QUrl::isLocalFile)) event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event) {
    std::vector<fs::path> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) paths.push_back(LocalPath(url));
    }
    openDocuments(paths);
    event->acceptProposedAction();
    activateWindow();
}

}  // namespace tarvel
