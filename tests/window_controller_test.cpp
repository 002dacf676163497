// Tests the window's behaviour through a fake view: what each window shows of its lists, how
// they follow the disk and each other, the documents selected once listed, and the run: when its
// progress shows, its stop and its notice.
#include "ui/logic/window_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "temporary_folder.h"
#include "ui/logic/shown_names.h"

namespace tarvel {
namespace {
namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;
using Rows = std::vector<std::string>;

// Shows what the controller tells it as plain values, and runs its posted tasks when a test
// says so.
class FakeView : public WindowView {
public:
    void showDrives(const Paths& shown) override { roots = shown; }
    void showDriveRow(std::optional<std::size_t> row) override { driveRow = row; }
    void showFolderPath(const Paths& folders) override {
        folderPath = folders;
        subfolders.clear();
    }
    void showSubfolders(const Paths& names) override { subfolders = names; }
    void showDocuments(const Rows& names) override {
        rows = names;
        reading = false;
        unreadable.clear();
        selected.clear();
        ++rowsReset;
    }
    void showReading() override {
        rows.clear();
        reading = true;
    }
    void showUnreadable(const std::string& text) override {
        rows.clear();
        reading = false;
        unreadable = text;
    }
    void updateDocuments(const ListDifference& difference, const Rows& names) override {
        updates.push_back(difference);
        rows = names;
    }
    void selectDocuments(const std::vector<RowRun>& runs) override { selected = runs; }
    void listsShown() override { ++readingsShown; }
    void showNotice(const NoticeText& notice) override { notices.push_back(notice); }
    void runStarted() override {
        running = true;
        ++runs;
    }
    void showProgress(const ProgressShown& shown) override { progress.push_back(shown); }
    void showStopping() override { stopping = true; }
    void runEnded() override { running = false; }
    void startProgressWait(std::chrono::milliseconds wait) override { progressWait = wait; }
    void stopProgressWait() override { progressWait.reset(); }
    void watch(const fs::path& folder) override { watched = folder; }
    void startSettling() override { ++settlings; }
    void stopSettling() override {}
    void post(std::function<void()> task) override {
        const std::scoped_lock lock(mutex_);
        tasks_.push_back(std::move(task));
        posted_.notify_one();
    }

    // Runs the next task posted, waiting for it; fails when none comes.
    void runPosted() {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(posted_.wait_for(lock, std::chrono::seconds(5), [this] { return !tasks_.empty(); }))
            << "no reading was posted";
        const std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
    }

    Paths roots;
    std::optional<std::size_t> driveRow;
    Paths folderPath;
    Paths subfolders;
    Rows rows;
    bool reading = false;
    std::string unreadable;
    std::vector<RowRun> selected;
    std::vector<ListDifference> updates;
    int rowsReset = 0;
    int readingsShown = 0;
    std::vector<NoticeText> notices;
    bool running = false;
    int runs = 0;
    std::vector<ProgressShown> progress;
    bool stopping = false;
    std::optional<std::chrono::milliseconds> progressWait;
    fs::path watched;
    int settlings = 0;

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};

class WindowControllerTest : public testing::TemporaryFolderTest {
protected:
    void Touch(const fs::path& path) const {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "<P>x</P>";
    }

