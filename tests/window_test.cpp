// Form1 driven through its controls' object names: settings, chained lists, label, Convert, Exit.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <utility>
#include <vector>

#include "rtf_expectations.h"
#include "ui/file_list_box.h"
#include "ui/folder_list_box.h"
#include "ui/form1.h"
#include "ui/identity.h"

using tarvel::FileListBox;
using tarvel::FolderListBox;
using tarvel::Form1;
using tarvel::Notice;

namespace {

const QByteArray kHeader = QByteArray::fromStdString(tarvel::testing::kHeader);
const QByteArray kFooter = QByteArray::fromStdString(tarvel::testing::kFooter);

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll()
                                          : QByteArray("(cannot read " + path.toUtf8() + ")");
}

// Returns the texts of item and the items above it, from the top down.
QStringList ItemPath(const QTreeWidgetItem* item) {
    QStringList texts;
    for (; item; item = item->parent()) texts.prepend(item->text(0));
    return texts;
}

QStringList ChildTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i) texts << item->child(i)->text(0);
    return texts;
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
    void controlsStartWithTheirSettings();
    void keyboardOrder();

    void labelFollowsCompletedChanges_data();
    void labelFollowsCompletedChanges();
    void labelWaitsForTheEndOfADrag();

    void listsStartAtTheCurrentFolder();
    void folderListMovesTheFileList();
    void driveListMovesTheFolderList();

    void convertWritesTheSelectedDocuments();
    void convertWithNothingSelectedWritesNothing();
    void convertTellsWhichDocumentsFailed();

    void programEnds_data();
    void programEnds();

private:
    template <typename Control>
    Control* control(const char* name) const;
    QStringList fileNames() const;
    QStringList selectedFileNames() const;
    void clickFile(const QString& name, Qt::KeyboardModifiers modifiers = {});
    void openFolder(const QString& name);

    QString startFolder;
    std::unique_ptr<QTemporaryDir> temporary;
    QString docs;  // the current folder when the window opens
    std::vector<Notice> notices;
    std::unique_ptr<Form1> form;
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
    QVERIFY(root.mkpath("docs/inner") && root.mkpath("docs/folder.tvl"));
    docs = QFileInfo(root.filePath("docs")).canonicalFilePath();  // as the current folder reads
    const std::pair<const char*, QByteArray> files[] = {
        {"b.tvl", "<P>b</P>"},
        {"a.tvl", "<P>ab<b>c</b>\td</P>\r\n"},
        {"c.tvl", "x<P>one two three four five six seven</P>y"},
        {"notes.txt", "<P>notes</P>"},
        {"old.tvl.rtf", "{}"},
        {"inner/d.tvl", "<P>d</P>"},
    };
    for (const auto& [name, bytes] : files) {
        QFile file(docs + '/' + name);
        QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(), name);
    }
    QVERIFY(QDir::setCurrent(docs));

    notices.clear();
    form = std::make_unique<Form1>([this](QWidget*, const Notice& notice) { notices.push_back(notice); });
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void WindowTest::cleanup() {
    form.reset();
    QVERIFY(QDir::setCurrent(startFolder));
    temporary.reset();
}

template <typename Control>
Control* WindowTest::control(const char* name) const {
    auto* found = form->findChild<Control*>(QString::fromLatin1(name));
    if (!found) qFatal("Form1 has no %s named %s", Control::staticMetaObject.className(), name);
    return found;
}

// Returns the names that the file list shows, in its order.
QStringList WindowTest::fileNames() const {
    const auto* file1 = control<FileListBox>("File1");
    QStringList names;
    for (int row = 0; row < file1->count(); ++row) names << file1->item(row)->text();
    return names;
}

QStringList WindowTest::selectedFileNames() const {
    QStringList names;
    for (const QListWidgetItem* item : control<FileListBox>("File1")->selectedItems()) names << item->text();
    names.sort();
    return names;
}

