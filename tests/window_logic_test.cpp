// Tests what the window does without a toolkit: its lists, its names, its run and its words.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "temporary_folder.h"
#include "ui/logic/background_run.h"
#include "ui/logic/drive_folders.h"
#include "ui/logic/folder_reader.h"
#include "ui/logic/followed_changes.h"
#include "ui/logic/list_difference.h"
#include "ui/logic/listing.h"
#include "ui/logic/posted_tasks.h"
#include "ui/logic/shown_names.h"
#include "ui/logic/window_text.h"
#ifdef _WIN32
#include "ui/logic/folder_watch.h"
#endif

namespace tarvel {
namespace {
namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

// Each case pairs a name's bytes with what ValidUtf8 must return. Valid UTF-8 passes through
// unchanged. In every rejected case, each byte that cannot stand becomes one replacement sequence.
// The lone Latin-1 byte gives one, the cut-short lead two, the overlong pair two, the surrogate
// three and the four bytes beyond the range four.
TEST(ShownNames, InvalidBytesShowAsReplacementCharacters) {
    const struct {
        std::string bytes;
        std::string shown;
    } tests[] = {
        {"plain.tvl", "plain.tvl"},
        {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80"},
        // Latin-1, a lead byte cut short, a stray continuation byte
        {"caf\xe9.tvl", "caf\xef\xbf\xbd.tvl"},
        {"a\xe6\x97", "a\xef\xbf\xbd\xef\xbf\xbd"},
        {"\x80z", "\xef\xbf\xbdz"},
        // an overlong '/', a UTF-16 surrogate, beyond U+10FFFF
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    };
    // The bytes are streamed after the check so that a failure names the case that failed.
    for (const auto& test : tests) EXPECT_EQ(ValidUtf8(test.bytes), test.shown) << test.bytes;
}

// Each ASCII control character, and DEL, becomes its own three-byte picture, so the name stays on
// one line. The C1 next-line and the two Unicode separators instead become the same replacement
// sequence that ValidUtf8 uses.
TEST(ShownNames, ControlCharactersShowOnOneLine) {
    const struct {
        std::string text;
        std::string line;
    } tests[] = {
        {"plain.tvl", "plain.tvl"},
        {"two\nlines.tvl", "two\xe2\x90\x8alines.tvl"},  // U+240A
        {"a\r\tb\x1b.tvl",
         "a\xe2\x90\x8d\xe2\x90\x89"
         "b\xe2\x90\x9b.tvl"},  // CR, tab, escape
        {std::string("nul\0", 4), "nul\xe2\x90\x80"},
        {"del\x7f", "del\xe2\x90\xa1"},
        // next line (a C1 control) and the line and paragraph separators
        {"a\xc2\x85"
         "b\xe2\x80\xa8"
         "c\xe2\x80\xa9",
         "a\xef\xbf\xbd"
         "b\xef\xbf\xbd"
         "c\xef\xbf\xbd"},
        {"caf\xc3\xa9 \xe6\x97\xa5", "caf\xc3\xa9 \xe6\x97\xa5"},
    };
    for (const auto& test : tests) EXPECT_EQ(OnOneLine(test.text), test.line) << test.text;
#ifndef _WIN32
    // On systems other than Windows a listed name goes through both steps: the invalid byte is
    // replaced first, then the newline becomes its picture.
    EXPECT_EQ(ListedName("caf\xe9\n.tvl"), "caf\xef\xbf\xbd\xe2\x90\x8a.tvl");
#endif
}

// InListOrder compares names with letter case set aside, and digits are compared as text, so "10"
// comes before "9". Names equal but for case are ordered by their bytes, so "Apple" (capital A,
// 0x41) precedes "apple".
TEST(ShownNames, ListOrderIsByNameWithLetterCaseAside) {
    using Names = std::vector<std::string>;  // as the conversion holds names: UTF-8 on Windows
    const struct {
        Names names;
        Names ordered;
    } tests[] = {
        {{"b.tvl", "C.tvl", "a.tvl"}, {"a.tvl", "b.tvl", "C.tvl"}},
        {{"apple", "Zebra", "Apple"}, {"Apple", "apple", "Zebra"}},  // a tie goes by the bytes
        {{"\xc3\xa9t\xc3\xa9", "\xc3\x89TA", "z"}, {"z", "\xc3\x89TA", "\xc3\xa9t\xc3\xa9"}},  // Éta, été
        {{"\xce\x92", "\xce\xb1"}, {"\xce\xb1", "\xce\x92"}},                                  // β after α
        {{"\xd0\x91", "\xd0\xb0", "\xd0\x81"}, {"\xd0\xb0", "\xd0\x91", "\xd0\x81"}},          // а, Б, Ё
        {{"10", "9", "1"}, {"1", "10", "9"}},
    };
    for (const auto& test : tests) {
        Paths names;
        // Names go in through PathFromName and come back through NameOfPath, so the comparison is
        // made on the UTF-8 strings the table holds.
        for (const std::string& name : test.names) names.push_back(PathFromName(name));
        Names ordered;
        for (const fs::path& name : InListOrder(names)) ordered.push_back(NameOfPath(name));
        EXPECT_EQ(ordered, test.ordered) << test.names.front();
    }
}

// The page orders its list by rows: equal names, from two folders, keep the order given.
TEST(Listing, ListOrderKeepsEqualNamesInTheOrderGiven) {
    // ListOrder returns row indices, not names. The two equal "a.tvl" rows keep their given order,
    // 1 then 3. "B.tvl" (row 2) and "b.tvl" (row 0) tie with case aside and are ordered by bytes,
    // so 2 comes before 0.
    const Paths names = {"b.tvl", "a.tvl", "B.tvl", "a.tvl"};
    EXPECT_EQ(ListOrder(names), (std::vector<std::size_t>{1, 3, 2, 0}));
}

// The extension must be ".tvl", in any letter case, and must end the name; ".tvl" alone counts,
// while a further extension or a missing dot does not.
TEST(Listing, DocumentNames) {
    const struct {
        const char* name;
        bool document;
    } tests[] = {
        {"a.tvl", true},      {"LOUD.TVL", true}, {"mixed.TvL", true}, {".tvl", true},
        {"a.tvl.rtf", false}, {"a.tv", false},    {"atvl", false},     {"a.tvlx", false},
    };
    for (const auto& test : tests) EXPECT_EQ(IsDocumentName(test.name), test.document) << test.name;
}

// A Windows drive by its letter in lower case, whatever the system spells; others by their root.
TEST(Listing, DriveNames) {
#ifdef _WIN32
    // The trailing backslash is dropped and the letter is lowered.
    EXPECT_EQ(DriveName("Q:\\"), "q:");
    EXPECT_EQ(DriveName("c:\\"), "c:");
#else
    EXPECT_EQ(DriveName("/media/USB stick"), "/media/USB stick");
#endif
}

// The fixture supplies folder_ and Write; MakeHidden adds a hidden file or folder in whatever way
// the system marks one.
class ListingOnDisk : public testing::TemporaryFolderTest {
protected:
    void MakeHidden(const std::string& name, bool folder) const {
#ifdef _WIN32
        const fs::path path = folder_ / name;
        // The comma expression makes the file arm yield true, so both arms of the conditional are
        // bool, like fs::create_directory's result.
        folder ? fs::create_directory(path) : (Write(name, "<P>h</P>"), true);
        // Names that start with "system" get the system attribute and the others the hidden one,
        // so the listing is checked to leave out both kinds.
        SetFileAttributesW(path.c_str(),
                           name.starts_with("system") ? FILE_ATTRIBUTE_SYSTEM : FILE_ATTRIBUTE_HIDDEN);
#else
        // Elsewhere a leading dot is what hides a name, so "system.tvl" is hidden the same way as
        // "hidden.tvl".
        const fs::path path = folder_ / ("." + name);
        folder ? fs::create_directory(path) : (Write("." + name, "<P>h</P>"), true);
#endif
    }
};

TEST_F(ListingOnDisk, ListsVisibleDocumentsAndFoldersInOrder) {
    // "notes.txt" and "b.tvl.rtf" are files that must not be listed as documents.
    for (const char* name : {"b.tvl", "A.TVL", "notes.txt", "b.tvl.rtf", "c.tvl"}) Write(name, "<P>x</P>");
    // "folder.tvl" is a folder: despite its extension it belongs among the subfolders, not the
    // documents.
    for (const char* name : {"sub", "folder.tvl", "Alpha"}) fs::create_directory(folder_ / name);
    MakeHidden("hidden.tvl", false);
    MakeHidden("system.tvl", false);
    MakeHidden("hiddenfolder", true);

    const FolderListing listing = ListFolder(folder_);
    // Both lists come back in list order, so "Alpha" leads and "A.TVL" precedes "b.tvl". The
    // hidden and system entries appear in neither list, and the documents carry no error.
    EXPECT_EQ(listing.subfolders, (Paths{"Alpha", "folder.tvl", "sub"}));
    EXPECT_EQ(listing.documents, (FolderDocuments{{"A.TVL", "b.tvl", "c.tvl"}, {}}));
}

#ifndef _WIN32
// Links are followed to what they name; a dangling link is nothing to list.
TEST_F(ListingOnDisk, LinksAreListedAsWhatTheyName) {
    Write("real.tvl", "<P>x</P>");
    fs::create_directory(folder_ / "folder");
    fs::create_symlink(folder_ / "real.tvl", folder_ / "link.tvl");
    fs::create_symlink(folder_ / "folder", folder_ / "linked folder");
    // The link's target is never made, so the link dangles.
    fs::create_symlink(folder_ / "gone.tvl", folder_ / "dangling.tvl");
    const FolderListing listing = ListFolder(folder_);
    EXPECT_EQ(listing.subfolders, (Paths{"folder", "linked folder"}));
    EXPECT_EQ(listing.documents.names, (Paths{"link.tvl", "real.tvl"}));
}
#endif

TEST_F(ListingOnDisk, AFolderThatCannotBeReadIsTold) {
    // A missing folder yields no names, together with the error that explains why; it does not
    // throw.
    const FolderDocuments listing = ListFolder(folder_ / "gone").documents;
    EXPECT_TRUE(listing.names.empty());
    EXPECT_EQ(listing.error, std::errc::no_such_file_or_directory);
    // The notice text is the fixed prefix followed by the system's own message for the error.
    EXPECT_EQ(UnreadableFolderText(listing.error), "cannot read this folder: " + listing.error.message());
}

TEST_F(ListingOnDisk, OpenWithChoosesTheFolderOfTheFirstPath) {
    fs::create_directory(folder_ / "other");
    for (const char* name : {"a.tvl", "b.tvl", "readme.txt", "other/c.tvl"}) Write(name, "<P>x</P>");
    // The chosen folder is compared in its absolute, normal form, so the ".." case resolves to the
    // same folder.
    const fs::path folder = AbsoluteNormal(folder_);
    const fs::path missing = folder_ / "missing.tvl";
    std::error_code noSuchFile;
    // The error_code overload of fs::status reports through noSuchFile instead of throwing, and
    // that code's message is the reason expected for the missing document.
    ASSERT_FALSE(fs::exists(fs::status(missing, noSuchFile)));
    // The reason for a document outside the chosen folder names that folder as the list shows it.
    const std::string elsewhere = "not in the folder opened, " + ListedName(folder);
    const struct {
        const char* name;
        Paths paths;
        OpenWith opened;
    } tests[] = {
        {"documents", {folder_ / "b.tvl", folder_ / "a.tvl"}, {folder, {"b.tvl", "a.tvl"}, {}}},
        {"others elsewhere left out",
         {folder_ / "a.tvl", folder_ / "other" / "c.tvl"},
         {folder, {"a.tvl"}, {{folder_ / "other" / "c.tvl", elsewhere}}}},
        {"a folder first: nothing selected", {folder_ / "other"}, {folder / "other", {}, {}}},
        {"a folder first, documents in it", {folder_, folder_ / "a.tvl"}, {folder, {"a.tvl"}, {}}},
        {"dots and a separator at the end", {folder_ / "other" / ".." / "a.tvl"}, {folder, {"a.tvl"}, {}}},
        {"gone: its nearest existing folder",
         {folder_ / "gone" / "x.tvl"},
         {folder, {}, {{folder_ / "gone" / "x.tvl", noSuchFile.message()}}}},
        {"what is not opened, and why",
         {folder_ / "a.tvl", folder_ / "readme.txt", missing, folder_ / "other", folder_ / "other" / "c.tvl"},
         {folder,
          {"a.tvl"},
          {{folder_ / "readme.txt", "not a Tarvel document (*.tvl)"},
           {missing, noSuchFile.message()},
           {folder_ / "other", "a folder, not a document"},
           {folder_ / "other" / "c.tvl", elsewhere}}}},
    };
    // The first path decides the folder: its parent, or the path itself when it is a folder. Later
    // paths are selected in the order given, or else kept with their reason in that order. For a
    // path that is gone, the nearest folder that exists is opened with nothing selected.
    for (const auto& test : tests) EXPECT_EQ(OpenWithChoice(test.paths), test.opened) << test.name;
    // With no paths at all there is nothing to open, rather than an empty choice.
    EXPECT_EQ(OpenWithChoice({}), std::nullopt);
}

// The root is taken from the temporary folder so that the test runs on either system. PathDownTo
// lists every folder from the root down to the one given, both ends included.
TEST(Listing, PathDownToAFolder) {
    const fs::path root = fs::temp_directory_path().root_path();
    EXPECT_EQ(PathDownTo(root), Paths{root});
    EXPECT_EQ(PathDownTo(root / "a" / "b"), (Paths{root, root / "a", root / "a" / "b"}));
}

TEST(Listing, DrivesAndTheDriveOfAFolder) {
    const fs::path root = fs::temp_directory_path().root_path();
    // The drives come in as paths paired with a flag, and they are given out of order. The
    // expected order puts the root first and then the card before the cardboard.
    const Paths roots = DriveListOrder(
        {{root / "media" / "card", false}, {root, true}, {root / "media" / "cardboard", false}});
    ASSERT_EQ(roots, (Paths{root, root / "media" / "card", root / "media" / "cardboard"}));
    const struct {
        fs::path folder;
        std::optional<std::size_t> drive;
    } tests[] = {
        {root, 0},
        {root / "home" / "x", 0},
        {root / "media" / "card", 1},
        {root / "media" / "card" / "photos", 1},
        {root / "media" / "cardboard" / "x", 2},  // the longest root, whole names only
        {root / "media", 0},
    };
    // DriveOf picks the longest root that is a prefix made of whole names. So "cardboard/x" is not
    // placed on "card", and "media", which is no listed root, falls to the root at 0.
    for (const auto& test : tests) EXPECT_EQ(DriveOf(test.folder, roots), test.drive) << test.folder;
    // When no listed root contains the folder, there is no drive.
    EXPECT_EQ(DriveOf(root / "x", {root / "elsewhere"}), std::nullopt);
}

// Returns before changed by the difference as a view applies it: runs taken out, then put in.
Paths Applied(Paths before, const ListDifference& difference, const Paths& after) {
    for (const RowRun& run : difference.removed) {
        const auto first = before.begin() + static_cast<std::ptrdiff_t>(run.first);
        before.erase(first, first + static_cast<std::ptrdiff_t>(run.count));
    }
    for (const RowRun& run : difference.inserted) {
        // The inserted rows are copied from after, where each run's first index points.
        const auto from = after.begin() + static_cast<std::ptrdiff_t>(run.first);
        before.insert(before.begin() + static_cast<std::ptrdiff_t>(run.first), from,
                      from + static_cast<std::ptrdiff_t>(run.count));
    }
    return before;
}

TEST(ListDifference, RunsTakenOutAndPutIn) {
    const struct {
        const char* name;
        Paths before;
        Paths after;
        ListDifference difference;
    } tests[] = {
        {"the same", {"a", "b"}, {"a", "b"}, {}},
        {"from nothing", {}, {"a", "b"}, {{}, {{0, 2}}}},
        {"to nothing", {"a", "b"}, {}, {{{0, 2}}, {}}},
        {"one put in at the top", {"b", "c"}, {"a", "b", "c"}, {{}, {{0, 1}}}},
        {"two put in between", {"a", "d"}, {"a", "b", "c", "d"}, {{}, {{1, 2}}}},
        {"one taken out at the end", {"a", "b", "c"}, {"a", "b"}, {{{2, 1}}, {}}},
        {"runs taken out, the last first",
         {"a", "b", "c", "d", "e"},
         {"b", "d"},
         {{{4, 1}, {2, 1}, {0, 1}}, {}}},
        {"one replaced by two", {"a", "b", "d"}, {"a", "c1", "c2", "d"}, {{{1, 1}}, {{1, 2}}}},
        {"all replaced", {"a", "b"}, {"c", "d"}, {{{0, 2}}, {{0, 2}}}},
        {"in and out around kept rows",
         {"a", "c", "e", "g"},
         {"b", "c", "d", "g", "h"},
         {{{2, 1}, {0, 1}}, {{0, 1}, {2, 1}, {4, 1}}}},
    };
    for (const auto& test : tests) {
        // RowRun is {first, count}, and a ListDifference holds the removed runs and then the
        // inserted ones.
        const ListDifference difference = DifferenceBetween(test.before, test.after);
        EXPECT_EQ(difference, test.difference) << test.name;
        EXPECT_EQ(Applied(test.before, difference, test.after), test.after) << test.name;
        // Each row that stays is found where its name is after; the others nowhere.
        for (std::size_t row = 0; row < test.before.size(); ++row) {
            // The rows a row should land on are found by name, which assumes each name appears
            // once in a list, as in every case here.
            const auto found = std::ranges::find(test.after, test.before[row]);
            const std::optional<std::size_t> expected =
                found == test.after.end() ? std::nullopt
                                          : std::optional<std::size_t>(found - test.after.begin());
            // RowAfter maps a row from before to its row after the difference, or to nothing when
            // that row was taken out.
            EXPECT_EQ(RowAfter(difference, row), expected) << test.name << ", row " << row;
        }
    }
}

// RowsNamed finds each listed name's row and merges the rows into ascending runs of adjacent rows.
// The order of the names given does not matter, so six names in any order make the single run {0,
// 6}.
TEST(ListDifference, RowsNamedAreRuns) {
    const Paths listed{"a", "b", "c", "d", "e", "f"};
    const struct {
        const char* name;
        Paths names;
        std::vector<RowRun> rows;
    } tests[] = {
        {"none", {}, {}},
        {"one", {"c"}, {{2, 1}}},
        {"all, in any order", {"f", "a", "e", "b", "d", "c"}, {{0, 6}}},
        {"two runs", {"a", "b", "d", "e"}, {{0, 2}, {3, 2}}},
        {"names not listed are passed over", {"x", "b", "zz"}, {{1, 1}}},
    };
    for (const auto& test : tests) EXPECT_EQ(RowsNamed(listed, test.names), test.rows) << test.name;
}

// A document written into a folder of 20,000 is one row put in, wherever it lands.
TEST(ListDifference, OneNewNameInABigListIsOneRow) {
    Paths before;
    // Every name has six digits, so the names run from doc100000 to doc139998 in steps of two, and
    // row 7001 held doc114002.
    for (int i = 0; i < 20000; ++i) before.push_back("doc" + std::to_string(100000 + 2 * i) + ".tvl");
    Paths after = before;
    // The new name goes in at row 7001, after doc114000. The expected difference is one inserted
    // run there, with nothing taken out.
    after.insert(after.begin() + 7001, "doc114003.tvl");
    const ListDifference difference = DifferenceBetween(before, after);
    EXPECT_EQ(difference, (ListDifference{{}, {{7001, 1}}}));
    EXPECT_EQ(Applied(before, difference, after), after);
}

// The first read is held up while more folders are asked for: only the last of them is read
// after it, once.
TEST(FolderReader, ABurstOfRequestsCostsOneMoreRead) {
    // firstStarted shows that the reader's thread is inside the first read, release keeps it
    // there, and lastRead fires when "d" is read. The future is shared so that the callback can
    // wait on it from its const capture.
    std::promise<void> firstStarted;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex mutex;
    Paths read;
    std::promise<void> lastRead;
    {
        FolderReader reader([&](const fs::path& folder) {
            {
                // The callback runs on the reader's thread, so appends to read are guarded; they
                // are read only after that thread has been joined.
                const std::scoped_lock lock(mutex);
                read.push_back(folder);
            }
            if (folder == "first") {
                firstStarted.set_value();
                released.wait();
            }
            if (folder == "d") lastRead.set_value();
        });
        reader.request("first");
        firstStarted.get_future().wait();
        // All three requests arrive while "first" is still being read, so only the newest of them
        // should remain to be read.
        for (const char* folder : {"b", "c", "d"}) reader.request(folder);
        release.set_value();
        // Waiting until "d" has been read keeps the expected list from depending on how soon the
        // reader's thread gets to it.
        lastRead.get_future().wait();
    }  // the reader's thread is joined here
    EXPECT_EQ(read, (Paths{"first", "d"}));
}

TEST(FolderReader, StopsWhileIdle) {
    // The counter is atomic because any read would run on the reader's thread.
    std::atomic<int> reads = 0;
    {
        FolderReader reader([&](const fs::path&) { ++reads; });
    }
    EXPECT_EQ(reads, 0);
}

// A burst of changes is read once, after the wait; changes while held are read once, after it.
TEST(FollowedChanges, ABurstOrAHoldCostsOneRead) {
    // changed() returns true only when a read should be scheduled: no wait is running and no hold
    // is in force. waited() ends the wait. hold(false) returns true only if something changed
    // while the hold was in force.
    FollowedChanges changes;
    EXPECT_TRUE(changes.changed());  // the first change starts the wait
    EXPECT_FALSE(changes.changed());
    EXPECT_FALSE(changes.changed());
    changes.waited();
    EXPECT_TRUE(changes.changed());  // a change after the read starts another
    changes.waited();

    EXPECT_FALSE(changes.hold(true));
    EXPECT_FALSE(changes.changed());  // while held, nothing is read
    EXPECT_FALSE(changes.changed());
    EXPECT_TRUE(changes.hold(false));  // released, one read
    EXPECT_FALSE(changes.changed());   // within its wait
    changes.waited();

    EXPECT_FALSE(changes.hold(true));
    // Nothing changed during this hold, so no wait was started, and the very next change starts
    // one.
    EXPECT_FALSE(changes.hold(false));  // nothing changed while held: nothing to read
    EXPECT_TRUE(changes.changed());
}

TEST(DriveFolders, EachDriveKeepsItsFolder) {
    const fs::path root = fs::temp_directory_path().root_path();
    const fs::path card = root / "media" / "card";
    const Paths roots{root, card};
    // folderOf gives the folder last entered on a drive, or that drive's root if it has never been
    // entered.
    DriveFolders folders;
    EXPECT_EQ(folders.folderOf(card), card);  // a first visit goes to the root
    folders.enter(root / "home" / "me", roots);
    // "card/photos" lies under both roots and is remembered under card, the longer one, as the
    // checks below show.
    folders.enter(card / "photos", roots);
    EXPECT_EQ(folders.folderOf(root), root / "home" / "me");
    EXPECT_EQ(folders.folderOf(card), card / "photos");
    folders.enter(root / "tmp", roots);
    EXPECT_EQ(folders.folderOf(root), root / "tmp");
    EXPECT_EQ(folders.folderOf(card), card / "photos");
    folders.enter(root / "x", {card});  // on no drive listed: nothing remembered
    EXPECT_EQ(folders.folderOf(root), root / "tmp");
}

TEST(WindowText, WrapLabel) {
    // The caption at start writes "Word wrap" as two words, while the captions for later widths
    // write "Wordwrap" as one; the test holds both spellings.
    EXPECT_EQ(WrapLabelAtStart(110), "Word wrap at 110 characters.");
    EXPECT_EQ(WrapLabel(20), "Wordwrap at 20 characters.");
    EXPECT_EQ(WrapLabel(150), "Wordwrap at 150 characters.");
}

// Fits when it is at most width code points long.
std::function<bool(std::string_view)> CodePointsAtMost(std::size_t width) {
    return [width](std::string_view text) {
        return static_cast<std::size_t>(std::ranges::count_if(
                   text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; })) <= width;
    };
}

// The ellipsis takes one code point of the width, and the rest is split between the start and the
// end, the start taking any odd one. At width 13 that leaves 12: "abcdef" and "ij.tvl". At 5 it
// leaves 4: "ab" and "vl". At 2 it leaves 1, which goes to the start.
TEST(ShownNames, ElidedInTheMiddle) {
    const struct {
        std::string text;
        std::size_t width;
        std::string shown;
    } tests[] = {
        {"abcdefghij.tvl", 14, "abcdefghij.tvl"},
        {"abcdefghij.tvl", 13, "abcdef\xe2\x80\xa6ij.tvl"},
        {"abcdefghij.tvl", 5, "ab\xe2\x80\xa6vl"},
        {"abcdefghij.tvl", 2, "a\xe2\x80\xa6"},
        {"abcdefghij.tvl", 0, "\xe2\x80\xa6"},  // nothing fits: the ellipsis alone
        // whole code points: Cyrillic letters of two bytes, a picture of a line feed of three
        {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\xe2\x90\x8a.tvl", 6,
         "\xd0\x9f\xd1\x80\xd0\xb8\xe2\x80\xa6vl"},
    };
    for (const auto& test : tests) {
        EXPECT_EQ(ElideMiddle(test.text, CodePointsAtMost(test.width)), test.shown)
            << test.text << " in " << test.width;
    }
}

TEST(WindowText, ProgressCountsFromOne) {
    // The index counts from zero and the text counts from one, so index 4 of 9 shows as 5.
    EXPECT_EQ(ProgressCount(4, 9), "Converting document 5 of 9:");
    EXPECT_EQ(ProgressCount(0, 3), "Converting document 1 of 3:");
}

TEST(WindowText, CompletionNotice) {
    // Entries hold the names' bytes and shownNames hold their repaired forms, row for row; the
    // name with the invalid byte shows with a replacement.
    const SelectedDocuments documents{
        {{"a.tvl", true}, {"b\xe9.tvl", true}, {"c.tvl", true}, {"d.tvl", false}},
        {"a.tvl", "b\xef\xbf\xbd.tvl", "c.tvl", "d.tvl"}};
    // The second reason repeats the raw name; in the expected notice both the name and the reason
    // come out repaired.
    const std::vector<ConversionFailure> two{{"a.tvl", "cannot open"}, {"b\xe9.tvl", "b\xe9.tvl: gone"}};
    const struct {
        const char* name;
        RunOutcome outcome;
        NoticeText notice;
    } tests[] = {
        {"all converted", {{}, 3, 3, false}, {"Done!", "", NoticeKind::Plain}},
        {"nothing selected", {{}, 0, 0, false}, {"Done!", "", NoticeKind::Plain}},
        {"some failed",
         {two, 3, 3, false},
         {"Done, but 2 of 3 selected documents could not be converted:",
          "a.tvl: cannot open\nb\xef\xbf\xbd.tvl: b\xef\xbf\xbd.tvl: gone", NoticeKind::Warning}},
        {"a failure told on one line",
         {{{"c.tvl", "cannot open c.tvl\nnow"}}, 3, 3, false},
         {"Done, but 1 of 3 selected documents could not be converted:",
          "c.tvl: cannot open c.tvl\xe2\x90\x8anow", NoticeKind::Warning}},
        {"all failed",
         {{two[0]}, 1, 1, false},
         {"None of the 1 selected documents could be converted:", "a.tvl: cannot open", NoticeKind::Warning}},
        {"stopped",
         {{}, 3, 1, true},
         {"Stopped: 1 of 3 selected documents were converted.", "", NoticeKind::Information}},
        {"stopped with a failure",
         {{two[0]}, 3, 2, true},
         {"Stopped: 1 of 3 selected documents were converted, 1 could not be converted:",
          "a.tvl: cannot open", NoticeKind::Warning}},
    };
    for (const auto& test : tests)
        EXPECT_EQ(CompletionNotice(documents, test.outcome), test.notice) << test.name;
}

// A conversion that converts nothing and fails the entries named "bad"; once stop is requested,
// no entry begins.
std::vector<ConversionFailure> FailBad(const fs::path&, const std::vector<FileEntry>& entries, int,
                                       const RunProgress& progress, std::stop_token stop) {
    // The total counts only selected entries, so progress is reported out of them.
    std::vector<ConversionFailure> failures;
    std::size_t done = 0;
    const std::size_t total = static_cast<std::size_t>(std::ranges::count_if(entries, &FileEntry::selected));
    for (const FileEntry& entry : entries) {
        if (!entry.selected) continue;
        // The stop is checked after skipping unselected entries and before each selected one
        // begins, so a document already begun always finishes.
        if (stop.stop_requested()) break;
        if (entry.name == "bad") failures.push_back({entry.name, "broken"});
        if (progress) progress(++done, total);
    }
    return failures;
}

TEST(BackgroundRun, TellsProgressAndReturnsTheOutcome) {
    std::vector<std::size_t> told;
    bool finished = false;
    // The arguments are the conversion, the folder with its entries and width, a progress callback
    // that receives only the count done, and a finish callback.
    BackgroundRun run(
        FailBad, {"folder", {{"a", true}, {"x", false}, {"bad", true}}, 80},
        [&](std::size_t done) { told.push_back(done); }, [&] { finished = true; });
    const RunOutcome outcome = run.wait();
    EXPECT_TRUE(finished);
    // The unselected "x" is neither counted nor reported, so the progress runs 1, 2.
    EXPECT_EQ(told, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(outcome.failures, (std::vector<ConversionFailure>{{"bad", "broken"}}));
    EXPECT_EQ(outcome.selected, 2u);
    EXPECT_EQ(outcome.attempted, 2u);
    EXPECT_FALSE(outcome.stopped);
}

// Returns what a run of convert over three selected documents did when the user asked it to stop
// as the first of them ended.
RunOutcome StoppedAfterTheFirst(const ConvertFiles& convert) {
    // The progress callback runs on the run's thread and may fire before the constructor returns,
    // so it spins until the run's address has been published here.
    std::atomic<BackgroundRun*> running = nullptr;
    BackgroundRun run(
        convert, {"folder", {{"a", true}, {"b", true}, {"c", true}}, 80},
        [&](std::size_t done) {
            BackgroundRun* self = nullptr;
            while (!(self = running.load())) std::this_thread::yield();
            // The stop is requested as the first document ends, before the loop checks for the
            // next.
            if (done == 1) self->requestStop();
        },
        [] {});
    running = &run;
    return run.wait();
}

TEST(BackgroundRun, StopsAfterTheDocumentsBeingConverted) {
    const RunOutcome outcome = StoppedAfterTheFirst(FailBad);
    // FailBad checks the stop before "b" begins, so only "a" counts as attempted, while all three
    // remain selected.
    EXPECT_EQ(outcome.attempted, 1u);
    EXPECT_EQ(outcome.selected, 3u);
    EXPECT_TRUE(outcome.stopped);
}

// Cancel pressed while the last documents were being converted, side by side, stops nothing:
// every document ends, and the notice is that of a whole run.
TEST(BackgroundRun, AStopOnceEveryDocumentHasBegunIsNoStop) {
    const ConvertFiles allBegun = [](const fs::path&, const std::vector<FileEntry>&, int,
                                     const RunProgress& progress, std::stop_token) {
        // The stop is ignored and all three are reported, so the run does not count as stopped.
        for (std::size_t done = 1; done <= 3; ++done) progress(done, 3);
        return std::vector<ConversionFailure>{};
    };
    const RunOutcome outcome = StoppedAfterTheFirst(allBegun);
    EXPECT_EQ(outcome.attempted, 3u);
    EXPECT_FALSE(outcome.stopped);
    const SelectedDocuments documents = DocumentsOf({"a", "b", "c"}, {true, true, true});
    // Since every selected document was attempted, the notice is the plain "Done!" of a whole run.
    EXPECT_EQ(CompletionNotice(documents, outcome), (NoticeText{"Done!", {}, NoticeKind::Plain}));
}

TEST(BackgroundRun, AnExceptionReachesTheWaiter) {
    const ConvertFiles throwing = [](const fs::path&, const std::vector<FileEntry>&, int, const RunProgress&,
                                     std::stop_token) -> std::vector<ConversionFailure> {
        throw std::runtime_error("broken");
    };
    bool finished = false;
    BackgroundRun run(
        throwing, {"folder", {{"a", true}}, 80}, [](std::size_t) {}, [&] { finished = true; });
    // The exception comes out of wait().
    EXPECT_THROW(run.wait(), std::runtime_error);
    // The finish callback has still run by the time wait() throws.
    EXPECT_TRUE(finished);
}

TEST(BackgroundRun, ASelectionBecomesTheDocumentsOfARun) {
    const SelectedDocuments documents = DocumentsOf(
        {PathFromName("a.tvl"), PathFromName("caf\xc3\xa9.tvl"), PathFromName("c.tvl")}, {false, true, true});
    const std::vector<FileEntry> entries{{"a.tvl", false}, {"caf\xc3\xa9.tvl", true}, {"c.tvl", true}};
    ASSERT_EQ(documents.entries.size(), entries.size());
    for (std::size_t row = 0; row < entries.size(); ++row) {
        EXPECT_EQ(documents.entries[row].name, entries[row].name) << row;
        EXPECT_EQ(documents.entries[row].selected, entries[row].selected) << row;
    }
    EXPECT_EQ(documents.shownNames, (std::vector<std::string>{"a.tvl", "caf\xc3\xa9.tvl", "c.tvl"}));
    // shownNames covers every row, while SelectedShownNames keeps only the selected ones, in row
    // order.
    EXPECT_EQ(SelectedShownNames(documents), (std::vector<std::string>{"caf\xc3\xa9.tvl", "c.tvl"}));
}

// Tasks handed over from other threads run in the order given, each once; one handed over while
// they run waits for the next run.
TEST(PostedTasks, RunInOrderEachOnce) {
    PostedTasks posted;
    std::vector<int> ran;
    // Joining the thread before the first run() means both tasks are queued before it starts.
    std::thread([&] {
        posted.add([&] { ran.push_back(1); });
        posted.add([&] {
            ran.push_back(2);
            // This task is queued while run() is running, so it is left for the next run.
            posted.add([&] { ran.push_back(3); });
        });
    }).join();
    posted.run();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    posted.run();
    // A third run finds nothing left, which shows that each task runs only once.
    posted.run();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

#ifdef _WIN32
// A change in the folder watched is told once, and not again until it has been handled.
TEST_F(ListingOnDisk, AFolderWatchTellsAChangeOnceUntilHandled) {
    // The callback runs on the watch's thread, hence the atomic counter.
    std::atomic<int> told = 0;
    FolderWatch watch([&] { ++told; });
    watch.watch(folder_);
    // Changes are made until one is told: the watch begins on its own thread, a moment later.
    const auto changeUntilTold = [&](int times) {
        // The loop writes up to 200 files, 50 ms apart, which gives the watch about ten seconds to
        // report the first change.
        for (int change = 0; change < 200 && told < times; ++change) {
            Write("change " + std::to_string(times) + "-" + std::to_string(change) + ".tvl", "<P>a</P>");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return told.load();
    };
    EXPECT_EQ(changeUntilTold(1), 1);
    Write("b.tvl", "<P>b</P>");
    // This change comes before changeHandled, so half a second passes without a second report.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(told, 1);
    // Once the change has been handled, the watch reports again.
    watch.changeHandled();
    EXPECT_EQ(changeUntilTold(2), 2);
}
#endif

#ifndef _WIN32
TEST(BackgroundRun, ANameNotValidUtf8RunsByItsBytesAndShowsReadably) {
    // Outside Windows, an entry keeps its bytes for the conversion while its shown name is
    // repaired and put on one line.
    const SelectedDocuments documents = DocumentsOf({"caf\xe9.tvl", "a\nb.tvl"}, {true, true});
    EXPECT_EQ(documents.entries[0].name, "caf\xe9.tvl");
    EXPECT_EQ(documents.shownNames[0], "caf\xef\xbf\xbd.tvl");
    EXPECT_EQ(documents.entries[1].name, "a\nb.tvl");
    EXPECT_EQ(documents.shownNames[1],
              "a\xe2\x90\x8a"
              "b.tvl");
}
#endif

}  // namespace
}  // namespace tarvel