    FakeView view;
};

TEST_F(WindowControllerTest, AFolderShowsAtOnceAndItsContentsOnceRead) {
    fs::create_directories(folder_ / "sub");
    for (const char* name : {"b.TVL", "a.tvl", "c.txt", ".hidden.tvl", "a.tvl.rtf"}) Touch(folder_ / name);
    WindowController controller(view);
    controller.openFolder(folder_ / "sub" / "..");
    EXPECT_EQ(view.folderPath, PathDownTo(folder_));
    EXPECT_EQ(view.watched, folder_);
    EXPECT_TRUE(view.reading);
    EXPECT_FALSE(controller.isListed());
    view.runPosted();
    EXPECT_FALSE(view.reading);
    EXPECT_TRUE(controller.isListed());
    EXPECT_EQ(view.subfolders, Paths{"sub"});
    EXPECT_EQ(view.rows, (Rows{"a.tvl", "b.TVL"}));
}

// Documents opened (from the command line or dropped) are selected once their folder is listed;
// those in another folder, or not there, are passed over.
TEST_F(WindowControllerTest, DocumentsOpenedAreSelectedOnceListed) {
    for (const char* name : {"a/v.tvl", "a/w.tvl", "a/x.tvl", "a/y.tvl", "b/z.tvl"}) Touch(folder_ / name);
    const Paths opened{folder_ / "a/w.tvl", folder_ / "a/x.tvl", folder_ / "a/missing.tvl",
                       folder_ / "b/z.tvl"};
    WindowController controller(view);
    controller.openDocuments(opened);
    EXPECT_TRUE(view.selected.empty());  // not yet listed
    EXPECT_TRUE(view.notices.empty());   // not before the window shows
    view.runPosted();                    // the notice and the reading, in either order
    view.runPosted();
    EXPECT_EQ(view.selected, (std::vector<RowRun>{{1, 2}}));
    ASSERT_EQ(view.notices.size(), 1u);  // missing.tvl and b/z.tvl, each on a line with its reason
    EXPECT_EQ(view.notices[0].summary, "2 of the 4 files given were not opened:");
    EXPECT_EQ(std::ranges::count(view.notices[0].details, '\n'), 1);
    EXPECT_EQ(view.notices[0].kind, NoticeKind::Warning);

    // Once listed, at once; all opened, nothing to tell.
    controller.openDocuments({folder_ / "a/y.tvl"});
    EXPECT_EQ(view.notices.size(), 1u);
    EXPECT_EQ(view.selected, (std::vector<RowRun>{{3, 1}}));
    view.runPosted();  // the folder shown is read again; the selection stays
    EXPECT_EQ(view.selected, (std::vector<RowRun>{{3, 1}}));
    EXPECT_EQ(view.rowsReset, 1);  // filled once read

    // Another folder opened before the first was listed: its selection alone is made.
    controller.openDocuments({folder_ / "b/z.tvl"});
    controller.openDocuments({folder_ / "a/v.tvl"});
    while (!controller.isListed()) view.runPosted();  // b's reading, if made, is passed over
    EXPECT_EQ(view.selected, (std::vector<RowRun>{{0, 1}}));
}

// A burst of changes is read once, a moment after the first; the rows move by a difference so
// that the view keeps its selection.
TEST_F(WindowControllerTest, ChangesOnDiskAreReadOnceAndShownAsRowsPutInAndTakenOut) {
    for (const char* name : {"a.tvl", "c.tvl"}) Touch(folder_ / name);
    WindowController controller(view);
    controller.openFolder(folder_);
    view.runPosted();

    Touch(folder_ / "b.tvl");
    fs::remove(folder_ / "c.tvl");
    controller.changedOnDisk();
    controller.changedOnDisk();
    EXPECT_EQ(view.settlings, 1);
    controller.settled();
    view.runPosted();
    EXPECT_EQ(view.rows, (Rows{"a.tvl", "b.tvl"}));
    EXPECT_EQ(view.updates, (std::vector<ListDifference>{{{{1, 1}}, {{1, 1}}}}));
    EXPECT_EQ(view.rowsReset, 1);  // no more than when the folder was first listed
    EXPECT_EQ(view.readingsShown, 2);
}

TEST_F(WindowControllerTest, AFolderGoneGivesWayToItsNearestParent) {
    Touch(folder_ / "a/b/c.tvl");
    WindowController controller(view);
    controller.openFolder(folder_ / "a" / "b");
    view.runPosted();
    fs::remove_all(folder_ / "a");
    controller.settled();
    view.runPosted();
    EXPECT_EQ(controller.folder(), folder_);
    EXPECT_EQ(view.folderPath, PathDownTo(folder_));
    view.runPosted();
    EXPECT_EQ(view.subfolders, Paths{});
}

// A folder that cannot be read says why on a line of its own, until it can be read again.
TEST_F(WindowControllerTest, AnUnreadableFolderSaysWhy) {
    Touch(folder_ / "a.tvl");
    bool readable = false;
    WindowController controller(view, [&](const fs::path&) {
        return readable ? FolderListing{{}, {{"a.tvl"}, {}}}
                        : FolderListing{{}, {{}, std::make_error_code(std::errc::permission_denied)}};
    });
    controller.openFolder(folder_);
    view.runPosted();
    EXPECT_EQ(view.unreadable, UnreadableFolderText(std::make_error_code(std::errc::permission_denied)));
    EXPECT_TRUE(view.rows.empty());
    controller.openDocuments({folder_ / "a.tvl"});  // the folder shown, read again
    view.runPosted();
    EXPECT_TRUE(view.selected.empty());
    readable = true;
    controller.settled();
    view.runPosted();
    EXPECT_EQ(view.unreadable, "");
    EXPECT_EQ(view.rows, Rows{"a.tvl"});
}

// Each drive keeps the folder it was left in; when the folder shown goes with its drive, the
// nearest folder left takes its place.
TEST_F(WindowControllerTest, EachDriveKeepsItsFolder) {
    const fs::path c = folder_ / "c", d = folder_ / "d";
    for (const fs::path& folder : {c / "x", d / "y"}) fs::create_directories(folder);
    // Read as empty: on Windows, a folder being read cannot be removed.
    WindowController controller(view, [](const fs::path&) { return FolderListing{}; });
    controller.drivesAre({c, d}, c);
    EXPECT_EQ(view.roots, (Paths{c, d}));
    controller.openFolder(c / "x");
    EXPECT_EQ(view.driveRow, 0u);
    controller.driveChosen(1);
    EXPECT_EQ(controller.folder(), d);  // a first visit goes to the root
    EXPECT_EQ(view.driveRow, 1u);
    controller.openFolder(d / "y");
    controller.driveChosen(0);
    EXPECT_EQ(controller.folder(), c / "x");
    controller.openFolder(c);
    controller.driveChosen(0);  // the drive shown keeps the folder shown
    EXPECT_EQ(controller.folder(), c);
    controller.driveChosen(1);
    EXPECT_EQ(controller.folder(), d / "y");

    fs::remove_all(d / "y");
    controller.drivesAre({c}, c);
    EXPECT_EQ(view.roots, Paths{c});
    EXPECT_EQ(controller.folder(), d);
    EXPECT_EQ(view.driveRow, std::nullopt);
}

// When the folder shown goes with its drive's root (a card taken out), no folder is left on that
// drive: the system drive's folder, as it was left, takes its place.
TEST_F(WindowControllerTest, AFolderGoneWithItsDriveGivesWayToTheSystemDrives) {
    const fs::path c = folder_ / "c", d = folder_ / "d";
    for (const fs::path& folder : {c / "x", d / "y"}) fs::create_directories(folder);
    WindowController controller(view, [](const fs::path&) { return FolderListing{}; });
    controller.drivesAre({c, d}, c);
    controller.openFolder(c / "x");
    controller.openFolder(d / "y");
    fs::remove_all(d);
    controller.drivesAre({c}, c);
    EXPECT_EQ(controller.folder(), c / "x");
    EXPECT_EQ(view.driveRow, 0u);
}

// A drive that cannot be read is told, with the system's reason, and the drive shown stays chosen
// with its folder; once readable, it is chosen as any other.
TEST_F(WindowControllerTest, AnUnreadableDriveIsToldAndTheDriveShownStays) {
    const fs::path c = folder_ / "c", d = folder_ / "d";
    for (const fs::path& folder : {c, d}) fs::create_directories(folder);
    bool readable = false;
    WindowController controller(view, [&](const fs::path& folder) {
        FolderListing listing;
        if (folder == d && !readable) listing.documents.error = std::make_error_code(std::errc::io_error);
        return listing;
    });
    controller.drivesAre({c, d}, c);
    controller.openFolder(c);
    view.driveRow = 1;  // as the list shows the row the user moved to
    controller.driveChosen(1);
    EXPECT_EQ(controller.folder(), c);
    EXPECT_EQ(view.driveRow, 0u);
    ASSERT_EQ(view.notices.size(), 1u);
    const std::string reason = std::make_error_code(std::errc::io_error).message();
    // The drive by its root here, by its letter on Windows.
    const std::string expected =
        "Drive " + (d.has_root_name() ? "c:" : ListedName(d)) + " cannot be read: " + reason + ".";
    EXPECT_EQ(view.notices[0].summary, expected);
    EXPECT_EQ(view.notices[0].kind, NoticeKind::Warning);
    readable = true;
    controller.driveChosen(1);
    EXPECT_EQ(controller.folder(), d);
    EXPECT_EQ(view.notices.size(), 1u);
}

TEST_F(WindowControllerTest, ARunTakesTheDocumentRowsWithTheirSelection) {
    for (const char* name : {"a.tvl", "b c.tvl", "d.tvl"}) Touch(folder_ / name);
    WindowController controller(view);
    controller.openFolder(folder_);
    view.runPosted();
    const SelectedDocuments documents = controller.documentsAt({false, true, true});
    EXPECT_EQ(documents.shownNames, (Rows{"a.tvl", "b c.tvl", "d.tvl"}));
    ASSERT_EQ(documents.entries.size(), 3u);
    EXPECT_FALSE(documents.entries[0].selected);
    EXPECT_TRUE(documents.entries[1].selected);
    EXPECT_EQ(documents.entries[1].name, "b c.tvl");
}

// A conversion that a test lets go document by document; it fails documents named "failing…".
class SteppedConversion {
public:
    // Lets the run end documents up to count in all, and waits until it has, or has ended.
    void let(std::size_t count) {
        std::unique_lock lock(mutex_);
        allowed_ = count;
        changed_.notify_all();
        ASSERT_TRUE(changed_.wait_for(lock, kPatience, [&] { return ended_ >= count || runEnded_; }))
            << "the run ended " << ended_ << " of " << count << " documents";
    }
    // The documents the run ended.
    std::size_t ended() {
        const std::scoped_lock lock(mutex_);
        return ended_;
    }
    ConvertFiles function() {
        return [this](const fs::path&, const std::vector<FileEntry>& entries, int,
                      const RunProgress& progress, std::stop_token stop) {
            const auto total = static_cast<std::size_t>(std::ranges::count_if(entries, &FileEntry::selected));
            std::vector<ConversionFailure> failures;
            std::size_t done = 0;
            for (const FileEntry& entry : entries) {
                if (!entry.selected) continue;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait_for(lock, kPatience, [&] { return allowed_ > done; });
                    if (stop.stop_requested()) break;
                }
                if (entry.name.starts_with("failing")) failures.push_back({entry.name, "broken"});
                // Told before the test hears that the document ended, which then looks at the
                // progress: told after, a slow machine showed the document before.
                progress(++done, total);
                const std::scoped_lock lock(mutex_);
                ended_ = done;
                changed_.notify_all();
            }
            const std::scoped_lock lock(mutex_);
            runEnded_ = true;
            changed_.notify_all();
            return failures;
        };
    }

private:
    static constexpr std::chrono::seconds kPatience{5};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t allowed_ = 0;
    std::size_t ended_ = 0;
    bool runEnded_ = false;
};

class WindowControllerRunTest : public WindowControllerTest {
protected:
    // The folder lists three documents; the run takes them as the conversion lets it.
    void SetUp() override {
        WindowControllerTest::SetUp();
        controller.emplace(
            view,
            [](const fs::path&) {
                return FolderListing{{}, {{"a.tvl", "b c.tvl", "failing.tvl"}, {}}};
            },
            conversion.function());
        controller->openFolder(folder_);
        view.runPosted();
    }
    void TearDown() override {
        conversion.let(3);
        controller.reset();
        WindowControllerTest::TearDown();
    }

