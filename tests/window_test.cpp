// The main window driven through its controls' object names: settings, names for screen readers, chained
// lists that follow the disk without losing the selection, drives, names by their bytes, label,
// Convert with progress and Cancel, notices, open with, Exit.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPaintEngine>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "rtf_expectations.h"
#include "ui/qt/file_list_box.h"
#include "ui/qt/file_names.h"
#include "ui/qt/folder_list_box.h"
#include "ui/qt/identity.h"
#include "ui/qt/main_window.h"

using tarvel::FileListBox;
using tarvel::FolderListBox;
using tarvel::MainWindow;
using tarvel::Notice;
namespace fs = std::filesystem;

namespace {

const QByteArray kHeader = QByteArray::fromStdString(tarvel::testing::kHeader);
const QByteArray kFooter = QByteArray::fromStdString(tarvel::testing::kFooter);
const QChar kReplacement = QChar::ReplacementCharacter;

// Returns the path of a name given as its bytes.
fs::path Bytes(const QByteArray& name) { return fs::path(name.toStdString()); }

// A paint device that keeps the texts painted on it, as they are drawn.
class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    const QStringList& texts() const { return engine_.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
            case PdmNumColors:
                return INT_MAX;
            case PdmDepth:
                return 32;
            default:
                return 1;
        }
    }

private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        // Shapes and pictures are passed over.
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawRects(const QRectF*, int) override {}
        void drawRects(const QRect*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawLines(const QLine*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawEllipse(const QRect&) override {}
        void drawPoints(const QPointF*, int) override {}
        void drawPoints(const QPoint*, int) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
        Type type() const override { return User; }
        QStringList texts;
    };
    QSize size_;
    mutable Engine engine_;
};

// Returns the texts widget paints, in the order it paints them.
QStringList PaintedTexts(QWidget* widget) {
    TextRecorder recorder(widget->size());
    widget->render(&recorder);
    return recorder.texts();
}

void WriteFile(const fs::path& path, const QByteArray& bytes) {
    std::ofstream(path, std::ios::binary) << bytes.toStdString();
}

QByteArray ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return "(cannot read " + QByteArray::fromStdString(path.native()) + ")";
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(file), {}));
}

// Returns the names in folder that end with suffix, sorted.
QStringList NamesEndingWith(const fs::path& folder, const QString& suffix) {
    QStringList names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const QString name = tarvel::Shown(entry.path().filename());
        if (name.endsWith(suffix)) names << name;
    }
    names.sort();
    return names;
}

// Returns the texts of item and the items above it, from the top down.
// Returns the folder list's rows from the root down to the folder shown.
QStringList PathTexts(const tarvel::FolderListBox* list) {
    QStringList texts;
    for (int row = 0; row <= list->folderRow(); ++row) texts << list->item(row)->text();
    return texts;
}

// Returns the folder list's rows of the subfolders of the folder shown.
QStringList SubfolderTexts(const tarvel::FolderListBox* list) {
    QStringList texts;
    for (int row = list->folderRow() + 1; row < list->count(); ++row) texts << list->item(row)->text();
    return texts;
}

// Reads a setting of a control: a Qt property, or one of these parts of its looks.
QVariant Setting(const QWidget* widget, const QString& name) {
    using Read = std::function<QVariant(const QWidget*)>;
    static const std::map<QString, Read> parts = {
        {"font.family", [](const QWidget* w) { return QVariant(w->font().family()); }},
        {"font.pointSizeF", [](const QWidget* w) { return QVariant(w->font().pointSizeF()); }},
        {"font.bold", [](const QWidget* w) { return QVariant(w->font().bold()); }},
        {"font.italic", [](const QWidget* w) { return QVariant(w->font().italic()); }},
        {"font.underline", [](const QWidget* w) { return QVariant(w->font().underline()); }},
        {"colour.Window", [](const QWidget* w) { return QVariant(w->palette().color(QPalette::Window)); }},
        {"colour.WindowText",
         [](const QWidget* w) { return QVariant(w->palette().color(QPalette::WindowText)); }},
        {"cursor.shape", [](const QWidget* w) { return QVariant::fromValue(w->cursor().shape()); }},
        {"cursor.size", [](const QWidget* w) { return QVariant(w->cursor().pixmap().size()); }},
        {"cursor.hotSpot", [](const QWidget* w) { return QVariant(w->cursor().hotSpot()); }},
        {"icon.sizes",
         [](const QWidget* w) { return QVariant::fromValue(w->windowIcon().availableSizes()); }},
        {"pixmap.size",
         [](const QWidget* w) { return QVariant(qobject_cast<const QLabel*>(w)->pixmap().size()); }},
        {"horizontalAlignment",
         [](const QWidget* w) {
             return QVariant::fromValue(qobject_cast<const QLabel*>(w)->alignment() &
                                        Qt::AlignHorizontal_Mask);
         }},
    };
    const auto part = parts.find(name);
    return part != parts.end() ? part->second(widget) : widget->property(qPrintable(name));
}

