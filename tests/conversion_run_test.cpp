// Tests the library's run over documents, and its calls for one document, on files in a
// temporary folder.
#include "conversion/conversion_run.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <atomic>
#include <csignal>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "rtf_expectations.h"
#include "system_reasons.h"
#include "temporary_folder.h"
#include "told.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using testing::RtfDocument;

class ConversionRun : public testing::TemporaryFolderTest {
protected:
    // Runs over the documents of the folder named, and returns how each ended: "" converted,
    // "up to date" left alone, or its failure.
    std::vector<std::string> Run(const std::vector<std::string>& names, const RunOptions& options = {}) {
        std::vector<RunDocument> documents;
        for (const std::string& name : names) documents.emplace_back(folder_ / PathFromName(name));
        std::vector<std::string> ended(names.size(), "not ended");
        RunDocuments(documents, options, [&](std::size_t i, const ConversionResult& result) {
            ended.at(i) = result.upToDate ? "up to date" : testing::Told(result);
        });
        return ended;
    }
};

TEST_F(ConversionRun, ConvertsEachDocumentIntoItsOwnOutput) {
    Write("a.tvl", "<P>ab</P>");
    Write("b.tvl", "<P>cd</P>\r\n<P>ef</P>");
    Write("c.tvl", "<P>gh</P>");
    EXPECT_EQ(Run({"a.tvl", "b.tvl"}), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(Read("a.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
    EXPECT_EQ(Read("b.tvl.rtf"), RtfDocument("\\par dc\t\r\n\r\n\\par fe\t\r\n\r\n"));
    EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "a.tvl.rtf", "b.tvl", "b.tvl.rtf", "c.tvl"}));
    EXPECT_EQ(Read("a.tvl"), "<P>ab</P>");  // the input is never modified
}

