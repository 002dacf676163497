// Tests the conversion and the tvl2rtf command on bad input: a huge line, odd file names, and
// files that are not what the file list said. Odd contents are among the document cases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/command.h"
#include "conversion/conversion_run.h"
#include "rtf_expectations.h"
#include "run_tvl2rtf.h"
#include "system_reasons.h"
#include "temporary_folder.h"
#include "ui/logic/file_list.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::RtfDocument;

using BadInput = testing::TemporaryFolderTest;

// One line of 50 MB without a line end: a single paragraph of "abcdefghi " repeated.
TEST_F(BadInput, FiftyMegabyteLine) {
    const std::size_t units = 5 << 20;
    std::string content;
    content.reserve(units * 10);
    for (std::size_t i = 0; i < units; ++i) content += "abcdefghi ";
    Write("big.tvl", "<P>" + content + "</P>");
    ASSERT_EQ(ConvertFile(folder_ / "big.tvl", {.width = 110}).failure, std::nullopt);

    // Reversed with its tab: " ihgfedcba" repeated, then a tab, 10 * units + 1 characters, so
    // (10 * units + 1) / 110 passes. The first pass cuts after the last space within 110
    // characters, at 101: the rest moves behind a break. The 101-character head, shorter than
    // the width, moves whole behind a second break, and every later pass adds an empty break.
    const std::size_t passes = (10 * units + 1) / 110;
    std::string expected = "\\par \r\n\\par ihgfedcba";
    expected.reserve(units * 10 + passes * 7 + 64);
    for (std::size_t i = 11; i < units; ++i) expected += " ihgfedcba";
    expected += "\t\r\n\\par ";
    for (int i = 0; i < 10; ++i) expected += " ihgfedcba";
    expected += " ";
    for (std::size_t i = 2; i < passes; ++i) expected += "\r\n\\par ";
    expected = RtfDocument(expected + "\r\n\r\n");

    const std::string rtf = Read("big.tvl.rtf");
    ASSERT_EQ(rtf.size(), expected.size());
    EXPECT_TRUE(rtf == expected) << "first difference at byte "
                                 << std::mismatch(rtf.begin(), rtf.end(), expected.begin()).first -
                                        rtf.begin();
}

// Names with spaces, letters beyond ASCII (in UTF-8 and as single 8-bit bytes), a backslash or
// a leading dash name files like any other, for the run and for the command.
TEST_F(BadInput, UnusualNamesAreConverted) {
    const std::string names[] = {
        "my story.tvl", " leading space.tvl", "\u05e9\u05dc\u05d5\u05dd.tvl", "-x.tvl",
#ifndef _WIN32  // names that Windows spells otherwise: 8-bit bytes, a backslash
        "caf\xE9.tvl",  "back\\slash.tvl",
#endif
    };
    const std::string expected = RtfDocument("\\par ba\t\r\n\r\n");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Write(name, "<P>ab</P>");
        EXPECT_THAT(ConvertSelectedFiles(folder_, {{name, true}}, 110), ::testing::IsEmpty());
        EXPECT_EQ(Read(name + ".rtf"), expected);

        fs::remove(folder_ / PathFromName(name + ".rtf"));
        const auto [status, out, err] = testing::RunTvl2rtf({"--", Path(name)});
        EXPECT_EQ(status, kExitSuccess) << err;
        EXPECT_EQ(Read(name + ".rtf"), expected);
    }
}