// Returns the contrast ratio of two colours, 1 to 21, as the Web Content Accessibility
// Guidelines define it.
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double c) {
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Returns the conversion, one document at a time, each taking pause longer.
tarvel::ConvertFiles SlowConversion(std::chrono::milliseconds pause) {
    return [pause](const fs::path& folder, const std::vector<tarvel::FileEntry>& entries, int width,
                   const tarvel::RunProgress& progress, std::stop_token stop) {
        const auto total =
            static_cast<std::size_t>(std::ranges::count_if(entries, &tarvel::FileEntry::selected));
        std::vector<tarvel::ConversionFailure> failures;
        std::size_t done = 0;
        for (const tarvel::FileEntry& entry : entries) {
            if (!entry.selected) continue;
            if (stop.stop_requested()) break;
            std::this_thread::sleep_for(pause);
            std::ranges::move(tarvel::ConvertSelectedFiles(folder, {entry}, width),
                              std::back_inserter(failures));
            progress(++done, total);
        }
        return failures;
    };
}

// Returns the accessible interfaces below interface, all the way down.
QList<QAccessibleInterface*> Descendants(QAccessibleInterface* interface) {
    QList<QAccessibleInterface*> all;
    for (int i = 0; i < interface->childCount(); ++i) {
        if (QAccessibleInterface* child = interface->child(i)) all << child << Descendants(child);
    }
    return all;
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlsArePlaced_data();
    void controlsArePlaced();
    void captions_data();
    void captions();
    void captionsFitTheirLabels_data();
    void captionsFitTheirLabels();
    void settings_data();
    void settings();
    void accessibleNames_data();
    void accessibleNames();
    void windowAndApplicationForScreenReaders();
    void keyboardOrder();
    void bandIsPaintedWhite();
    void logoIsDrawnForEachScale();

    void labelFollowsCompletedChanges_data();
    void labelFollowsCompletedChanges();
    void labelWaitsForTheEndOfADrag();

    void listsStartAtTheCurrentFolder();
    void folderListMovesTheFileList();
    void folderNamesAreReadableAtAnyDepth();
    void listsFollowTheDisk();
    void changesKeepSelectionCurrentAndAnchor();
    void aBurstOfChangesIsReadOnce();
    void runOutputsSetOffNoReading();
    void removedFolderGivesWayToItsParent();
    void unreadableFolderSaysSo();
    void longNamesAreElidedWithTheirTooltip();
    void sameDriveKeepsTheFolder();
    void otherDriveMovesTheFolderList();
    void eachDriveKeepsItsFolder();
    void drivesComeAndGo();

    void namesAreListedAndConvertedByTheirBytes_data();
    void namesAreListedAndConvertedByTheirBytes();
    void eightBitFolderIsListedAndOpened();
    void documentsOpenedFromOutside_data();
    void documentsOpenedFromOutside();
    void manyDocumentsOpenedAtOnce();
    void documentsNotOpenedAreTold();

    void convertWritesTheSelectedDocuments();
    void enterPressesTheFocusedConvert();
    void convertWithNothingSelectedWritesNothing();
    void convertTellsWhichDocumentsFailed();
    void noticeOfManyFailuresFitsTheScreen();
    void noticeIsWideEnoughForItsTitle();
    void longRunShowsProgressAndStopsWhenCancelled();
    void progressIsToldAFewTimesASecond();

    void programEnds_data();
    void programEnds();

private:
    template <typename Control>
    Control* control(const char* name) const;
    QStringList fileNames() const;
    QStringList selectedFileNames() const;
    QModelIndex fileRow(const QString& name) const;
    void clickFile(const QString& name, Qt::KeyboardModifiers modifiers = {});
    void openFolder(const QString& name);
    void openDocuments(const std::vector<fs::path>& paths);
    void waitForTheFileList();
    void openWindow(tarvel::ConvertFiles convert = tarvel::ConvertSelectedFiles,
                    tarvel::ListDrives listDrives = tarvel::MountedDrives,
                    tarvel::WindowController::FolderLister listFolder = tarvel::ListFolder);
    std::vector<tarvel::FileEntry> selectedEntries() const;
    void chooseDrive(int row);

    QString startFolder;
    std::unique_ptr<QTemporaryDir> temporary;
    QString docs;  // the current folder when the window opens
    fs::path docsPath;
    std::vector<Notice> notices;
    std::unique_ptr<MainWindow> form;
};

void WindowTest::initTestCase() {
    tarvel::SetApplicationIdentity();
    startFolder = QDir::currentPath();
}

// A folder of three documents and things the file list must leave out, made the current
// folder; then the window, whose notices are recorded instead of shown.
void WindowTest::init() {
    temporary = std::make_unique<QTemporaryDir>();
    QVERIFY(temporary->isValid());
    const QDir root(temporary->path());
    QVERIFY(root.mkpath("docs/inner") && root.mkpath("docs/folder.tvl") && root.mkpath("docs/.hidden"));
    docs = QFileInfo(root.filePath("docs")).canonicalFilePath();  // as the current folder reads
    docsPath = tarvel::PathOf(docs);
    const std::pair<const char*, QByteArray> files[] = {
        {"b.tvl", "<P>b</P>"},
        {"a.tvl", "<P>ab<b>c</b>\td</P>\r\n"},
        {"c.tvl", "x<P>one two three four five six seven</P>y"},
        {"notes.txt", "<P>notes</P>"},
        {"old.tvl.rtf", "{}"},
        {".hidden.tvl", "<P>h</P>"},
        {"inner/d.tvl", "<P>d</P>"},
    };
    for (const auto& [name, bytes] : files) WriteFile(docsPath / name, bytes);
    QVERIFY(QDir::setCurrent(docs));
    openWindow();
}

void WindowTest::openWindow(tarvel::ConvertFiles convert, tarvel::ListDrives listDrives,
                            tarvel::WindowController::FolderLister listFolder) {
    notices.clear();
    form = std::make_unique<MainWindow>([this](QWidget*, const Notice& notice) { notices.push_back(notice); },
                                        std::move(convert), std::move(listDrives), std::move(listFolder));
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    waitForTheFileList();
}

// The file list reads its folder on a thread of its own: waits until it shows it.
void WindowTest::waitForTheFileList() { QTRY_VERIFY(form->isListed()); }

// Returns the documents a run would convert.
std::vector<tarvel::FileEntry> WindowTest::selectedEntries() const {
    std::vector<tarvel::FileEntry> entries = form->documents().entries;
    std::erase_if(entries, [](const tarvel::FileEntry& entry) { return !entry.selected; });
    return entries;
}

void WindowTest::cleanup() {
    form.reset();
    QVERIFY(QDir::setCurrent(startFolder));
    fs::remove_all(docsPath);  // Qt cannot remove names that are not valid here
    temporary.reset();
}

template <typename Control>
Control* WindowTest::control(const char* name) const {
    auto* found = form->findChild<Control*>(QString::fromLatin1(name));
    if (!found) qFatal("The window has no %s named %s", Control::staticMetaObject.className(), name);
    return found;
}

// Returns the names that the file list shows, in its order.
QStringList WindowTest::fileNames() const {
    const QAbstractItemModel* rows = control<FileListBox>("File1")->model();
    QStringList names;
    for (int row = 0; row < rows->rowCount(); ++row) names << rows->index(row, 0).data().toString();
    return names;
}

QStringList WindowTest::selectedFileNames() const {
    QStringList names;
    for (const QModelIndex& index : control<FileListBox>("File1")->selectionModel()->selectedIndexes()) {
        names << index.data().toString();
    }
    names.sort();
    return names;
}

QModelIndex WindowTest::fileRow(const QString& name) const {
    const QAbstractItemModel* rows = control<FileListBox>("File1")->model();
    const QModelIndexList found = rows->match(rows->index(0, 0), Qt::DisplayRole, name, -1, Qt::MatchExactly);
    return found.size() == 1 ? found[0] : QModelIndex();
}

void WindowTest::clickFile(const QString& name, Qt::KeyboardModifiers modifiers) {
    auto* file1 = control<FileListBox>("File1");
    const QModelIndex row = fileRow(name);
    QVERIFY2(row.isValid(), qPrintable(name));
    file1->scrollTo(row);
    QTest::mouseClick(file1->viewport(), Qt::LeftButton, modifiers, file1->visualRect(row).center());
}

// Double-clicks the folder list's item of that name, scrolled into view.
void WindowTest::openFolder(const QString& name) {
    auto* dir1 = control<FolderListBox>("Dir1");
    const auto found = [&] { return dir1->findItems(name, Qt::MatchExactly); };
    QTRY_COMPARE(found().size(), 1);  // the folder's subfolders are read on a thread of their own
    const QList<QListWidgetItem*> items = found();
    dir1->scrollToItem(items[0]);
    const QPoint centre = dir1->visualItemRect(items[0]).center();
    // A double click, as the system delivers it: a click, then the second press as a double click.
    QTest::mouseClick(dir1->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(dir1->viewport(), Qt::LeftButton, {}, centre);
    waitForTheFileList();
}

void WindowTest::openDocuments(const std::vector<fs::path>& paths) {
    form->openDocuments(paths);
    waitForTheFileList();
}

// Chooses the drive list's row with the keyboard, as a person does.
void WindowTest::chooseDrive(int row) {
    auto* drive1 = control<QComboBox>("Drive1");
    drive1->showPopup();
    QTRY_VERIFY(drive1->view()->isVisible());
    drive1->view()->setCurrentIndex(drive1->model()->index(row, 0));
    QTest::keyClick(drive1->view(), Qt::Key_Return);
    waitForTheFileList();
}

void WindowTest::controlsArePlaced_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("pixels");  // at 96 dots per inch: 15 twips to the pixel

    QTest::newRow("Image1") << "QLabel"
                            << "Form1" << QRect(8, 16, 32, 32);
    QTest::newRow("Label1") << "QLabel"
                            << "Form1" << QRect(48, 16, 209, 33);
    QTest::newRow("Label4") << "QLabel"
                            << "Form1" << QRect(176, 40, 57, 17);
    QTest::newRow("lblAuthor") << "QLabel"
                               << "Form1" << QRect(296, 24, 65, 17);
    QTest::newRow("lblWebAddress") << "QLabel"
                                   << "Form1" << QRect(280, 48, 81, 17);
    QTest::newRow("Drive1") << "tarvel::DriveListBox"
                            << "Form1" << QRect(8, 88, 177, 21);
    QTest::newRow("Dir1") << "tarvel::FolderListBox"
                          << "Form1" << QRect(8, 120, 177, 96);
    QTest::newRow("File1") << "tarvel::FileListBox"
                           << "Form1" << QRect(192, 88, 177, 162);
    QTest::newRow("Frame1") << "QGroupBox"
                            << "Form1" << QRect(8, 224, 177, 65);
    QTest::newRow("lblwordwrap") << "QLabel"
                                 << "Frame1" << QRect(16, 16, 153, 17);
    QTest::newRow("wordwrapat") << "QScrollBar"
                                << "Frame1" << QRect(16, 32, 137, 17);
    QTest::newRow("Command1") << "QPushButton"
                              << "Form1" << QRect(200, 264, 81, 25);
    QTest::newRow("cmdExit") << "QPushButton"
                             << "Form1" << QRect(280, 264, 81, 25);
}

void WindowTest::controlsArePlaced() {
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, pixels);
    QCOMPARE(form->logicalDpiX(), 96);
    QCOMPARE(form->logicalDpiY(), 96);
    const auto* widget = control<QWidget>(QTest::currentDataTag());
    QCOMPARE(widget->metaObject()->className(), kind);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), pixels);
}

