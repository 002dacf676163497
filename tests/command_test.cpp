// Tests the tvl2rtf command: options, conversions, messages and exit status.
#include "cli/command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "conversion/document.h"
#include "rtf_expectations.h"
#include "run_tvl2rtf.h"
#include "system_reasons.h"
#include "temporary_folder.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using testing::RtfDocument;

using Outcome = testing::CommandOutcome;
using testing::RunTvl2rtf;

using Command = testing::TemporaryFolderTest;

TEST_F(Command, RejectsBadUsageWithOneLineAndStatusTwo) {
    Write("a.tvl", "<P>ab</P>");
    const std::string file = Path("a.tvl");
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    };
    const Case cases[] = {
        {{"-w", "19", file}, "width '19' is out of range (20 to 150)"},
        {{"-w", "151", file}, "width '151' is out of range (20 to 150)"},
        {{"-w", "10", file}, "width '10' is out of range (20 to 150)"},
        {{"-w", "-30", file}, "width '-30' is out of range (20 to 150)"},
        {{"-w", "99999999999999999999", file}, "width '99999999999999999999' is out of range (20 to 150)"},
        {{"-w", "2.5e1", file}, "width '2.5e1' is not a whole number from 20 to 150"},
        {{"--width", "abc", file}, "width 'abc' is not a whole number from 20 to 150"},
        {{"--width=20x", file}, "width '20x' is not a whole number from 20 to 150"},
        {{"-w", "+30", file}, "width '+30' is not a whole number from 20 to 150"},
        {{"-w", "", file}, "width '' is not a whole number from 20 to 150"},
        {{file, "-w"}, "option -w needs a width"},
        {{"-j", "0", file}, "jobs '0' is out of range (1 to 256)"},
        {{"--jobs=257", file}, "jobs '257' is out of range (1 to 256)"},
        {{"-jx", file}, "jobs 'x' is not a whole number from 1 to 256"},
        {{file, "--jobs"}, "option --jobs needs a number of jobs"},
        {{"-x", file}, "unknown option '-x'"},
        {{"-\x1b[2J", file}, "unknown option '-'$'\\033'"},  // one line, no control codes
        {{"--wodth=20", file}, "unknown option '--wodth'"},
        {{"--escape=yes", file}, "option --escape takes no value"},
        {{"-w20", "--wid"}, "option --wid needs a width"},
        {{"-", "-"}, "standard input (-) can be read only once"},
        {{"-", "--", "-"}, "standard input (-) can be read only once"},
        {{file, "-o"}, "option -o needs a folder"},
        {{file, "--output-dir"}, "option --output-dir needs a folder"},
        {{"--update=yes", file}, "option --update takes no value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        const Outcome outcome = RunTvl2rtf(c.args);
        EXPECT_EQ(outcome.status, kExitUsage);
        EXPECT_EQ(outcome.err, "tvl2rtf: " + c.problem + " (try 'tvl2rtf --help')\n");
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_FALSE(fs::exists(Path("a.tvl.rtf")));
}

TEST_F(Command, AcceptsEveryFormOfTheWidthAndJobsOptions) {
    Write("a.tvl", "<P>abcdefghijklmnopqrst</P>");
    const std::vector<std::string> forms[] = {{"-w", "20"},
                                              {"-w20"},
                                              {"--width", "20"},
                                              {"--width=20"},
                                              {"-w20", "-j", "3"},
                                              {"-j3", "-w20"},
                                              {"--jobs", "1", "-w20"},
                                              {"-w20", "--jobs=256"},
                                              // Long options abbreviated to any start no other option shares.
                                              {"--wid=20"},
                                              {"--w", "20"},
                                              {"--wi=20", "--jo=2"}};
    for (std::vector<std::string> args : forms) {
        SCOPED_TRACE(args[0]);
        args.push_back(Path("a.tvl"));
        const Outcome outcome = RunTvl2rtf(args);
        EXPECT_EQ(outcome.status, kExitSuccess) << outcome.err;
        EXPECT_EQ(Read("a.tvl.rtf"), RtfDocument("\\par \r\n\\par tsrqponmlkjihgfedcba\t\r\n\r\n"));
        fs::remove(Path("a.tvl.rtf"));
    }
}

// Each of the long, the short and an abbreviated form.
TEST_F(Command, PrintsHelpAndVersion) {
    for (const std::string option : {"--version", "-V", "--vers"}) {
        SCOPED_TRACE(option);
        const Outcome version = RunTvl2rtf({option});
        EXPECT_EQ(version.status, kExitSuccess);
        EXPECT_EQ(version.out, "tvl2rtf 1.00\n");
    }
    for (const std::string option : {"--help", "-h", "--he"}) {
        SCOPED_TRACE(option);
        const Outcome help = RunTvl2rtf({option});
        EXPECT_EQ(help.status, kExitSuccess);
        EXPECT_TRUE(help.out.starts_with(
            "Usage: tvl2rtf [-w N | --width N] [-j N | --jobs N] [-o DIR] [-u] [--escape] [FILE...]\n"))
            << help.out;
        EXPECT_NE(help.out.find("(a lone - still means standard input"), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");
    }
}

TEST_F(Command, ConvertsStandardInputToStandardOutput) {
    const Outcome outcome = RunTvl2rtf({"-"}, "x<P>abc</P>y\r\n<P>d<i>e</i>f</P>");
    EXPECT_EQ(outcome.status, kExitSuccess);
    EXPECT_EQ(outcome.out, RtfDocument("\\par cba\t\r\n\r\n\\par fed\t\r\n\r\n"));
    EXPECT_EQ(outcome.err, "");

    EXPECT_EQ(RunTvl2rtf({"-w", "20", "-"}, "<P>abcdefghijklmnopqrst</P>").out,
              RtfDocument("\\par \r\n\\par tsrqponmlkjihgfedcba\t\r\n\r\n"));
    // After "--" too, as cat reads it.
    EXPECT_EQ(RunTvl2rtf({"--", "-"}, "<P>ab</P>").out, RtfDocument("\\par ba\t\r\n\r\n"));
    // With no FILE at all, as a filter: sed and iconv read standard input so.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-w", "20"}, {"--"}}) {
        const Outcome filter = RunTvl2rtf(args, "<P>ab</P>");
        EXPECT_EQ(filter.status, kExitSuccess) << filter.err;
        EXPECT_EQ(filter.out, RtfDocument("\\par ba\t\r\n\r\n")) << ::testing::PrintToString(args);
    }
}

// Programs may run the command on two threads at once: each parses its own arguments.
TEST_F(Command, TwoRunsAtOnceEachTakeTheirOwnOptions) {
    const auto convert = [](const std::vector<std::string>& args, const std::string& expected) {
        for (int round = 0; round < 200; ++round) {
            const Outcome outcome = RunTvl2rtf(args, "<P>abcdefghijklmnopqrst</P>");
            if (outcome.out != expected) return outcome.err + outcome.out;
        }
        return std::string();
    };
    std::string narrow;
    std::thread other([&] {
        narrow = convert({"-j", "2", "--width=20", "-"},
                         RtfDocument("\\par \r\n\\par tsrqponmlkjihgfedcba\t\r\n\r\n"));
    });
    EXPECT_EQ(convert({"--escape", "-"}, RtfDocument("\\par tsrqponmlkjihgfedcba\t\r\n\r\n")), "");
    other.join();
    EXPECT_EQ(narrow, "");
}

// -o DIR writes each NAME.rtf into DIR, in every form of the option; documents whose outputs would
// share a name there are refused before any is written, and the others converted.
TEST_F(Command, AnOutputFolderTakesTheOutputs) {
    fs::create_directories(Path("one"));
    fs::create_directories(Path("two"));
    fs::create_directories(Path("out"));
    Write("one/a.tvl", "<P>ab</P>");
    Write("one/b.tvl", "<P>cd</P>");
    Write("two/a.tvl", "<P>ef</P>");
    for (const std::vector<std::string>& option : {std::vector<std::string>{"-o", Path("out")},
                                                   {"-o" + Path("out")},
                                                   {"--output-dir=" + Path("out")},
                                                   {"--output-dir", Path("out")},
                                                   {"--out", Path("out")}}) {
        SCOPED_TRACE(option[0]);
        std::vector<std::string> args = option;
        args.push_back(Path("one/b.tvl"));
        const Outcome outcome = RunTvl2rtf(args);
        EXPECT_EQ(outcome.status, kExitSuccess) << outcome.err;
        EXPECT_EQ(Read("out/b.tvl.rtf"), RtfDocument("\\par dc\t\r\n\r\n"));
        EXPECT_FALSE(fs::exists(Path("one/b.tvl.rtf")));
        fs::remove(Path("out/b.tvl.rtf"));
    }
    const Outcome outcome =
        RunTvl2rtf({"-o", Path("out"), Path("one/a.tvl"), Path("one/b.tvl"), Path("two/a.tvl")});
    EXPECT_EQ(outcome.status, kExitFileFailed);
    const std::string refused = ": cannot write " + NameOfPath(PathFromName(Path("out")) / "a.tvl.rtf") +
                                ": another document of the run has the same output\n";
    EXPECT_EQ(outcome.err,
              "tvl2rtf: " + Path("one/a.tvl") + refused + "tvl2rtf: " + Path("two/a.tvl") + refused);
    EXPECT_EQ(Read("out/b.tvl.rtf"), RtfDocument("\\par dc\t\r\n\r\n"));
    EXPECT_FALSE(fs::exists(Path("out/a.tvl.rtf")));
}

// -u converts only the documents newer than their output, or without one, and says nothing of
// those it leaves: a run cut short goes on where it stopped.
TEST_F(Command, UpdateConvertsOnlyDocumentsNewerThanTheirOutput) {
    Write("new.tvl", "<P>ab</P>");
    Write("old.tvl", "<P>ab</P>");
    Write("none.tvl", "<P>ab</P>");
    Write("new.tvl.rtf", "earlier");
    Write("old.tvl.rtf", "earlier");
    const auto now = fs::last_write_time(Path("new.tvl"));
    fs::last_write_time(Path("new.tvl.rtf"), now - std::chrono::seconds(10));
    fs::last_write_time(Path("old.tvl.rtf"), now + std::chrono::seconds(10));
    for (const std::string option : {"-u", "--update", "--up"}) {
        SCOPED_TRACE(option);
        const Outcome outcome = RunTvl2rtf({option, Path("new.tvl"), Path("old.tvl"), Path("none.tvl")});
        EXPECT_EQ(outcome.status, kExitSuccess);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(Read("new.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
        EXPECT_EQ(Read("old.tvl.rtf"), "earlier");
        EXPECT_EQ(Read("none.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
        fs::last_write_time(Path("new.tvl.rtf"), now - std::chrono::seconds(10));
        fs::remove(Path("none.tvl.rtf"));
    }
}

// A document whose paragraphs hold a backslash or a brace is converted with them as they are, and
// warned of once, naming --escape; with --escape, or with none of them, nothing is said.
TEST_F(Command, WarnsOnceOfParagraphsHoldingRtfControlCharacters) {
    const std::string warning =
        ": warning: paragraphs hold \\, { or }, which RTF readers take as RTF's own; --escape writes them as "
        "text\n";
    struct {
        std::string document;
        std::vector<std::string> options;
        bool warned;
    } const tests[] = {
        {"<P>a{b</P><P>c}d</P><P>e\\f</P>", {}, true},
        {"<P>a}b</P>", {}, true},
        {"<P>\\</P>", {"-w", "20"}, true},
        {"{\\rtf}<P>ab</P>{}", {}, false},  // outside paragraphs: never written
        {"<P>a<{b}>c</P>", {}, false},      // inside a tag: removed
        {"<P>a{b</P>", {"--escape"}, false},
        {"<P>ab</P>", {}, false},
    };
    for (const auto& test : tests) {
        SCOPED_TRACE(test.document);
        Write("a.tvl", test.document);
        std::vector<std::string> args = test.options;
        args.push_back(Path("a.tvl"));
        const Outcome outcome = RunTvl2rtf(args);
        EXPECT_EQ(outcome.status, kExitSuccess);
        EXPECT_EQ(outcome.err, test.warned ? "tvl2rtf: " + Path("a.tvl") + warning : "");
    }
    // Standard input is named as -.
    EXPECT_EQ(RunTvl2rtf({"-"}, "<P>{</P>").err, "tvl2rtf: -" + warning);
}

// Standard input and error tied to standard output, as std::cin and std::cerr are to std::cout;
// a document long enough for the next block to be read on another thread while one is written,
// and a failure told meanwhile: neither reading nor telling flushes the output (a flush from
// another thread would race with the writes, and once wrote a document twice), and the ties are
// back afterwards.
TEST_F(Command, ReadingStandardInputLeavesTheOutputToTheWriter) {
    class CountingFlushes : public std::stringbuf {
    public:
        int flushes = 0;

    protected:
        int sync() override {
            ++flushes;
            return 0;
        }
    };
    std::string document;
    while (document.size() < (5 << 20)) document += "<P>abc <b>def</b>\tghi</P>\r\n";
    std::istringstream in(document);
    CountingFlushes written;
    std::ostream out(&written);
    std::ostringstream err;
    in.tie(&out);
    err.tie(&out);
    EXPECT_EQ(RunCommand({"-j", "2", Path("missing.tvl"), "-"}, in, out, err), kExitFileFailed);
    EXPECT_TRUE(written.str() == ConvertDocument(document, {.width = 110}));  // no diff of megabytes
    EXPECT_EQ(written.flushes, 1);                                            // once, at the end
    EXPECT_THAT(err.str(), ::testing::StartsWith("tvl2rtf: " + Path("missing.tvl") + ": "));
    EXPECT_EQ(in.tie(), &out);
    EXPECT_EQ(err.tie(), &out);
}

TEST_F(Command, ConvertsEachFileBesideItAtTheWidthGiven) {
    Write("a.tvl", "<P>abcdefghijklmnopqrst</P>");
    Write("b.tvl", "<P>cd</P>");
    const Outcome outcome = RunTvl2rtf({"--width", "20", Path("a.tvl"), Path("b.tvl")});
    EXPECT_EQ(outcome.status, kExitSuccess);
    EXPECT_EQ(outcome.out + outcome.err, "");
    EXPECT_EQ(Read("a.tvl.rtf"), RtfDocument("\\par \r\n\\par tsrqponmlkjihgfedcba\t\r\n\r\n"));
    EXPECT_EQ(Read("b.tvl.rtf"), RtfDocument("\\par dc\t\r\n\r\n"));
}

TEST_F(Command, DoubleDashEndsTheOptions) {
    Write("-x.tvl", "<P>ab</P>");
    const fs::path previous = fs::current_path();
    fs::current_path(folder_);
    const Outcome outcome = RunTvl2rtf({"--", "-x.tvl"});
    fs::current_path(previous);
    EXPECT_EQ(outcome.status, kExitSuccess) << outcome.err;
    EXPECT_EQ(Read("-x.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
}

// Documents converted side by side are told of in argument order, and written, as with one job.
TEST_F(Command, JobsKeepMessagesInArgumentOrder) {
    constexpr int kDocuments = 24;
    const auto name = [](int i) { return std::string("d").append(std::to_string(i)).append(".tvl"); };
    const auto missing = [](int i) { return i % 3 == 1; };
    std::vector<std::string> files;
    std::string messages;
    for (int i = 0; i < kDocuments; ++i) {
        if (missing(i)) {
            messages += "tvl2rtf: " + Path(name(i)) + ": " + testing::kNoSuchFile + "\n";
        } else {
            Write(name(i),
                  "<P>" + std::string(static_cast<std::size_t>(i) * 1000, 'x') + " " + name(i) + "</P>");
        }
        files.push_back(Path(name(i)));
        if (i == kDocuments / 2) files.push_back("-");
    }
    const auto run = [&](const std::string& jobs) {
        std::vector<std::string> args{"-w", "20", "-j", jobs};
        args.insert(args.end(), files.begin(), files.end());
        const Outcome outcome = RunTvl2rtf(args, "<P>standard input</P>");
        std::vector<std::string> outputs;
        for (int i = 0; i < kDocuments; ++i) {
            if (!missing(i)) outputs.push_back(Read(name(i) + ".rtf"));
        }
        return std::pair(outcome, outputs);
    };
    const auto [oneJob, oneJobOutputs] = run("1");
    const auto [fourJobs, fourJobsOutputs] = run("4");
    EXPECT_EQ(fourJobs.status, kExitFileFailed);
    EXPECT_EQ(fourJobs.err, messages);
    EXPECT_EQ(fourJobs.out, RtfDocument("\\par tupni dradnats\t\r\n\r\n"));
    EXPECT_EQ(fourJobs.err, oneJob.err);
    EXPECT_EQ(fourJobs.out, oneJob.out);
    EXPECT_EQ(fourJobsOutputs, oneJobOutputs);
}

TEST_F(Command, TellsEachFailingFileAndConvertsTheOthers) {
    Write("a.tvl", "<P>ab</P>");
    const std::string missing = Path("missing.tvl");
    // An empty name is no file, as cat says, not the current folder.
    const Outcome outcome = RunTvl2rtf({missing, "", Path("a.tvl")});
    EXPECT_EQ(outcome.status, kExitFileFailed);
    EXPECT_EQ(outcome.err, "tvl2rtf: " + missing + ": " + testing::kNoSuchFile +
                               "\ntvl2rtf: '': " + testing::kNoSuchFile + "\n");
    EXPECT_EQ(Read("a.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
}

// An output that is one of the run's inputs is refused before anything is written, the input
// untouched and the other documents converted, with the same messages whatever the jobs.
TEST_F(Command, AnOutputThatIsAnInputIsRefusedWithEveryJobs) {
    const std::string sameFile = ": it is the same file as an input\n";
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::vector<std::string> files;
        std::string messages;
    };
    const Case cases[] = {
        {"an output hard-linked to another input",
         [&] { fs::create_hard_link(folder_ / "a.tvl", folder_ / "b.tvl.rtf"); },
         {"a.tvl", "b.tvl"},
         "tvl2rtf: " + Path("b.tvl") + ": cannot write b.tvl.rtf" + sameFile},
        {"an output named as another input, not there yet",
         [] {},
         {"a.tvl", "a.tvl.rtf"},
         "tvl2rtf: " + Path("a.tvl") + ": cannot write a.tvl.rtf" + sameFile +
             "tvl2rtf: " + Path("a.tvl.rtf") + ": " + testing::kNoSuchFile + "\n"},
        {"a document given twice", [] {}, {"a.tvl", "a.tvl"}, ""},
    };
    for (const Case& c : cases) {
        for (const std::string jobs : {"1", "2", "4", "8"}) {
            SCOPED_TRACE(c.name + ", -j " + jobs);
            for (const auto& entry : fs::directory_iterator(folder_)) fs::remove(entry.path());
            Write("a.tvl", "<P>ab</P>");
            Write("b.tvl", "<P>cd</P>");
            c.arrange();
            std::vector<std::string> args{"-j", jobs};
            for (const std::string& file : c.files) args.push_back(Path(file));
            const Outcome outcome = RunTvl2rtf(args);
            EXPECT_EQ(outcome.err, c.messages);
            EXPECT_EQ(outcome.status, c.messages.empty() ? kExitSuccess : kExitFileFailed);
            EXPECT_EQ(Read("a.tvl"), "<P>ab</P>");
            EXPECT_EQ(Read("a.tvl.rtf"), c.files[1] == "a.tvl.rtf" ? "" : RtfDocument("\\par ba\t\r\n\r\n"));
        }
    }
}

#ifndef _WIN32  // Windows names hold no control characters; the rest runs a POSIX shell
// A name is shown on one line, quoted as a shell would need it, and bytes that are no character
// in the locale escaped; the file is opened by its exact name.
TEST_F(Command, QuotesNamesInMessages) {
    struct Case {
        const char* locale;
        std::string name, shown;
    };
    const Case cases[] = {
        {"C", "a\nb.tvl", "'a'$'\\n''b.tvl'"},
        {"C", "\x1b[31mred.tvl", "$'\\033''[31mred.tvl'"},
        {"C", "it's here.tvl", "'it'\\''s here.tvl'"},
        {"C", "caf\xc3\xa9.tvl", "'caf'$'\\303\\251''.tvl'"},  // no 8-bit byte is a character here
        {"C",
         "\x9b"
         "31mX.tvl",
         "$'\\233''31mX.tvl'"},  // a CSI on an 8-bit terminal
        {"C",
         "\xc2\x9b"
         "2J.tvl",
         "$'\\302\\233''2J.tvl'"},  // a C1 control code in UTF-8
        {"C.UTF-8", "caf\xc3\xa9.tvl", "caf\xc3\xa9.tvl"},
        {"C.UTF-8",
         "\x9b"
         "31mX.tvl",
         "$'\\233''31mX.tvl'"},  // no character in UTF-8: a CSI elsewhere
        {"C.UTF-8", "caf\xe9.tvl", "'caf'$'\\351''.tvl'"},
        {"C.UTF-8",
         "\xc2\x9b"
         "2J.tvl",
         "$'\\302\\233''2J.tvl'"},
    };
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale + std::string(" ") + c.shown);
        if (std::setlocale(LC_CTYPE, c.locale) == nullptr) {
            ADD_FAILURE() << "no locale " << c.locale;
            continue;
        }
        fs::create_directory(folder_ / c.name);  // the name is used as it is: a folder fails
        const fs::path current = fs::current_path();
        fs::current_path(folder_);
        const Outcome outcome = RunTvl2rtf({c.name});
        fs::current_path(current);
        EXPECT_EQ(outcome.status, kExitFileFailed);
        EXPECT_EQ(outcome.err, "tvl2rtf: " + c.shown + ": " + std::strerror(EISDIR) + "\n");
    }
    std::setlocale(LC_CTYPE, previous.c_str());
}

// The output's name in a message is quoted as the document's is: two names that differ are told
// apart, and none can be pasted into a shell to run what it holds.
TEST_F(Command, QuotesOutputNamesInMessages) {
    struct Case {
        std::string name, shown;
    };
    const Case cases[] = {
        {"n\nl.tvl", "'n'$'\\n''l.tvl"},
        {"n\\nl.tvl", "'n\\nl.tvl"},
        {"$(touch x) `id`.tvl", "'$(touch x) `id`.tvl"},
    };
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Write(c.name, "<P>ab</P>");
        fs::create_directory(folder_ / (c.name + ".rtf"));  // an output that cannot be written
        const fs::path current = fs::current_path();
        fs::current_path(folder_);
        const Outcome outcome = RunTvl2rtf({c.name});
        fs::current_path(current);
        EXPECT_EQ(outcome.err, "tvl2rtf: " + c.shown + "': cannot write " + c.shown +
                                   ".rtf': " + std::strerror(EISDIR) + "\n");
    }
    std::setlocale(LC_CTYPE, previous.c_str());
}

// The built program: its exit status and its standard streams as a shell sees them.
TEST_F(Command, ProgramExitStatusAndStreams) {
    Write("a.tvl", "<P>ab</P>");
    const std::string program = TVL2RTF_PATH;
    const auto quoted = [this](const std::string& name) {
        return std::string("'").append(Path(name)).append("'");
    };
    struct Case {
        std::string arguments;
        int status;
    };
    const Case cases[] = {
        {"--version", 0},
        {quoted("a.tvl"), 0},
        {quoted("missing.tvl") + " 2>/dev/null", 1},
        {"-w 10 " + quoted("a.tvl") + " 2>/dev/null", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const int result = std::system((program + " " + c.arguments + " >/dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(result));
        EXPECT_EQ(WEXITSTATUS(result), c.status);
    }
    const std::string command = "printf '<P>ab</P>' | " + program + " - > " + quoted("out.rtf");
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(Read("out.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
}

// Standard streams that fail, and memory that runs out, are told with the system's reason.
TEST_F(Command, ProgramTellsFailingStandardStreams) {
    const std::string program = TVL2RTF_PATH;
    struct Case {
        std::string arguments, message;
        std::string limit = {};  // what the command line holds before the program
    };
    const std::string full = std::string("cannot write standard output: ") + std::strerror(ENOSPC);
    const Case cases[] = {
        {"- < /", std::string("tvl2rtf: -: cannot read standard input: ") + std::strerror(EISDIR)},
        {"- < /dev/null > /dev/full", "tvl2rtf: -: " + full},
        {"--help > /dev/full", "tvl2rtf: " + full},
        {"--version > /dev/full", "tvl2rtf: " + full},
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // the sanitizers need more address space
        // A paragraph that never ends: an endless document with none streams on like cat.
        {"- > /dev/null", "tvl2rtf: -: out of memory",
         "ulimit -v 300000; { printf '<P>'; cat /dev/zero; } | "},
        // Too little even for the streams' buffers.
        {"--version", "tvl2rtf: out of memory", "ulimit -v 6000; "},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const int result =
            std::system((c.limit + program + " " + c.arguments + " 2> '" + Path("err") + "'").c_str());
        ASSERT_TRUE(WIFEXITED(result));
        EXPECT_EQ(WEXITSTATUS(result), kExitFileFailed);
        EXPECT_EQ(Read("err"), c.message + "\n");
    }
}

// The program under the limits and faults of a hostile machine: each document fails alone with
// the system's reason, earlier outputs stay whole, and the rest of the run goes on.
TEST_F(Command, ProgramCopesWithLimitsAndClosedStreams) {
    constexpr int kDocuments = 40;
    std::string document;
    for (int i = 0; i < 2000; ++i) document += "<P>abcdefghij klmnopqrstuvwxyz abcdefghij</P>\r\n";
    const std::string expected = ConvertDocument(document, {.width = 110});
    // Built by appending: GCC 12 warns wrongly about "d" + std::to_string(i).
    const auto name = [](int i, const char* end) {
        return std::string("d").append(std::to_string(i)).append(end);
    };
    std::string files;
    for (int i = 0; i < kDocuments; ++i) {
        Write(name(i, ".tvl"), document);
        files += " '" + Path(name(i, ".tvl")) + "'";
    }
    struct Case {
        std::string name, command;
        bool memoryLimit;    // outputs may fail for lack of memory, told as such
        std::string reason;  // of every document, when all fail
        bool messagesShown = true;
    };
    const std::string program = TVL2RTF_PATH;
    const Case cases[] = {
        {"closed standard streams", program + " '" + Path("missing.tvl") + "'" + files + " <&- >&- 2>&-",
         false, "", false},
        {"few descriptors", "ulimit -n 16; " + program + " -j 8" + files, false, ""},
        {"a file size limit", "ulimit -f 20; " + program + " -j 8" + files, false, std::strerror(EFBIG)},
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // the sanitizers need more address space
        {"little memory", "ulimit -v 40000; " + program + " -j 8" + files, true, ""},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < kDocuments; ++i) Write(name(i, ".tvl.rtf"), "earlier");
        const int result = std::system(("(" + c.command + ") 2> '" + Path("err") + "'").c_str());
        ASSERT_TRUE(WIFEXITED(result)) << "ended by a signal";
        std::istringstream messages(Read("err"));
        int failed = 0;
        for (std::string line; std::getline(messages, line); ++failed) {
            if (c.memoryLimit) {
                EXPECT_THAT(line, ::testing::EndsWith(": out of memory"));
            } else {
                EXPECT_THAT(line, ::testing::EndsWith(c.reason)) << line;
            }
        }
        if (c.messagesShown) {
            EXPECT_EQ(WEXITSTATUS(result), failed == 0 ? kExitSuccess : kExitFileFailed);
        } else {
            EXPECT_EQ(WEXITSTATUS(result), kExitFileFailed);  // for the missing file, told to no one
        }
        const int expectedFailures = c.reason.empty() ? 0 : kDocuments;
        if (!c.memoryLimit) {
            EXPECT_EQ(failed, expectedFailures);
        }
        for (int i = 0; i < kDocuments; ++i) {
            const std::string output = Read(name(i, ".tvl.rtf"));
            EXPECT_TRUE(output == expected || (failed > 0 && output == "earlier")) << i;
        }
        fs::remove(Path("err"));
        EXPECT_EQ(std::ranges::count_if(fs::directory_iterator(folder_),
                                        [](const auto& entry) { return entry.path().extension() == ".tmp"; }),
                  0);
    }
}
#endif

}  // namespace
}  // namespace tarvel
