// Tests the tvl2rtf command: options, conversions, messages and exit status.
#include "cli/command.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstring>
#include <filesystem>
#include <fstream>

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
        {{"-w", "19", file}, "width '19' is not a whole number from 20 to 150"},
        {{"-w", "151", file}, "width '151' is not a whole number from 20 to 150"},
        {{"--width", "abc", file}, "width 'abc' is not a whole number from 20 to 150"},
        {{"--width=20x", file}, "width '20x' is not a whole number from 20 to 150"},
        {{"-w", "+30", file}, "width '+30' is not a whole number from 20 to 150"},
        {{"-w", "", file}, "width '' is not a whole number from 20 to 150"},
        {{file, "-w"}, "option -w needs a width"},
        {{"-x", file}, "unknown option '-x'"},
        {{}, "no FILE given"},
        {{"-w", "30"}, "no FILE given"},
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

TEST_F(Command, PrintsHelpAndVersion) {
    const Outcome version = RunTvl2rtf({"--version"});
    EXPECT_EQ(version.status, kExitSuccess);
    EXPECT_EQ(version.out, "tvl2rtf 1.00\n");
    const Outcome help = RunTvl2rtf({"--help"});
    EXPECT_EQ(help.status, kExitSuccess);
    EXPECT_TRUE(help.out.starts_with("Usage: tvl2rtf [-w N | --width N] FILE...\n")) << help.out;
    EXPECT_EQ(help.err, "");
}

TEST_F(Command, ConvertsStandardInputToStandardOutput) {
    const Outcome outcome = RunTvl2rtf({"-"}, "x<P>abc</P>y\r\n<P>d<i>e</i>f</P>");
    EXPECT_EQ(outcome.status, kExitSuccess);
    EXPECT_EQ(outcome.out, RtfDocument("\\par cba\t\r\n\r\n\\par fed\t\r\n\r\n"));
    EXPECT_EQ(outcome.err, "");

    EXPECT_EQ(RunTvl2rtf({"-w", "20", "-"}, "<P>abcdefghijklmnopqrst</P>").out,
              RtfDocument("\\par \r\n\\par tsrqponmlkjihgfedcba\t\r\n\r\n"));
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

TEST_F(Command, TellsEachFailingFileAndConvertsTheOthers) {
    Write("a.tvl", "<P>ab</P>");
    const std::string missing = Path("missing.tvl");
    const Outcome outcome = RunTvl2rtf({missing, Path("a.tvl")});
    EXPECT_EQ(outcome.status, kExitFileFailed);
    EXPECT_EQ(outcome.err, "tvl2rtf: " + missing + ": " + testing::kNoSuchFile + "\n");
    EXPECT_EQ(Read("a.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
}

#ifndef _WIN32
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

// Standard streams that fail are told with the system's reason.
TEST_F(Command, ProgramTellsFailingStandardStreams) {
    const std::string program = TVL2RTF_PATH;
    struct Case {
        std::string redirections, message;
    };
    const Case cases[] = {
        {"< /", std::string("tvl2rtf: -: cannot read standard input: ") + std::strerror(EISDIR)},
        {"< /dev/null > /dev/full",
         std::string("tvl2rtf: -: cannot write standard output: ") + std::strerror(ENOSPC)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redirections);
        const int result =
            std::system((program + " - " + c.redirections + " 2> '" + Path("err") + "'").c_str());
        ASSERT_TRUE(WIFEXITED(result));
        EXPECT_EQ(WEXITSTATUS(result), kExitFileFailed);
        EXPECT_EQ(Read("err"), c.message + "\n");
    }
}
#endif

}  // namespace
}  // namespace tarvel