void WindowTest::captions_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("Label1") << "Tarvel Converter";
    QTest::newRow("Label4") << "version 1.0";
    QTest::newRow("lblAuthor") << "by : Tarvel   ";
    QTest::newRow("lblWebAddress") << "www.example.org";
    QTest::newRow("lblwordwrap") << "Word wrap at 110 characters.";
    QTest::newRow("Command1") << "&Convert";
    QTest::newRow("cmdExit") << "&Exit";
}

void WindowTest::captions() {
    QFETCH(QString, text);
    QCOMPARE(control<QWidget>(QTest::currentDataTag())->property("text").toString(), text);
}

// The system's font may be wider than the one the window was laid out for: no caption is cut.
void WindowTest::captionsFitTheirLabels_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("width");
    QTest::newRow("version") << "Label4" << 110;
    QTest::newRow("first wrap caption") << "lblwordwrap" << 110;
    QTest::newRow("widest later wrap caption") << "lblwordwrap" << 150;
}

void WindowTest::captionsFitTheirLabels() {
    QFETCH(QString, label);
    QFETCH(int, width);
    if (width != 110) control<QScrollBar>("wordwrapat")->setValue(width);
    const auto* shown = control<QLabel>(qPrintable(label));
    QVERIFY2(shown->fontMetrics().horizontalAdvance(shown->text()) <= shown->contentsRect().width(),
             qPrintable(shown->text()));
}

void WindowTest::settings_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QVariant>("value");
    const auto row = [](const char* object, const char* setting, const QVariant& value) {
        QTest::addRow("%s %s", object, setting) << object << setting << value;
    };
    row("Form1", "windowTitle", "Tarvel Converter");
    row("Form1", "size", QSize(376, 299));
    row("Form1", "icon.sizes", QVariant::fromValue(QList<QSize>{{16, 16}, {32, 32}}));
    row("Image1", "pixmap.size", QSize(32, 32));
    row("Label1", "font.family", "Arial");
    row("Label1", "font.pointSizeF", 18.0);
    row("Label1", "font.bold", false);
    row("Label1", "font.italic", false);
    row("Label1", "font.underline", false);
    row("Label4", "horizontalAlignment", QVariant::fromValue(Qt::Alignment(Qt::AlignRight)));
    row("lblAuthor", "font.family", "Verdana");
    row("lblAuthor", "font.pointSizeF", 6.75);
    row("lblAuthor", "font.underline", false);
    row("lblAuthor", "colour.WindowText", QColor(0, 0, 128));
    row("lblAuthor", "toolTip", "tarvel@example.org");
    row("lblWebAddress", "font.family", "Verdana");
    row("lblWebAddress", "font.pointSizeF", 6.75);
    row("lblWebAddress", "font.underline", true);
    row("lblWebAddress", "colour.WindowText", QColor(0, 0, 255));
    row("lblWebAddress", "cursor.shape", QVariant::fromValue(Qt::BitmapCursor));
    row("lblWebAddress", "cursor.size", QSize(32, 32));
    row("lblWebAddress", "cursor.hotSpot", QPoint(12, 9));
    row("lblwordwrap", "colour.WindowText", QColor(64, 64, 64));
    row("Frame1", "title", QString());
    row("wordwrapat", "orientation", QVariant::fromValue(Qt::Horizontal));
    row("wordwrapat", "minimum", 20);
    row("wordwrapat", "maximum", 150);
    row("wordwrapat", "value", 110);
    row("File1", "selectionMode", QVariant::fromValue(QAbstractItemView::ExtendedSelection));
    row("Command1", "autoDefault", true);  // Enter presses a focused button
    row("cmdExit", "autoDefault", true);
}

void WindowTest::settings() {
    QFETCH(QString, object);
    QFETCH(QString, setting);
    QFETCH(QVariant, value);
    const QWidget* widget = object == "Form1" ? form.get() : control<QWidget>(qPrintable(object));
    QCOMPARE(Setting(widget, setting), value);
}

void WindowTest::accessibleNames_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("Image1") << "Tarvel Converter logo";
    QTest::newRow("Drive1") << "Drive";
    QTest::newRow("Dir1") << "Folders";
    QTest::newRow("File1") << "Documents";
    QTest::newRow("wordwrapat") << "Word wrap at 110 characters.";
}

// As screen readers read them: the drive list by its name, not by the drive it shows.
void WindowTest::accessibleNames() {
    QFETCH(QString, name);
    QAccessibleInterface* interface =
        QAccessible::queryAccessibleInterface(control<QWidget>(QTest::currentDataTag()));
    QCOMPARE(interface->text(QAccessible::Name), name);
}