void WindowTest::clickFile(const QString& name, Qt::KeyboardModifiers modifiers) {
    auto* file1 = control<FileListBox>("File1");
    const QList<QListWidgetItem*> items = file1->findItems(name, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    QTest::mouseClick(file1->viewport(), Qt::LeftButton, modifiers, file1->visualItemRect(items[0]).center());
}

// Double-clicks the folder list's item of that name, scrolled into view.
void WindowTest::openFolder(const QString& name) {
    auto* dir1 = control<FolderListBox>("Dir1");
    const QList<QTreeWidgetItem*> items = dir1->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(items.size(), 1);
    dir1->scrollToItem(items[0]);
    const QPoint centre = dir1->visualItemRect(items[0]).center();
    // A double click, as the system delivers it: a click, then the second press as a double click.
    QTest::mouseClick(dir1->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(dir1->viewport(), Qt::LeftButton, {}, centre);
}

void WindowTest::controlsArePlaced_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("pixels");  // at 96 dots per inch: 15 twips to the pixel

    QTest::newRow("Shape1") << "QFrame"
                            << "Form1" << QRect(0, 0, 385, 73);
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
    QTest::newRow("Drive1") << "QComboBox"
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

void WindowTest::controlsStartWithTheirSettings() {
    QCOMPARE(form->objectName(), "Form1");
    QCOMPARE(form->windowTitle(), "Tarvel Converter");
    QCOMPARE(form->size(), QSize(376, 299));
    QCOMPARE(form->windowIcon().availableSizes(), (QList<QSize>{{16, 16}, {32, 32}}));
    QCOMPARE(QApplication::focusWidget(), control<QPushButton>("Command1"));

    const auto* shape1 = control<QFrame>("Shape1");
    QVERIFY(shape1->autoFillBackground());
    QCOMPARE(shape1->frameShape(), QFrame::NoFrame);
    QCOMPARE(shape1->palette().color(QPalette::Window), QColor(255, 255, 255));
    QCOMPARE(control<QLabel>("Image1")->pixmap().size(), QSize(32, 32));

    const QFont label1 = control<QLabel>("Label1")->font();
    QCOMPARE(label1.family(), "Arial");
    QCOMPARE(label1.pointSizeF(), 18.0);
    QVERIFY(!label1.bold() && !label1.italic() && !label1.underline());
    QCOMPARE(control<QLabel>("Label4")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    const auto* author = control<QLabel>("lblAuthor");
    QCOMPARE(author->font().family(), "Verdana");
    QCOMPARE(author->font().pointSizeF(), 6.75);
    QVERIFY(!author->font().underline());
    QCOMPARE(author->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    QCOMPARE(author->toolTip(), "tarvel@example.org");

    const auto* web = control<QLabel>("lblWebAddress");
    QCOMPARE(web->font().family(), "Verdana");
    QCOMPARE(web->font().pointSizeF(), 6.75);
    QVERIFY(web->font().underline());
    QCOMPARE(web->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(web->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(web->cursor().pixmap().size(), QSize(32, 32));
    QCOMPARE(web->cursor().hotSpot(), QPoint(12, 9));

    QCOMPARE(control<QLabel>("lblwordwrap")->palette().color(QPalette::WindowText), QColor(64, 64, 64));
    QVERIFY(control<QGroupBox>("Frame1")->title().isEmpty());
    const auto* wordwrapat = control<QScrollBar>("wordwrapat");
    QCOMPARE(wordwrapat->orientation(), Qt::Horizontal);
    QCOMPARE(wordwrapat->minimum(), 20);
    QCOMPARE(wordwrapat->maximum(), 150);
    QCOMPARE(wordwrapat->value(), 110);
    QCOMPARE(control<FileListBox>("File1")->selectionMode(), QAbstractItemView::ExtendedSelection);
}

// Tab walks Command1, Dir1, File1, Drive1, cmdExit, wordwrapat and comes back round.
void WindowTest::keyboardOrder() {
    QStringList order{QApplication::focusWidget()->objectName()};
    for (int step = 0; step < 6; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order,
             (QStringList{"Command1", "Dir1", "File1", "Drive1", "cmdExit", "wordwrapat", "Command1"}));
}

void WindowTest::labelFollowsCompletedChanges_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("caption");
    QTest::newRow("to the minimum") << Qt::Key_Home << "Wordwrap at 20 characters.";
    QTest::newRow("to the maximum") << Qt::Key_End << "Wordwrap at 150 characters.";
    QTest::newRow("one step") << Qt::Key_Right << "Wordwrap at 111 characters.";
}

void WindowTest::labelFollowsCompletedChanges() {
    QFETCH(Qt::Key, key);
    QFETCH(QString, caption);
    QTest::keyClick(control<QScrollBar>("wordwrapat"), key);
    QCOMPARE(control<QLabel>("lblwordwrap")->text(), caption);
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
// list shows only its documents, sorted by name: not other files, outputs or folders.
void WindowTest::listsStartAtTheCurrentFolder() {
    QCOMPARE(control<QComboBox>("Drive1")->currentData().toString(), QStorageInfo(docs).rootPath());
    const auto* dir1 = control<FolderListBox>("Dir1");
    QCOMPARE(dir1->folder(), docs);
    QCOMPARE(ItemPath(dir1->currentItem()), QStringList{"/"} + docs.split('/', Qt::SkipEmptyParts));
    QCOMPARE(ChildTexts(dir1->currentItem()), (QStringList{"folder.tvl", "inner"}));
    QCOMPARE(control<FileListBox>("File1")->folder(), docs);
    QCOMPARE(fileNames(), (QStringList{"a.tvl", "b.tvl", "c.tvl"}));
}

// Opening a subfolder, then its parent, moves the file list each time.
void WindowTest::folderListMovesTheFileList() {
    const auto* dir1 = control<FolderListBox>("Dir1");
    openFolder("inner");
    QCOMPARE(dir1->folder(), docs + "/inner");
    QCOMPARE(control<FileListBox>("File1")->folder(), docs + "/inner");
    QCOMPARE(fileNames(), QStringList{"d.tvl"});

    openFolder("docs");
    QCOMPARE(dir1->folder(), docs);
    QCOMPARE(control<FileListBox>("File1")->folder(), docs);
    QCOMPARE(fileNames(), (QStringList{"a.tvl", "b.tvl", "c.tvl"}));
}

void WindowTest::driveListMovesTheFolderList() {
    auto* drive1 = control<QComboBox>("Drive1");
    const QString drive = QStorageInfo(docs).rootPath();
    const int row = drive1->findData(drive);
    QVERIFY(row >= 0);
    drive1->showPopup();
    QTRY_VERIFY(drive1->view()->isVisible());
    drive1->view()->setCurrentIndex(drive1->model()->index(row, 0));
    QTest::keyClick(drive1->view(), Qt::Key_Return);

    QCOMPARE(control<FolderListBox>("Dir1")->folder(), drive);
    QCOMPARE(control<FileListBox>("File1")->folder(), drive);
}

// Two of three documents selected at width 20: exactly their two outputs, and the
// selection stays for another run.
void WindowTest::convertWritesTheSelectedDocuments() {
    clickFile("a.tvl");
    clickFile("c.tvl", Qt::ControlModifier);
    QTest::keyClick(control<QScrollBar>("wordwrapat"), Qt::Key_Home);
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);

    QCOMPARE(ReadFile(docs + "/a.tvl.rtf"), kHeader + "\\par cba\td\t\r\n\r\n" + kFooter);
    QCOMPARE(ReadFile(docs + "/c.tvl.rtf"),
             kHeader + "\\par \r\n\\par eerht owt eno\tneves xis evif ruof \r\n\r\n" + kFooter);
    QVERIFY(!QFile::exists(docs + "/b.tvl.rtf"));
    QCOMPARE(notices.size(), 1u);
    QCOMPARE(notices[0].title, "Tarvel to RTF Converter");
    QCOMPARE(notices[0].text, "Done!");
    QCOMPARE(notices[0].icon, QMessageBox::NoIcon);
    QCOMPARE(selectedFileNames(), (QStringList{"a.tvl", "c.tvl"}));
}

void WindowTest::convertWithNothingSelectedWritesNothing() {
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);

    QCOMPARE(QDir(docs).entryList({"*.rtf"}), QStringList{"old.tvl.rtf"});
    QCOMPARE(notices.size(), 1u);
    QCOMPARE(notices[0].text, "Done!");
    QCOMPARE(notices[0].icon, QMessageBox::NoIcon);
}

// b.tvl's output name is taken by a folder: b fails with its reason, a and c are converted
// at the width the window opens with.
void WindowTest::convertTellsWhichDocumentsFailed() {
    QVERIFY(QDir(docs).mkdir("b.tvl.rtf"));
    clickFile("a.tvl");
    QTest::keyClick(control<FileListBox>("File1"), Qt::Key_A, Qt::ControlModifier);
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);

    QCOMPARE(ReadFile(docs + "/a.tvl.rtf"), kHeader + "\\par cba\td\t\r\n\r\n" + kFooter);
    QCOMPARE(ReadFile(docs + "/c.tvl.rtf"),
             kHeader + "\\par neves xis evif ruof eerht owt eno\t\r\n\r\n" + kFooter);
    QCOMPARE(notices.size(), 1u);
    QCOMPARE(notices[0].title, "Tarvel to RTF Converter");
    QCOMPARE(notices[0].icon, QMessageBox::Warning);
    const QStringList lines = notices[0].text.split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], "Done, but 1 of 3 selected documents could not be converted:");
    QVERIFY2(lines[1].startsWith("b.tvl: ") && lines[1].size() > 7, qPrintable(lines[1]));
}

void WindowTest::programEnds_data() {
    QTest::addColumn<bool>("byExit");
    QTest::newRow("Exit clicked") << true;
    QTest::newRow("window closed") << false;
}

// The event loop returns, and the window is gone, without a question.
void WindowTest::programEnds() {
    QFETCH(bool, byExit);
    auto* cmdExit = control<QPushButton>("cmdExit");
    QTimer::singleShot(0, form.get(), [&] {
        if (byExit) {
            QTest::mouseClick(cmdExit, Qt::LeftButton);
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
