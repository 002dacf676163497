// Tests the conversion run over files in a temporary folder.
#include "conversion/conversion_run.h"

#include <gtest/gtest.h>

#include "ui/logic/file_list.h"
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "rtf_expectations.h"
#include "system_reasons.h"
#include "temporary_folder.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using testing::RtfDocument;

using ConversionRun = testing::TemporaryFolderTest;

TEST_F(ConversionRun, ConvertsEachSelectedDocumentIntoItsOwnOutput) {
    Write("a.tvl", "<P>ab</P>");
    Write("b.tvl", "<P>cd</P>\r\n<P>ef</P>");
    Write("c.tvl", "<P>gh</P>");
    const auto failures =
        ConvertSelectedFiles(folder_, {{"a.tvl", true}, {"b.tvl", true}, {"c.tvl", false}}, 110);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(Read("a.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
    EXPECT_EQ(Read("b.tvl.rtf"), RtfDocument("\\par dc\t\r\n\r\n\\par fe\t\r\n\r\n"));
    EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "a.tvl.rtf", "b.tvl", "b.tvl.rtf", "c.tvl"}));
    EXPECT_EQ(Read("a.tvl"), "<P>ab</P>");  // the input is never modified
}

TEST_F(ConversionRun, NoSelectionWritesNothing) {
    Write("a.tvl", "<P>ab</P>");
    EXPECT_TRUE(ConvertSelectedFiles(folder_, {{"a.tvl", false}}, 110).empty());
    EXPECT_TRUE(ConvertSelectedFiles(folder_, {}, 110).empty());
    EXPECT_EQ(Names(), std::set<std::string>{"a.tvl"});
}

TEST_F(ConversionRun, StopsAtAnEntryWithAnEmptyName) {
    Write("a.tvl", "<P>ab</P>");
    Write("b.tvl", "<P>cd</P>");
    EXPECT_TRUE(ConvertSelectedFiles(folder_, {{"a.tvl", true}, {"", true}, {"b.tvl", true}}, 110).empty());
    EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "a.tvl.rtf", "b.tvl"}));
}

TEST_F(ConversionRun, ReplacesAnEarlierOutput) {
    Write("a.tvl", "<P>ab</P>");
    Write("a.tvl.rtf", std::string(100000, 'o'));
    EXPECT_TRUE(ConvertSelectedFiles(folder_, {{"a.tvl", true}}, 110).empty());
    EXPECT_EQ(Read("a.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
}

TEST_F(ConversionRun, TellsFailingEntriesAndConvertsTheOthers) {
    Write("a.tvl", "<P>ab</P>");
    Write("c.tvl", "<P>cd</P>");
    fs::create_directory(folder_ / "folder.tvl");
    const auto failures = ConvertSelectedFiles(
        folder_, {{"a.tvl", true}, {"missing.tvl", true}, {"folder.tvl", true}, {"c.tvl", true}}, 110);
    const std::vector<ConversionFailure> expected = {
        {"missing.tvl", testing::kNoSuchFile},
        {"folder.tvl", testing::kIsADirectory},
    };
    EXPECT_EQ(failures, expected);
    EXPECT_EQ(Read("a.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
    EXPECT_EQ(Read("c.tvl.rtf"), RtfDocument("\\par dc\t\r\n\r\n"));
    EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "a.tvl.rtf", "c.tvl", "c.tvl.rtf", "folder.tvl"}));
}

// The longest names the file system takes: the temporary file's name must not be longer.
TEST_F(ConversionRun, ConvertsADocumentWhoseOutputNameIsAsLongAsNamesGo) {
    const std::string name = std::string(247, 'a') + ".tvl";  // 255 with ".rtf" added
    Write(name, "<P>ab</P>");
    EXPECT_TRUE(ConvertSelectedFiles(folder_, {{name, true}}, 110).empty());
    EXPECT_EQ(Read(name + ".rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
}

#ifndef _WIN32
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
    const auto failures = ConvertSelectedFiles(folder_, {{"a.tvl", true}}, 110);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    const std::vector<ConversionFailure> expected = {
        {"a.tvl", std::string("cannot write a.tvl.rtf: ") + std::strerror(EFBIG)}};
    EXPECT_EQ(failures, expected);
    EXPECT_EQ(Read("a.tvl.rtf"), "earlier output");
    EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "a.tvl.rtf"}));
}
#endif

}  // namespace
}  // namespace tarvel