// The application by its name, the window as a frame named by its title, and the focus mark
// nowhere in the tree.
void WindowTest::windowAndApplicationForScreenReaders() {
    QCOMPARE(QCoreApplication::applicationName(), "tarvel-converter");  // the window's class
    QCOMPARE(QGuiApplication::desktopFileName(), "tarvel-converter");
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    QCOMPARE(application->role(), QAccessible::Application);
    QCOMPARE(application->text(QAccessible::Name), "Tarvel Converter");
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), "Tarvel Converter");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    const auto* mark = control<QWidget>("focusMark");
    QVERIFY(mark->isVisible());
    const QList<QAccessibleInterface*> tree = Descendants(window);
    QVERIFY(
        std::ranges::any_of(tree, [&](auto* node) { return node->object() == control<QWidget>("Drive1"); }));
    QVERIFY(std::ranges::none_of(tree, [&](auto* node) { return node->object() == mark; }));
    // Each control and group of them has a name: no unnamed frame among them.
    for (QAccessibleInterface* node : tree) {
        const auto* widget = qobject_cast<const QWidget*>(node->object());
        if (!widget ||
            (widget->parentWidget() != form.get() && widget->parentWidget()->objectName() != "Frame1"))
            continue;
        QVERIFY2(!node->text(QAccessible::Name).isEmpty(), qPrintable(widget->objectName()));
    }
    // The folder and file lists read as lists of items named by their names.
    for (const char* name : {"Dir1", "File1"}) {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(control<QWidget>(name));
        QCOMPARE(list->role(), QAccessible::List);
        QAccessibleInterface* first = list->childCount() > 0 ? list->child(0) : nullptr;
        QVERIFY2(first && first->role() == QAccessible::ListItem, name);
        QCOMPARE(first->text(QAccessible::Name), name == std::string_view("Dir1") ? "/" : "a.tvl");
    }
    QAccessibleInterface* drives = QAccessible::queryAccessibleInterface(control<QWidget>("Drive1"));
    QCOMPARE(drives->role(), QAccessible::ComboBox);
    QCOMPARE(drives->text(QAccessible::Value), control<QComboBox>("Drive1")->currentText());
}

// Tab walks Command1, Dir1, File1, Drive1, cmdExit, wordwrapat and comes back round; the
// focused control wears the focus mark.
void WindowTest::keyboardOrder() {
    QStringList order{QApplication::focusWidget()->objectName()};
    const auto* mark = control<QWidget>("focusMark");
    for (int step = 0; step < 6; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QWidget* focused = QApplication::focusWidget();
        order << focused->objectName();
        QVERIFY(mark->isVisible());
        QCOMPARE(mark->parentWidget(), focused->parentWidget());
        QCOMPARE(mark->geometry(), focused->geometry());
    }
    QCOMPARE(order,
             (QStringList{"Command1", "Dir1", "File1", "Drive1", "cmdExit", "wordwrapat", "Command1"}));
}

// Sharp at scale 2: a picture of twice the pixels for a screen of two device pixels to a pixel.
// The white band behind the labels at the top, painted by the window: no control of its own.
void WindowTest::bandIsPaintedWhite() {
    const QImage window = form->grab().toImage();
    QCOMPARE(window.pixelColor(370, 70), QColor(Qt::white));  // 385 × 73, wider than the window
    QVERIFY(window.pixelColor(370, 76) != QColor(Qt::white));
}

void WindowTest::logoIsDrawnForEachScale() {
    const QPixmap single = tarvel::Logo(1);
    QCOMPARE(single.size(), QSize(32, 32));
    const QPixmap twice = tarvel::Logo(2);
    QCOMPARE(twice.size(), QSize(64, 64));
    QCOMPARE(twice.devicePixelRatio(), 2.0);
    QCOMPARE(twice.deviceIndependentSize(), QSizeF(32, 32));
}

void WindowTest::labelFollowsCompletedChanges_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("caption");
    QTest::newRow("to the minimum") << Qt::Key_Home << "Wordwrap at 20 characters.";
    QTest::newRow("to the maximum") << Qt::Key_End << "Wordwrap at 150 characters.";
    QTest::newRow("one step") << Qt::Key_Right << "Wordwrap at 111 characters.";
}

// The slider's name for screen readers follows the label.
void WindowTest::labelFollowsCompletedChanges() {
    QFETCH(Qt::Key, key);
    QFETCH(QString, caption);
    auto* wordwrapat = control<QScrollBar>("wordwrapat");
    QTest::keyClick(wordwrapat, key);
    QCOMPARE(control<QLabel>("lblwordwrap")->text(), caption);
    QCOMPARE(wordwrapat->accessibleName(), caption);
}

void WindowTest::labelWaitsForTheEndOfADrag() {
    auto* wordwrapat = control<QScrollBar>("wordwrapat");
    wordwrapat->setSliderDown(true);
    wordwrapat->setSliderPosition(60);
    QCOMPARE(control<QLabel>("lblwordwrap")->text(), "Word wrap at 110 characters.");
    wordwrapat->setSliderDown(false);
    QCOMPARE(control<QLabel>("lblwordwrap")->text(), "Wordwrap at 60 characters.");
}

// The folder list shows the path down to the current folder and the folders in it; the file
// list shows only its documents, sorted by name: not other files, outputs, folders or hidden ones.
void WindowTest::listsStartAtTheCurrentFolder() {
    QCOMPARE(control<QComboBox>("Drive1")->currentData().toString(), QStorageInfo(docs).rootPath());
    const auto* dir1 = control<FolderListBox>("Dir1");
    QCOMPARE(dir1->folder(), docsPath);
    QCOMPARE(dir1->currentRow(), dir1->folderRow());
    QCOMPARE(PathTexts(dir1), QStringList{"/"} + docs.split('/', Qt::SkipEmptyParts));
    QTRY_COMPARE(SubfolderTexts(dir1), (QStringList{"folder.tvl", "inner"}));
    QCOMPARE(fileNames(), (QStringList{"a.tvl", "b.tvl", "c.tvl"}));
}

// Opening a subfolder, then its parent, moves the file list each time.
void WindowTest::folderListMovesTheFileList() {
    const auto* dir1 = control<FolderListBox>("Dir1");
    openFolder("inner");
    QCOMPARE(dir1->folder(), docsPath / "inner");
    QCOMPARE(fileNames(), QStringList{"d.tvl"});

    openFolder("docs");
    QCOMPARE(dir1->folder(), docsPath);
    QCOMPARE(fileNames(), (QStringList{"a.tvl", "b.tvl", "c.tvl"}));
}

// Forty levels of long names: the list scrolls sideways and down to the folder opened and its
// subfolders; a tooltip shows a path whole, or, when it is wider than the screen, its start and
// its end on one line within the screen.
void WindowTest::folderNamesAreReadableAtAnyDepth() {
    fs::path deep = docsPath;
    for (int level = 0; level < 40; ++level)
        deep /= "Scans of the Tarvel translations " + std::to_string(level);
    fs::create_directories(deep / "last");
    openDocuments({deep});
    auto* dir1 = control<FolderListBox>("Dir1");
    QCOMPARE(dir1->folder(), deep);
    QListWidgetItem* current = dir1->currentItem();
    QCOMPARE(current->text(), "Scans of the Tarvel translations 39");
    QCOMPARE(dir1->item(0)->toolTip(), "/");
    const QString tip = current->toolTip();
    QVERIFY2(
        tip.startsWith(tarvel::Shown(docsPath)) && tip.endsWith(" translations 39") && tip.contains(u'…'),
        qPrintable(tip));
    QVERIFY(QFontMetrics(QToolTip::font()).horizontalAdvance(tip) <
            dir1->screen()->availableGeometry().width());
    QTRY_COMPARE(SubfolderTexts(dir1), QStringList{"last"});
    // A row's name starts its depth's indentation to the right of the row's left.
    const auto inView = [dir1](const QListWidgetItem* item) {
        const QRect line = dir1->visualItemRect(item);
        const int nameStart = line.left() + item->data(Qt::UserRole + 1).toInt() * 12;
        return line.top() >= 0 && line.bottom() < dir1->viewport()->height() && nameStart >= 0 &&
               nameStart < dir1->viewport()->width() / 2;
    };
    QTRY_VERIFY(inView(current) && inView(dir1->item(dir1->count() - 1)));
    QVERIFY(!inView(dir1->item(0)));  // the root lies above, out of the way
}