#ifndef _WIN32
// A folder, a link to a folder and a dangling link each fail with the system's reason, in the
// run and in the command, and write nothing; the good entry after them is converted.
TEST_F(BadInput, EntriesThatAreNoReadableFile) {
    fs::create_directory(folder_ / "folder.tvl");
    fs::create_directory_symlink("folder.tvl", folder_ / "link-to-folder.tvl");
    fs::create_symlink("nowhere.tvl", folder_ / "dangling.tvl");
    Write("good.tvl", "<P>ab</P>");
    struct Case {
        std::string name;
        int error;
    };
    const Case cases[] = {{"folder.tvl", EISDIR}, {"link-to-folder.tvl", EISDIR}, {"dangling.tvl", ENOENT}};

    std::vector<FileEntry> entries;
    for (const Case& c : cases) entries.push_back({c.name, true});
    entries.push_back({"good.tvl", true});
    const auto failures = ConvertSelectedFiles(folder_, entries, 110);
    ASSERT_EQ(failures.size(), std::size(cases));
    for (std::size_t i = 0; i < failures.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(failures[i].name, cases[i].name);
        EXPECT_THAT(failures[i].reason, HasSubstr(std::strerror(cases[i].error)));

        const std::string path = folder_ / cases[i].name;
        const auto [status, out, err] = testing::RunTvl2rtf({path});
        EXPECT_EQ(status, kExitFileFailed);
        EXPECT_THAT(err, ::testing::StartsWith("tvl2rtf: " + path + ": "));
        EXPECT_THAT(err, HasSubstr(std::strerror(cases[i].error)));
    }
    EXPECT_EQ(Read("good.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
    EXPECT_EQ(Names(), (std::set<std::string>{"folder.tvl", "link-to-folder.tvl", "dangling.tvl", "good.tvl",
                                              "good.tvl.rtf"}));
    EXPECT_TRUE(fs::is_empty(folder_ / "folder.tvl"));
}
#endif

// A file listed, then removed before the run reaches it, fails with the system's reason; its
// earlier output stays as it was and the entries around it are converted.
TEST_F(BadInput, FileVanishedBetweenListingAndConverting) {
    Write("a.tvl", "<P>ab</P>");
    Write("b.tvl", "<P>cd</P>");
    Write("c.tvl", "<P>ef</P>");
    Write("b.tvl.rtf", "earlier output");
    std::vector<FileEntry> entries;
    for (const auto& entry : fs::directory_iterator(folder_)) {
        if (entry.path().extension() == ".tvl")
            entries.push_back({NameOfPath(entry.path().filename()), true});
    }
    std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.name < y.name; });
    fs::remove(folder_ / "b.tvl");

    const auto failures = ConvertSelectedFiles(folder_, entries, 110);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].name, "b.tvl");
    EXPECT_THAT(failures[0].reason, HasSubstr(testing::kNoSuchFile));
    EXPECT_EQ(Read("a.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
    EXPECT_EQ(Read("b.tvl.rtf"), "earlier output");
    EXPECT_EQ(Read("c.tvl.rtf"), RtfDocument("\\par fe\t\r\n\r\n"));
    EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "a.tvl.rtf", "b.tvl.rtf", "c.tvl", "c.tvl.rtf"}));
}

// An output name taken by a folder: the document fails with the system's reason, the folder
// and what it holds stay, no temporary file is left, and the next entry is converted.
TEST_F(BadInput, OutputNameTakenByAFolder) {
    Write("a.tvl", "<P>ab</P>");
    Write("b.tvl", "<P>cd</P>");
    fs::create_directory(folder_ / "a.tvl.rtf");
    Write("a.tvl.rtf/kept.txt", "kept");

    const auto failures = ConvertSelectedFiles(folder_, {{"a.tvl", true}, {"b.tvl", true}}, 110);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].name, "a.tvl");
    EXPECT_THAT(failures[0].reason, HasSubstr(testing::kIsADirectory));

    const std::string path = Path("a.tvl");
    const auto [status, out, err] = testing::RunTvl2rtf({path});
    EXPECT_EQ(status, kExitFileFailed);
    EXPECT_THAT(err, ::testing::StartsWith("tvl2rtf: " + path + ": "));
    EXPECT_THAT(err, HasSubstr(testing::kIsADirectory));

    EXPECT_EQ(Read("a.tvl.rtf/kept.txt"), "kept");
    EXPECT_EQ(Read("b.tvl.rtf"), RtfDocument("\\par dc\t\r\n\r\n"));
    EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "a.tvl.rtf", "b.tvl", "b.tvl.rtf"}));
}

// An entry whose output is another selected entry (a hard link to it) fails before anything is
// written; that entry is converted, untouched.
TEST_F(BadInput, OutputThatIsAnotherSelectedEntry) {
    Write("a.tvl", "<P>ab</P>");
    Write("b.tvl", "<P>cd</P>");
    fs::create_hard_link(folder_ / "a.tvl", folder_ / "b.tvl.rtf");
    const std::vector<ConversionFailure> expected = {
        {"b.tvl", "cannot write b.tvl.rtf: it is the same file as an input"}};
    EXPECT_EQ(ConvertSelectedFiles(folder_, {{"b.tvl", true}, {"a.tvl", true}}, 110), expected);
    EXPECT_EQ(Read("a.tvl"), "<P>ab</P>");
    EXPECT_EQ(Read("a.tvl.rtf"), RtfDocument("\\par ba\t\r\n\r\n"));
}

}  // namespace
}  // namespace tarvel
