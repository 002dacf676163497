// Tests the window's run over its file list: which entries it converts, its progress and its stop.
#include "ui/logic/file_list.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "rtf_expectations.h"
#include "temporary_folder.h"

namespace tarvel {
namespace {

using testing::RtfDocument;
using FileList = testing::TemporaryFolderTest;

// Three entries are selected, d.tvl among them though no such file exists, while c.tvl is listed
// but not selected: the total told is the three selected, and d.tvl is the one failure.
TEST_F(FileList, ConvertsEachSelectedEntryAndTellsEachEnd) {
    Write("a.tvl", "<P>ab</P>");
    Write("b.tvl", "<P>cd</P>\r\n<P>ef</P>");
    Write("c.tvl", "<P>gh</P>");
    std::vector<std::size_t> told;
    const auto failures =
        ConvertSelectedFiles(folder_, {{"a.tvl", true}, {"b.tvl", true}, {"c.tvl", false}, {"d.tvl", true}},
                             110, [&](std::size_t done, std::size_t total) {
                                 EXPECT_EQ(total, 3u);
                                 told.push_back(done);
                             });
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures.at(0).name, "d.tvl");
    // Progress is told as each selected entry ends, the failed d.tvl included, so done runs 1, 2,
    // 3.
    EXPECT_EQ(told, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(Read("a.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
    EXPECT_EQ(Read("b.tvl.rtf"), RtfDocument("\\par dc\t\r\n\r\n\\par fe\t\r\n\r\n"));
    // The unselected c.tvl gets no output, and the missing d.tvl leaves none.
    EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "a.tvl.rtf", "b.tvl", "b.tvl.rtf", "c.tvl"}));
}

TEST_F(FileList, NoSelectionWritesNothing) {
    Write("a.tvl", "<P>ab</P>");
    // Unselected entries and an empty list both give no failures and write no output.
    EXPECT_TRUE(ConvertSelectedFiles(folder_, {{"a.tvl", false}}, 110).empty());
    EXPECT_TRUE(ConvertSelectedFiles(folder_, {}, 110).empty());
    EXPECT_EQ(Names(), std::set<std::string>{"a.tvl"});
}

TEST_F(FileList, StopsAtAnEntryWithAnEmptyName) {
    Write("a.tvl", "<P>ab</P>");
    Write("b.tvl", "<P>cd</P>");
    // The entry with an empty name ends the run without a failure, so b.tvl, selected after it, is
    // not converted.
    EXPECT_TRUE(ConvertSelectedFiles(folder_, {{"a.tvl", true}, {"", true}, {"b.tvl", true}}, 110).empty());
    EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "a.tvl.rtf", "b.tvl"}));
}

TEST_F(FileList, AStopRequestedBeforehandConvertsNothing) {
    Write("a.tvl", "<P>ab</P>");
    std::stop_source stop;
    stop.request_stop();
    // The empty braces leave out the progress callback; a token already stopped ends the run
    // before its first entry.
    EXPECT_TRUE(ConvertSelectedFiles(folder_, {{"a.tvl", true}}, 110, {}, stop.get_token()).empty());
    EXPECT_EQ(Names(), std::set<std::string>{"a.tvl"});
}

}  // namespace
}  // namespace tarvel