TEST_F(ConversionRun, ReplacesAnEarlierOutput) {
    Write("a.tvl", "<P>ab</P>");
    Write("a.tvl.rtf", std::string(100000, 'o'));
    EXPECT_EQ(Run({"a.tvl"}), std::vector<std::string>{""});
    EXPECT_EQ(Read("a.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
}

TEST_F(ConversionRun, TellsFailingDocumentsAndConvertsTheOthers) {
    Write("a.tvl", "<P>ab</P>");
    Write("c.tvl", "<P>cd</P>");
    fs::create_directory(folder_ / "folder.tvl");
    EXPECT_EQ(Run({"a.tvl", "missing.tvl", "folder.tvl", "c.tvl"}),
              (std::vector<std::string>{"", testing::kNoSuchFile, testing::kIsADirectory, ""}));
    EXPECT_EQ(Read("a.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
    EXPECT_EQ(Read("c.tvl.rtf"), RtfDocument("\\par dc\t\r\n\r\n"));
    EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "a.tvl.rtf", "c.tvl", "c.tvl.rtf", "folder.tvl"}));
}

// The longest names the file system takes: the temporary file's name must not be longer.
TEST_F(ConversionRun, ConvertsADocumentWhoseOutputNameIsAsLongAsNamesGo) {
    const std::string name = std::string(247, 'a') + ".tvl";  // 255 with ".rtf" added
    Write(name, "<P>ab</P>");
    EXPECT_EQ(Run({name}), std::vector<std::string>{""});
    EXPECT_EQ(Read(name + ".rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
}

// Options are checked at the door, the same way by every call: a width outside 20 to 150, or
// jobs outside 1 to 256, fail the document before any file is touched.
TEST_F(ConversionRun, OptionsAreCheckedBeforeAnyFileIsTouched) {
    struct {
        ConversionOptions options;
        std::optional<std::string> failure;
    } const tests[] = {
        {{.width = 0}, "width 0 is not from 20 to 150"},
        {{.width = 19}, "width 19 is not from 20 to 150"},
        {{.width = 20}, std::nullopt},
        {{.width = 150}, std::nullopt},
        {{.width = 151}, "width 151 is not from 20 to 150"},
        {{.width = -1}, "width -1 is not from 20 to 150"},
        {{.jobs = 0}, "jobs 0 is not from 1 to 256"},
        {{.jobs = 256}, std::nullopt},
        {{.jobs = 257}, "jobs 257 is not from 1 to 256"},
    };
    Write("a.tvl", "<P>ab</P>");
    for (const auto& test : tests) {
        const std::string row =
            "width " + std::to_string(test.options.width) + ", jobs " + std::to_string(test.options.jobs);
        SCOPED_TRACE(row);
        EXPECT_EQ(OptionsProblem(test.options), test.failure);
        EXPECT_EQ(testing::Told(ConvertFile(folder_ / "a.tvl", test.options)), test.failure.value_or(""));
        EXPECT_EQ(fs::exists(folder_ / "a.tvl.rtf"), !test.failure);
        fs::remove(folder_ / "a.tvl.rtf");

        RunOptions run;
        run.conversion = test.options;
        EXPECT_EQ(Run({"a.tvl"}, run), std::vector<std::string>{test.failure.value_or("")});
        EXPECT_EQ(fs::exists(folder_ / "a.tvl.rtf"), !test.failure);
        fs::remove(folder_ / "a.tvl.rtf");

        std::istringstream in("<P>ab</P>");
        std::ostringstream out;
        EXPECT_EQ(testing::Told(ConvertStream(in, out, test.options)), test.failure.value_or(""));
        EXPECT_EQ(out.str(), test.failure ? "" : RtfDocument("\\par ba\t\r\n\r\n"));
        if (test.failure) {
            EXPECT_THROW(ConvertDocument("<P>ab</P>", test.options), std::invalid_argument);
        }
    }
}

// A failure is a value: the stage, the system's error (none for the library's own refusals) and
// the file, read or written.
TEST_F(ConversionRun, AFailureHoldsItsStageTheSystemsErrorAndItsFile) {
    Write("a.tvl", "<P>ab</P>");
    fs::create_directory(folder_ / "a.tvl.rtf");
    Write("b.tvl", "<P>ab</P>");
    fs::create_hard_link(folder_ / "b.tvl", folder_ / "b.tvl.rtf");
    const auto missing = ConvertFile(folder_ / "missing.tvl", {}).failure;
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->stage, Stage::kReading);
    EXPECT_EQ(missing->path, folder_ / "missing.tvl");
    EXPECT_EQ(missing->code, std::errc::no_such_file_or_directory);
    EXPECT_EQ(missing->reason, testing::kNoSuchFile);

    const auto folder = ConvertFile(folder_ / "a.tvl", {}).failure;
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->stage, Stage::kWriting);
    EXPECT_EQ(folder->path.filename(), "a.tvl.rtf");

    const auto input = ConvertFile(folder_ / "b.tvl", {}).failure;
    ASSERT_TRUE(input);
    EXPECT_EQ(input->stage, Stage::kWriting);
    EXPECT_EQ(input->code, std::error_code());
    EXPECT_EQ(input->reason, "it is the same file as an input");

    const auto options = ConvertFile(folder_ / "b.tvl", {.width = 5}).failure;
    ASSERT_TRUE(options);
    EXPECT_EQ(options->stage, Stage::kOptions);
    EXPECT_EQ(options->code, std::errc::invalid_argument);
}

// The words of a failure are made in one place, the same for every front; a front names the
// file as it shows names.
TEST(FailureMessage, TellsTheStageTheFileAndTheReason) {
    const std::error_code none;
    struct {
        Failure failure;
        std::string message;
    } const tests[] = {
        {{Stage::kOptions, {}, none, "width 5 is not from 20 to 150"}, "width 5 is not from 20 to 150"},
        {{Stage::kReading, "a.tvl", none, "not a regular file"}, "not a regular file"},
        {{Stage::kReading, {}, none, "No such file or directory"}, "No such file or directory"},  // named ""
        {{Stage::kReading, {}, none, "Input/output error", true},
         "cannot read standard input: Input/output error"},
        {{Stage::kReading, {}, none, "", true}, "cannot read standard input"},
        {{Stage::kCreating, "d/a.tvl.rtf", none, "Permission denied"},
         "cannot create SHOWN: Permission denied"},
        {{Stage::kWriting, "a.tvl.rtf", none, "No space left on device"},
         "cannot write SHOWN: No space left on device"},
        {{Stage::kReplacing, "a.tvl.rtf", none, "Read-only file system"},
         "cannot replace SHOWN: Read-only file system"},
        {{Stage::kWriting, {}, none, "Broken pipe", true}, "cannot write standard output: Broken pipe"},
        {{Stage::kMemory, {}, none, ""}, "out of memory"},
    };
    for (const auto& test : tests) EXPECT_EQ(MessageOf(test.failure, "SHOWN"), test.message) << test.message;
    EXPECT_EQ(MessageOf({Stage::kWriting, PathFromName("d/a.tvl.rtf"), none, "reason"}),
              "cannot write " + NameOfPath(PathFromName("d/a.tvl.rtf")) + ": reason");
}

// Documents side by side each get one job; a document alone, or one of a few, the jobs left over.
TEST(RunJobs, AreSharedAmongTheDocuments) {
    struct {
        unsigned jobs;
        std::size_t documents;
        unsigned each;
    } const tests[] = {
        {8, 1, 8}, {8, 2, 4}, {8, 3, 2}, {8, 8, 1}, {8, 1000, 1}, {1, 1, 1}, {1, 5, 1}, {4, 0, 4},
    };
    for (const auto& test : tests) {
        EXPECT_EQ(JobsPerDocument(test.jobs, test.documents), test.each)
            << test.jobs << " jobs, " << test.documents << " documents";
    }
}

// Once stop is requested, no document begins: those after stay unconverted and untold.
TEST_F(ConversionRun, AStopLeavesTheDocumentsNotBegun) {
    for (const char* name : {"a.tvl", "b.tvl", "c.tvl"}) Write(name, "<P>ab</P>");
    const std::vector<RunDocument> documents{folder_ / "a.tvl", folder_ / "b.tvl", folder_ / "c.tvl"};
    std::stop_source stop;
    std::vector<std::size_t> told;
    const std::size_t ended = RunDocuments(
        documents, {},
        [&](std::size_t i, const ConversionResult&) {
            told.push_back(i);
            stop.request_stop();
        },
        stop.get_token());
    EXPECT_EQ(ended, 1u);
    EXPECT_EQ(told, std::vector<std::size_t>{0});
    EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "a.tvl.rtf", "b.tvl", "c.tvl"}));
}