    SteppedConversion conversion;
    std::optional<WindowController> controller;
};

// Nothing shows before the delay; then, at each refresh, the document being converted, when
// another than the one shown.
TEST_F(WindowControllerRunTest, ProgressShowsOnceTheRunLastsAndAFewTimesASecond) {
    controller->convert({true, true, true}, 40);
    EXPECT_TRUE(view.running);
    EXPECT_EQ(view.progressWait, kProgressDelay);
    EXPECT_TRUE(view.progress.empty());
    controller->progressDue();
    EXPECT_EQ(view.progress, (std::vector<ProgressShown>{{"Converting document 1 of 3:", "a.tvl", 0, 3}}));
    EXPECT_EQ(view.progressWait, kProgressRefresh);
    controller->progressDue();  // still the first document: nothing more is told
    EXPECT_EQ(view.progress.size(), 1u);
    conversion.let(2);  // two documents ended between two refreshes: the one after them is shown
    controller->progressDue();
    ASSERT_EQ(view.progress.size(), 2u);
    EXPECT_EQ(view.progress[1], (ProgressShown{"Converting document 3 of 3:", "failing.tvl", 2, 3}));
    conversion.let(3);
    view.runPosted();
    EXPECT_FALSE(view.running);
    EXPECT_EQ(view.progressWait, std::nullopt);
}

TEST_F(WindowControllerRunTest, CancelStopsAfterTheDocumentBeingConverted) {
    controller->convert({true, true, true}, 40);
    conversion.let(1);
    controller->progressDue();
    controller->stopRun();
    EXPECT_TRUE(view.stopping);
    controller->progressDue();  // a refresh already due: the words of stopping stay
    EXPECT_EQ(view.progress.size(), 1u);
    EXPECT_EQ(view.progressWait, std::nullopt);
    conversion.let(3);
    view.runPosted();
    EXPECT_EQ(conversion.ended(), 1u);
    EXPECT_FALSE(view.running);
    EXPECT_EQ(view.notices, (std::vector<NoticeText>{{"Stopped: 1 of 3 selected documents were converted.",
                                                      "", NoticeKind::Information}}));
}

// A run short of the delay shows no progress. Its outputs set off no reading while it goes on;
// one reading follows it. Convert does nothing while a run goes on.
TEST_F(WindowControllerRunTest, FollowingIsHeldDuringARunAndTheNoticeTellsWhatFailed) {
    controller->convert({false, true, true}, 40);
    controller->changedOnDisk();
    controller->convert({true, false, false}, 40);
    EXPECT_EQ(view.runs, 1);
    conversion.let(2);
    EXPECT_EQ(view.settlings, 0);
    view.runPosted();
    EXPECT_EQ(view.settlings, 1);
    EXPECT_TRUE(view.progress.empty());
    EXPECT_EQ(view.notices,
              (std::vector<NoticeText>{{"Done, but 1 of 2 selected documents could not be converted:",
                                        "failing.tvl: broken", NoticeKind::Warning}}));
}

TEST_F(WindowControllerTest, ARunThatThrowsGivesTheWindowBack) {
    WindowController controller(
        view,
        [](const fs::path&) {
            return FolderListing{{}, {{"a.tvl"}, {}}};
        },
        [](const fs::path&, const std::vector<FileEntry>&, int, const RunProgress&,
           std::stop_token) -> std::vector<ConversionFailure> { throw std::runtime_error("broken"); });
    controller.openFolder(folder_);
    view.runPosted();
    controller.convert({true}, 40);
    controller.changedOnDisk();
    EXPECT_THROW(view.runPosted(), std::runtime_error);
    EXPECT_FALSE(view.running);
    EXPECT_EQ(view.progressWait, std::nullopt);
    EXPECT_EQ(view.settlings, 1);
    EXPECT_TRUE(view.notices.empty());
}

}  // namespace
}  // namespace tarvel