// Documents made and removed while the window is open show; the selection of the others stays.
void WindowTest::listsFollowTheDisk() {
    clickFile("a.tvl");
    clickFile("c.tvl", Qt::ControlModifier);
    WriteFile(docsPath / "new.tvl", "<P>n</P>");
    fs::remove(docsPath / "c.tvl");
    fs::create_directory(docsPath / "made");
    QTRY_COMPARE(fileNames(), (QStringList{"a.tvl", "b.tvl", "new.tvl"}));
    QCOMPARE(selectedFileNames(), QStringList{"a.tvl"});
    QTRY_COMPARE(SubfolderTexts(control<FolderListBox>("Dir1")),
                 (QStringList{"folder.tvl", "inner", "made"}));
}

// Documents come and go above, inside and below a Shift-click selection: the selection, the
// current document and the anchor stay on their documents, so Shift+Down goes on from there.
void WindowTest::changesKeepSelectionCurrentAndAnchor() {
    for (const char* name : {"d.tvl", "e.tvl"}) WriteFile(docsPath / name, "<P>x</P>");
    QTRY_COMPARE(fileNames(), (QStringList{"a.tvl", "b.tvl", "c.tvl", "d.tvl", "e.tvl"}));
    clickFile("b.tvl");
    clickFile("d.tvl", Qt::ShiftModifier);
    auto* file1 = control<FileListBox>("File1");
    const auto* rows = file1->model();
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    fs::remove(docsPath / "a.tvl");
    for (const char* name : {"0.tvl", "c2.tvl", "f.tvl"}) WriteFile(docsPath / name, "<P>x</P>");
    QTRY_COMPARE(fileNames(), (QStringList{"0.tvl", "b.tvl", "c.tvl", "c2.tvl", "d.tvl", "e.tvl", "f.tvl"}));
    QCOMPARE(resets.count(), 0);  // rows put in and taken out, not the list built again
    QCOMPARE(selectedFileNames(), (QStringList{"b.tvl", "c.tvl", "d.tvl"}));
    QCOMPARE(file1->currentIndex().data().toString(), "d.tvl");
    QTest::keyClick(file1, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(selectedFileNames(), (QStringList{"b.tvl", "c.tvl", "c2.tvl", "d.tvl", "e.tvl"}));
}

// Forty documents written at once are read once, and put in as one run of rows.
void WindowTest::aBurstOfChangesIsReadOnce() {
    auto* file1 = control<FileListBox>("File1");
    QSignalSpy inserted(file1->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy listed(form.get(), &MainWindow::listed);
    for (int i = 0; i < 40; ++i)
        WriteFile(docsPath / ("burst " + std::to_string(10 + i) + ".tvl"), "<P>x</P>");
    QTRY_COMPARE(file1->model()->rowCount(), 43);
    QCOMPARE(listed.count(), 1);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted[0][1].toInt(), 2);   // after a.tvl and b.tvl
    QCOMPARE(inserted[0][2].toInt(), 41);  // before c.tvl
}

// The outputs a run writes set off no reading of the folder while it goes on; one follows it.
void WindowTest::runOutputsSetOffNoReading() {
    openWindow(SlowConversion(std::chrono::milliseconds(200)));  // each longer than a change waits
    auto* file1 = control<FileListBox>("File1");
    QSignalSpy listed(form.get(), &MainWindow::listed);
    QTest::keyClick(file1, Qt::Key_A, Qt::ControlModifier);
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(NamesEndingWith(docsPath, ".rtf"),
             (QStringList{"a.tvl.rtf", "b.tvl.rtf", "c.tvl.rtf", "old.tvl.rtf"}));
    QCOMPARE(listed.count(), 0);
    QTRY_COMPARE(listed.count(), 1);
    QTest::qWait(400);
    QCOMPARE(listed.count(), 1);
}

// The folder shown is removed: its parent takes its place in both lists.
void WindowTest::removedFolderGivesWayToItsParent() {
    openFolder("inner");
    QCOMPARE(fileNames(), QStringList{"d.tvl"});
    fs::remove_all(docsPath / "inner");
    QTRY_COMPARE(control<FolderListBox>("Dir1")->folder(), docsPath);
    QTRY_COMPARE(fileNames(), (QStringList{"a.tvl", "b.tvl", "c.tvl"}));
}

// A line that says why, in a readable colour, wrapped within the list and whole in its tooltip;
// it cannot be selected, and it is no entry for the conversion.
void WindowTest::unreadableFolderSaysSo() {
    openWindow(tarvel::ConvertSelectedFiles, tarvel::MountedDrives, [](const fs::path&) {
        return tarvel::FolderListing{{}, {{"a.tvl"}, std::make_error_code(std::errc::not_a_directory)}};
    });
    auto* file1 = control<FileListBox>("File1");
    const QString text = "cannot read this folder: Not a directory";
    QCOMPARE(fileNames(), QStringList{text});
    const QModelIndex row = file1->model()->index(0, 0);
    QCOMPARE(row.flags() & (Qt::ItemIsEnabled | Qt::ItemIsSelectable), Qt::ItemIsEnabled);  // not greyed
    QVERIFY(Contrast(file1->palette().color(QPalette::Text), file1->palette().color(QPalette::Base)) >= 4.5);
    QCOMPARE(row.data(Qt::ToolTipRole).toString(), text);
    QVERIFY(file1->fontMetrics().horizontalAdvance(text) >
            file1->viewport()->width());  // too wide for a line
    QTRY_VERIFY(file1->visualRect(row).height() >= 2 * file1->fontMetrics().lineSpacing());
    QTest::keyClick(file1, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(file1->selectionModel()->selectedIndexes().isEmpty());
    QVERIFY(selectedEntries().empty());
}

// Long names are elided in the middle, so that names differing at their end can be told apart,
// and read whole in their tooltip; a name wider than the screen shows its start and end there.
void WindowTest::longNamesAreElidedWithTheirTooltip() {
    const QString longName = "Scans of the Tarvel translations, second volume, chapter 12.tvl";
    const QString longest = QString(240, 'x') + " end.tvl";
    for (const QString& name : {longName, longest}) WriteFile(docsPath / tarvel::PathOf(name), "<P>x</P>");
    QTRY_VERIFY(fileRow(longest).isValid());
    auto* file1 = control<FileListBox>("File1");
    // What is painted: the start and the end of each long name, the middle left out, with no
    // scroll bar to reach the rest.
    const QString longName13 = "Scans of the Tarvel translations, second volume, chapter 13.tvl";
    WriteFile(docsPath / tarvel::PathOf(longName13), "<P>x</P>");
    QTRY_VERIFY(fileRow(longName13).isValid());
    file1->scrollToTop();
    const QStringList painted = PaintedTexts(file1);
    for (const QString& name : {longName, longName13}) {
        const auto shown = std::ranges::find_if(painted, [&](const QString& text) {
            return text.contains(u'…') && text.startsWith(name.left(4)) && text.endsWith(name.right(6));
        });
        QVERIFY2(shown != painted.end(), qPrintable(name + " is painted as none of: " + painted.join(" | ")));
    }
    QVERIFY(!file1->horizontalScrollBar()->isVisible());
    QCOMPARE(fileRow(longName).data(Qt::ToolTipRole).toString(), longName);
    const QString tip = fileRow(longest).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.startsWith("xxx") && tip.endsWith("x end.tvl") && tip.contains(u'…'), qPrintable(tip));
    QVERIFY(QFontMetrics(QToolTip::font()).horizontalAdvance(tip) <
            file1->screen()->availableGeometry().width());
}

// The drive list shows the volume of the current folder; choosing it again keeps the folder.
void WindowTest::sameDriveKeepsTheFolder() {
    openFolder("inner");
    auto* drive1 = control<QComboBox>("Drive1");
    QCOMPARE(drive1->currentData().toString(), QStorageInfo(docs).rootPath());
    chooseDrive(drive1->currentIndex());
    QCOMPARE(control<FolderListBox>("Dir1")->folder(), docsPath / "inner");
    QCOMPARE(fileNames(), QStringList{"d.tvl"});
}

// A folder of the test stands for a second volume: each drive goes back to the folder it was left
// in; the first visit goes to its root.
void WindowTest::eachDriveKeepsItsFolder() {
    const fs::path card = docsPath / "card";
    fs::create_directories(card / "photos");
    openWindow(tarvel::ConvertSelectedFiles, [card] {
        return std::vector<tarvel::Drive>{{card, false}, {"/", true}};
    });
    openFolder("inner");
    chooseDrive(1);
    auto* dir1 = control<FolderListBox>("Dir1");
    QCOMPARE(dir1->folder(), card);
    openFolder("photos");
    QCOMPARE(dir1->folder(), card / "photos");
    chooseDrive(0);
    QCOMPARE(dir1->folder(), docsPath / "inner");
    QCOMPARE(fileNames(), QStringList{"d.tvl"});
    chooseDrive(1);
    QCOMPARE(dir1->folder(), card / "photos");
}

// A volume mounted while the window is open joins the drive list; when the one shown goes, the
// nearest existing folder and its drive take its place.
void WindowTest::drivesComeAndGo() {
    const fs::path card = docsPath / "card";
    fs::create_directories(card / "photos");
    auto drives = std::make_shared<std::vector<tarvel::Drive>>(std::vector<tarvel::Drive>{{"/", true}});
    openWindow(tarvel::ConvertSelectedFiles, [drives] { return *drives; });
    auto* drive1 = control<QComboBox>("Drive1");
    QCOMPARE(drive1->count(), 1);
    drives->push_back({card, false});
    QTRY_COMPARE(drive1->count(), 2);
    QCOMPARE(drive1->itemText(1), tarvel::Shown(card));
    chooseDrive(1);
    openFolder("photos");
    QCOMPARE(drive1->currentIndex(), 1);
    drives->pop_back();
    fs::remove_all(card);
    QTRY_COMPARE(drive1->count(), 1);
    QTRY_COMPARE(control<FolderListBox>("Dir1")->folder(), docsPath);
    QCOMPARE(drive1->currentIndex(), 0);
}

void WindowTest::otherDriveMovesTheFolderList() {
    auto* drive1 = control<QComboBox>("Drive1");
    const int other = drive1->currentIndex() == 0 ? 1 : 0;
    if (other >= drive1->count()) QSKIP("this system shows a single drive");
    const fs::path root = tarvel::PathOf(drive1->itemData(other).toString());
    chooseDrive(other);
    QCOMPARE(control<FolderListBox>("Dir1")->folder(), root);
    QCOMPARE(drive1->currentIndex(), other);
}

void WindowTest::namesAreListedAndConvertedByTheirBytes_data() {
    QTest::addColumn<QByteArray>("name");  // the bytes on disk
    QTest::addColumn<QString>("shown");
    QTest::newRow("Latin-1, not valid here")
        << QByteArray("caf\xe9.tvl") << QString("caf%1.tvl").arg(kReplacement);
    QTest::newRow("spaces") << QByteArray(" two  words .tvl") << " two  words .tvl";
    QTest::newRow("Hebrew in UTF-8") << QString("שלום.tvl").toUtf8() << "שלום.tvl";
    QTest::newRow("Japanese in UTF-8") << QString("日本語.tvl").toUtf8() << "日本語.tvl";
    QTest::newRow("capital extension") << QByteArray("LOUD.TVL") << "LOUD.TVL";
    // on one row, the controls shown as their pictures
    QTest::newRow("line feed") << QByteArray("two\nlines.tvl")
                               << QString("two%1lines.tvl").arg(QChar(0x240A));
    QTest::newRow("tab and escape") << QByteArray("a\tb\x1b.tvl")
                                    << QString("a%1b%2.tvl").arg(QChar(0x2409), QChar(0x241B));
}

void WindowTest::namesAreListedAndConvertedByTheirBytes() {
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    WriteFile(docsPath / Bytes(name), "<P>ab</P>");
    QTRY_VERIFY(fileNames().contains(shown));
    clickFile(shown);
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(ReadFile(docsPath / Bytes(name + ".rtf")), kHeader + "\\par ba\t\r\n\r\n" + kFooter);
    QCOMPARE(notices.size(), 1u);
    QCOMPARE(notices[0].text, "Done!");
}

void WindowTest::eightBitFolderIsListedAndOpened() {
    const fs::path folder = docsPath / Bytes("d\xe9j\xe0 vu");
    fs::create_directory(folder);
    WriteFile(folder / "e.tvl", "<P>e</P>");
    const QString shown = QString("d%1j%1 vu").arg(kReplacement);
    QTRY_VERIFY(SubfolderTexts(control<FolderListBox>("Dir1")).contains(shown));
    openFolder(shown);
    QCOMPARE(control<FolderListBox>("Dir1")->folder(), folder);
    QCOMPARE(fileNames(), QStringList{"e.tvl"});
    clickFile("e.tvl");
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(ReadFile(folder / "e.tvl.rtf"), kHeader + "\\par e\t\r\n\r\n" + kFooter);
}

void WindowTest::documentsOpenedFromOutside_data() {
    QTest::addColumn<bool>("dropped");  // else named on the command line
    QTest::newRow("command line") << false;
    QTest::newRow("dropped") << true;
}

// Named documents open their folder with exactly them selected; nothing is converted.
void WindowTest::documentsOpenedFromOutside() {
    QFETCH(bool, dropped);
    const QByteArray latin1 = "caf\xe9.tvl";
    WriteFile(docsPath / "inner" / Bytes(latin1), "<P>x</P>");
    openFolder("folder.tvl");
    const std::vector<fs::path> paths{docsPath / "inner" / Bytes(latin1), docsPath / "inner" / "d.tvl"};
    if (dropped) {
        QMimeData data;
        QList<QUrl> urls;
        for (const fs::path& path : paths) {
            urls << QUrl::fromEncoded("file://" +
                                      QByteArray::fromStdString(path.native()).toPercentEncoding("/"));
        }
        data.setUrls(urls);
        QDragEnterEvent enter({10, 10}, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(form.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(form.get(), &drop);
    } else {
        form->openDocuments(paths);
    }
    waitForTheFileList();
    QCOMPARE(control<FolderListBox>("Dir1")->folder(), docsPath / "inner");
    QCOMPARE(selectedFileNames(), (QStringList{QString("caf%1.tvl").arg(kReplacement), "d.tvl"}));
    QCOMPARE(selectedEntries().at(0).name, latin1.toStdString());
    QCOMPARE(NamesEndingWith(docsPath / "inner", ".rtf"), QStringList());
    QVERIFY(notices.empty());
}

// Two thousand documents named at once are selected as one selection, as fast as the folder is
// listed (selecting them one by one took time growing with the square of their number).
void WindowTest::manyDocumentsOpenedAtOnce() {
    const fs::path many = docsPath / "many";
    fs::create_directory(many);
    std::vector<fs::path> paths;
    for (int i = 0; i < 2000; ++i) {
        paths.push_back(many / ("document " + std::to_string(10000 + i) + ".tvl"));
        WriteFile(paths.back(), "<P>x</P>");
    }
    WriteFile(many / "not named.tvl", "<P>x</P>");
    openDocuments(paths);
    auto* file1 = control<FileListBox>("File1");
    QCOMPARE(file1->model()->rowCount(), 2001);
    QCOMPARE(file1->selectionModel()->selectedIndexes().size(), 2000);
    QCOMPARE(file1->selectionModel()->selection().size(), 1);  // one run of rows
    QCOMPARE(file1->currentIndex().data().toString(), "document 10000.tvl");
    QCOMPARE(selectedEntries().size(), 2000u);
}

// What is given and not opened is told once the window shows, each with its reason.
void WindowTest::documentsNotOpenedAreTold() {
    openDocuments(
        {docsPath / "a.tvl", docsPath / "notes.txt", docsPath / "missing.tvl", docsPath / "inner/d.tvl"});
    QCOMPARE(selectedFileNames(), QStringList{"a.tvl"});
    QTRY_COMPARE(notices.size(), 1u);
    QCOMPARE(notices[0].title, "Tarvel to RTF Converter");
    QCOMPARE(notices[0].text, "3 of the 4 files given were not opened:");
    QCOMPARE(notices[0].icon, QMessageBox::Warning);
    const QStringList details = notices[0].details.split('\n');
    QCOMPARE(details.size(), 3);
    QCOMPARE(details[0], tarvel::Shown(docsPath / "notes.txt") + ": not a Tarvel document (*.tvl)");
    QCOMPARE(details[1], tarvel::Shown(docsPath / "missing.tvl") + ": No such file or directory");
    QCOMPARE(details[2], tarvel::Shown(docsPath / "inner/d.tvl") + ": not in the folder opened, " + docs);
}

// Two of three documents selected at width 20: exactly their two outputs, and the
// selection stays for another run.
void WindowTest::convertWritesTheSelectedDocuments() {
    clickFile("a.tvl");
    clickFile("c.tvl", Qt::ControlModifier);
    QTest::keyClick(control<QScrollBar>("wordwrapat"), Qt::Key_Home);
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);

    QCOMPARE(ReadFile(docsPath / "a.tvl.rtf"), kHeader + "\\par cba\td\t\r\n\r\n" + kFooter);
    QCOMPARE(ReadFile(docsPath / "c.tvl.rtf"),
             kHeader + "\\par \r\n\\par eerht owt eno\tneves xis evif ruof \r\n\r\n" + kFooter);
    QVERIFY(!fs::exists(docsPath / "b.tvl.rtf"));
    QCOMPARE(notices.size(), 1u);
    QCOMPARE(notices[0].title, "Tarvel to RTF Converter");
    QCOMPARE(notices[0].text, "Done!");
    QCOMPARE(notices[0].icon, QMessageBox::NoIcon);
    QCOMPARE(selectedFileNames(), (QStringList{"a.tvl", "c.tvl"}));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// The window opens with the focus on Convert: Enter converts.
void WindowTest::enterPressesTheFocusedConvert() {
    clickFile("b.tvl");
    control<QPushButton>("Command1")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(ReadFile(docsPath / "b.tvl.rtf"), kHeader + "\\par b\t\r\n\r\n" + kFooter);
    QCOMPARE(notices.size(), 1u);
}

void WindowTest::convertWithNothingSelectedWritesNothing() {
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);

    QCOMPARE(NamesEndingWith(docsPath, ".rtf"), QStringList{"old.tvl.rtf"});
    QCOMPARE(notices.size(), 1u);
    QCOMPARE(notices[0].text, "Done!");
    QCOMPARE(notices[0].icon, QMessageBox::NoIcon);
}

// An 8-bit name's output is taken by a folder: it fails with its reason, named as the list shows
// it; the others are converted at the width the window opens with.
void WindowTest::convertTellsWhichDocumentsFailed() {
    WriteFile(docsPath / Bytes("caf\xe9.tvl"), "<P>x</P>");
    fs::create_directory(docsPath / Bytes("caf\xe9.tvl.rtf"));
    QTRY_COMPARE(control<FileListBox>("File1")->model()->rowCount(), 4);
    clickFile("a.tvl");
    QTest::keyClick(control<FileListBox>("File1"), Qt::Key_A, Qt::ControlModifier);
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);

    QCOMPARE(ReadFile(docsPath / "a.tvl.rtf"), kHeader + "\\par cba\td\t\r\n\r\n" + kFooter);
    QCOMPARE(ReadFile(docsPath / "c.tvl.rtf"),
             kHeader + "\\par neves xis evif ruof eerht owt eno\t\r\n\r\n" + kFooter);
    QCOMPARE(notices.size(), 1u);
    QCOMPARE(notices[0].title, "Tarvel to RTF Converter");
    QCOMPARE(notices[0].icon, QMessageBox::Warning);
    QCOMPARE(notices[0].text, "Done, but 1 of 4 selected documents could not be converted:");
    const QString prefix = QString("caf%1.tvl: ").arg(kReplacement);
    QVERIFY2(notices[0].details.startsWith(prefix) && notices[0].details.size() > prefix.size() &&
                 !notices[0].details.contains('\n'),
             qPrintable(notices[0].details));
}

// Fifty failures: the notice says none was converted, lists every one, and stays on the screen
// with its OK button, also once the list is opened.
void WindowTest::noticeOfManyFailuresFitsTheScreen() {
    const fs::path many = docsPath / "many";
    fs::create_directory(many);
    for (int i = 0; i < 50; ++i) {
        const std::string name = "failing " + std::to_string(100 + i) + ".tvl";
        WriteFile(many / name, "<P>f</P>");
        fs::create_directory(many / (name + ".rtf"));
    }
    openDocuments({many});
    QTest::keyClick(control<FileListBox>("File1"), Qt::Key_A, Qt::ControlModifier);
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(notices.size(), 1u);
    QCOMPARE(notices[0].text, "None of the 50 selected documents could be converted:");
    QCOMPARE(notices[0].details.count('\n'), 49);
    QVERIFY2(notices[0].details.startsWith("failing 100.tvl: "), qPrintable(notices[0].details));

    const std::unique_ptr<QMessageBox> box = tarvel::NoticeBox(form.get(), notices[0]);
    box->show();
    const QRect screen = box->screen()->availableGeometry();
    QVERIFY(screen.contains(box->frameGeometry()));
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
        if (box->buttonRole(button) == QMessageBox::ActionRole) button->click();  // "Show Details..."
    }
    const auto* details = box->findChild<QTextEdit*>();
    QTRY_VERIFY(details && details->isVisible());
    QVERIFY(screen.contains(box->frameGeometry()));
    // Ten lines at a time; a long line wraps, and the keyboard reaches the details by Tab.
    QVERIFY(details->viewport()->height() >= 10 * details->fontMetrics().lineSpacing());
    QCOMPARE(details->lineWrapMode(), QTextEdit::WidgetWidth);
    QCOMPARE(details->focusPolicy(), Qt::StrongFocus);
    QVERIFY(details->tabChangesFocus());
    QCOMPARE(details->accessibleName(), "Details");
    const QAbstractButton* ok = box->button(QMessageBox::Ok);
    QVERIFY(ok->isVisible());
    QVERIFY(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
}

// The title bar, in the bold font most desktops give it, has room for the title and its buttons.
void WindowTest::noticeIsWideEnoughForItsTitle() {
    const std::unique_ptr<QMessageBox> box =
        tarvel::NoticeBox(form.get(), {tarvel::kApplicationTitle, "Done!", {}});
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QFont bold = box->font();
    bold.setBold(true);
    const QFontMetrics title(bold);
    QVERIFY2(box->width() >= title.horizontalAdvance("Tarvel to RTF Converter") + 4 * title.height(),
             qPrintable(QString::number(box->width())));
}

// Each document takes a moment: the progress dialog shows, names the document being converted
// (a long name elided in the middle, the dialog's width steady) and stops the run when
// cancelled; every output written is whole, and no other is begun.
// A run of many small documents shows its progress, and tells screen readers of it, a few times
// a second, not at each document; its bar has a name.
void WindowTest::progressIsToldAFewTimesASecond() {
    const int documents = 200;
    for (int i = 0; i < documents; ++i)
        WriteFile(docsPath / "inner" / QString("m%1.tvl").arg(1000 + i).toStdString(), "<P>ab</P>");
    openWindow(SlowConversion(std::chrono::milliseconds(12)));
    openFolder("inner");
    QTest::keyClick(control<FileListBox>("File1"), Qt::Key_A, Qt::ControlModifier);
    // Each update of the dialog changes its bar's value and the name it shows, which screen
    // readers are told.
    QString barName;
    int updates = 0;
    QElapsedTimer shown;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        auto* dialog = form->findChild<QDialog*>("progress");
        if (!dialog || shown.isValid()) return;
        shown.start();
        auto* bar = dialog->findChild<QProgressBar*>();
        barName = QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name);
        connect(bar, &QProgressBar::valueChanged, this, [&] { ++updates; });
    });
    watch.start(20);
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    watch.stop();
    QVERIFY(shown.isValid());
    const double shownSeconds = shown.elapsed() / 1000.0;
    QCOMPARE(barName, "Documents converted");
    QVERIFY2(shownSeconds > 0.5, qPrintable(QString::number(shownSeconds)));
    QVERIFY2(updates <= 4 * shownSeconds + 2,
             qPrintable(QString("%1 updates in %2 s").arg(updates).arg(shownSeconds)));
}