// A stream is a document of a run like a file, in its place among them.
TEST_F(ConversionRun, AStreamIsADocumentOfARun) {
    Write("a.tvl", "<P>ab</P>");
    std::istringstream in("<P>cd</P>");
    std::ostringstream out;
    const std::vector<RunDocument> documents{StreamDocument{&in, &out}, folder_ / "a.tvl"};
    std::vector<std::size_t> paragraphs;
    RunDocuments(documents, {}, [&](std::size_t, const ConversionResult& result) {
        paragraphs.push_back(result.document.paragraphs);
    });
    EXPECT_EQ(paragraphs, (std::vector<std::size_t>{1, 1}));
    EXPECT_EQ(out.str(), RtfDocument("\\par dc\t\r\n\r\n"));
    EXPECT_EQ(Read("a.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
}

// With an output folder, each NAME gets NAME.rtf there; documents whose outputs would share a
// name there are refused, before any of the run is written.
TEST_F(ConversionRun, AnOutputFolderTakesTheOutputsAndRefusesSharedNames) {
    fs::create_directories(folder_ / "one");
    fs::create_directories(folder_ / "two");
    fs::create_directories(folder_ / "out");
    Write("one/a.tvl", "<P>ab</P>");
    Write("one/b.tvl", "<P>cd</P>");
    Write("two/a.tvl", "<P>ef</P>");
    RunOptions options;
    options.outputFolder = folder_ / "out";
    const std::string refused = "cannot write " + NameOfPath(folder_ / "out" / "a.tvl.rtf") +
                                ": another document of the run has the same output";
    EXPECT_EQ(Run({"one/a.tvl", "one/b.tvl", "two/a.tvl"}, options),
              (std::vector<std::string>{refused, "", refused}));
    EXPECT_EQ(Read("out/b.tvl.rtf"), RtfDocument("\\par dc\t\r\n\r\n"));
    EXPECT_FALSE(fs::exists(folder_ / "out/a.tvl.rtf"));
    EXPECT_FALSE(fs::exists(folder_ / "one/b.tvl.rtf"));
}

// Updating converts a document only when it is newer than its output, or has none, as make and
// cp -u decide: a run cut short goes on where it stopped.
TEST_F(ConversionRun, UpdatingConvertsOnlyDocumentsNewerThanTheirOutput) {
    for (const char* name : {"new.tvl", "old.tvl", "same.tvl", "none.tvl"}) Write(name, "<P>ab</P>");
    for (const char* name : {"new.tvl.rtf", "old.tvl.rtf", "same.tvl.rtf"}) Write(name, "earlier");
    const auto now = fs::last_write_time(folder_ / "new.tvl");
    fs::last_write_time(folder_ / "new.tvl.rtf", now - std::chrono::seconds(10));
    fs::last_write_time(folder_ / "old.tvl.rtf", now + std::chrono::seconds(10));
    fs::last_write_time(folder_ / "same.tvl.rtf", fs::last_write_time(folder_ / "same.tvl"));
    RunOptions options;
    options.update = true;
    EXPECT_EQ(Run({"new.tvl", "old.tvl", "same.tvl", "none.tvl"}, options),
              (std::vector<std::string>{"", "up to date", "up to date", ""}));
    EXPECT_EQ(Read("new.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
    EXPECT_EQ(Read("old.tvl.rtf"), "earlier");
    EXPECT_EQ(Read("same.tvl.rtf"), "earlier");
    EXPECT_EQ(Read("none.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
}

#ifndef _WIN32
// A host ending on a signal calls CleanUpTemporaryFiles from its handler: the temporary file of an
// output being written goes, and that output fails rather than appearing half made.
TEST_F(ConversionRun, CleaningUpRemovesTheTemporaryFileOfAnOutputBeingWritten) {
    Write("big.tvl", "<P>" + std::string(64 << 20, 'a') + "</P>");
    const auto temporaryFiles = [this] {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(folder_))
            count += entry.path().filename().string().starts_with(".tvl2rtf-") ? 1 : 0;
        return count;
    };
    // Each try converts anew; the clean-up must come while the output is being written.
    bool cleanedMidway = false;
    for (int attempt = 0; attempt < 20 && !cleanedMidway; ++attempt) {
        fs::remove(folder_ / "big.tvl.rtf");  // an attempt the clean-up came too late for
        std::optional<Failure> failure;
        std::atomic<bool> ended = false;
        std::thread conversion([&] {
            failure = ConvertFile(folder_ / "big.tvl", {}).failure;
            ended = true;
        });
        while (!ended && temporaryFiles() == 0) std::this_thread::yield();
        if (!ended) CleanUpTemporaryFiles();
        conversion.join();
        EXPECT_EQ(temporaryFiles(), 0u);
        // Renamed in place before the clean-up came: whole, and not this case.
        if (!failure) continue;
        cleanedMidway = true;
        EXPECT_EQ(Names(), std::set<std::string>{"big.tvl"});
    }
    EXPECT_TRUE(cleanedMidway) << "no conversion was still writing when its temporary file was seen";
}

// A write that fails midway (here: beyond the process's file size limit, as on a full disk)
// keeps the earlier output as it was and leaves no temporary file.
TEST_F(ConversionRun, KeepsTheEarlierOutputWhenAWriteFails) {
    Write("a.tvl", "<P>" + std::string(200000, 'a') + "</P>");
    Write("a.tvl.rtf", "earlier output");
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto ended = Run({"a.tvl"});
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(ended,
              std::vector<std::string>{std::string("cannot write a.tvl.rtf: ") + std::strerror(EFBIG)});
    EXPECT_EQ(Read("a.tvl.rtf"), "earlier output");
    EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "a.tvl.rtf"}));
}
#endif

}  // namespace
}  // namespace tarvel