void WindowTest::longRunShowsProgressAndStopsWhenCancelled() {
    const int documents = 12;
    const QString longName = " of the Tarvel translations" + QString(" and more").repeated(20);
    for (int i = 0; i < documents; ++i) {
        const QString name = QString("n%1").arg(10 + i) + (i % 2 ? longName : QString()) + ".tvl";
        WriteFile(docsPath / "inner" / name.toStdString(), "<P>ab</P>");
    }
    openWindow(SlowConversion(std::chrono::milliseconds(250)));
    openFolder("inner");
    QTest::keyClick(control<FileListBox>("File1"), Qt::Key_A, Qt::ControlModifier);

    QString progressShown;
    QStringList namesShown;
    QList<int> widths;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        auto* dialog = form->findChild<QDialog*>("progress");
        if (!dialog || !dialog->isVisible() || !progressShown.isEmpty()) return;
        const QString text = dialog->findChild<QLabel*>()->text();
        if (namesShown.isEmpty() || namesShown.back() != text) namesShown << text;
        widths << dialog->width();
        if (namesShown.size() < 3) return;  // a long name and a short one at least
        progressShown = text;
        QVERIFY(dialog->isModal());
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel),
                          Qt::LeftButton);
    });
    watch.start(50);
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    watch.stop();

    QVERIFY2(progressShown.startsWith("Converting document "), qPrintable(progressShown));
    QVERIFY2(progressShown.contains(QString(" of %1:\nn").arg(documents + 1)), qPrintable(progressShown));
    QVERIFY2(
        std::ranges::any_of(
            namesShown, [](const QString& text) { return text.contains(u'…') && text.endsWith("more.tvl"); }),
        qPrintable(namesShown.join(" | ")));
    QVERIFY(std::ranges::all_of(widths, [&](int width) { return width == widths.front(); }));
    QVERIFY(widths.front() < form->screen()->availableGeometry().width() / 2);
    const QStringList outputs = NamesEndingWith(docsPath / "inner", ".rtf");
    QVERIFY2(outputs.size() > 1 && outputs.size() < documents, qPrintable(outputs.join(' ')));
    for (const QString& output : outputs) {
        QCOMPARE(ReadFile(docsPath / "inner" / tarvel::PathOf(output)),
                 output == "d.tvl.rtf" ? kHeader + "\\par d\t\r\n\r\n" + kFooter
                                       : kHeader + "\\par ba\t\r\n\r\n" + kFooter);
    }
    // The documents and whole outputs, and no temporary file beside them.
    const auto entries = std::distance(fs::directory_iterator(docsPath / "inner"), fs::directory_iterator());
    QCOMPARE(static_cast<qsizetype>(entries), documents + 1 + outputs.size());
    QCOMPARE(notices.size(), 1u);
    QCOMPARE(notices[0].text, QString("Stopped: %1 of %2 selected documents were converted.")
                                  .arg(outputs.size())
                                  .arg(documents + 1));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void WindowTest::programEnds_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Exit clicked") << "click";
    QTest::newRow("Enter on Exit") << "enter";
    QTest::newRow("window closed") << "close";
}

// The event loop returns, and the window is gone, without a question.
void WindowTest::programEnds() {
    QFETCH(QString, how);
    auto* cmdExit = control<QPushButton>("cmdExit");
    QTimer::singleShot(0, form.get(), [&] {
        if (how == "click") {
            QTest::mouseClick(cmdExit, Qt::LeftButton);
        } else if (how == "enter") {
            cmdExit->setFocus();
            QTest::keyClick(cmdExit, Qt::Key_Enter);
        } else {
            form->close();
        }
    });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!form->isVisible());
    QVERIFY(notices.empty());
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
