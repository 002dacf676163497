// Tests the conversion and the tvl2rtf command on bad input: stray bytes, odd line ends and
// markers, a huge line, odd file names, and files that are not what the file list said.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "conversion/conversion_run.h"
#include "conversion/document.h"
#include "rtf_expectations.h"
#include "run_tvl2rtf.h"
#include "system_reasons.h"
#include "temporary_folder.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ::testing::HasSubstr;
using testing::RtfDocument;

// Returns the bytes from first to last, in that order.
std::string ByteRange(int first, int last) {
    std::string bytes;
    for (int byte = first; byte <= last; ++byte) bytes += static_cast<char>(byte);
    return bytes;
}

// Returns text count times over.
std::string Repeat(std::string_view text, std::size_t count) {
    std::string repeated;
    for (std::size_t i = 0; i < count; ++i) repeated += text;
    return repeated;
}

using BadInput = testing::TemporaryFolderTest;

// Every content gives the same bytes from memory, from a file and through the command's
// standard input.
TEST_F(BadInput, ContentsConvertByTheRules) {
    struct Case {
        std::string name, input;
        int width;
        std::string records;
    };
    const std::string high = ByteRange(0x80, 0xFF);
    const Case cases[] = {
        // Bytes that other readers treat specially pass like any other.
        {"NUL bytes", "\0<P>a\0b</P>\0"s, 110, "\\par b\0a\t\r\n\r\n"s},
        {"0x1A, the old end-of-file mark",
         "<P>a\x1A"
         "b</P>\x1A<P>c</P>",
         110,
         "\\par b\x1A"
         "a\t\r\n\r\n\\par c\t\r\n\r\n"},
        {"bytes 0x80 to 0xFF", "<P>" + high + "</P>", 150,
         "\\par " + std::string(high.rbegin(), high.rend()) + "\t\r\n\r\n"},

        // A CR or a CR LF pair ends a line; an LF alone is an ordinary character.
        {"two CRs make an empty line", "<P>a\r\rb</P>", 110, "\\par b\n\r\n\ra\t\r\n\r\n"},
        {"an LF then a lone CR", "<P>a\n\rb</P>", 110, "\\par b\n\r\na\t\r\n\r\n"},
        {"LF-only line ends", "<P>ab\ncd</P>\n<P>ef</P>\n", 110, "\\par dc\nba\t\r\n\r\n\\par fe\t\r\n\r\n"},
        {"an LF inside a marker spoils it", "<P\n>ab</P>", 110, ""},
        {"a CR ending an unclosed paragraph", "<P>ab\r", 110, "\\par \n\rba\t\r\n\r\n"},
        // Reversed with its tab, 65536 characters without a space: 436 passes at width 150, the
        // first moving everything behind a break, the others adding empty breaks.
        {"a CR LF pair across the 64 KB read blocks", "<P>" + std::string(65532, 'a') + "\r\nb</P>", 150,
         "\\par \r\n\\par b\n\r" + std::string(65532, 'a') + "\t" + Repeat("\r\n\\par ", 435) + "\r\n\r\n"},

        // Markers: an opening marker with no closing one takes the rest of the buffer.
        {"nothing but markers", "<P></P><P></P></P><P>", 110,
         "\\par \r\n\r\n\\par \r\n\r\n\\par \n\r\t\r\n\r\n"},
        {"closing markers only", "</P></P>\r\n</P>", 110, ""},
        {"opening markers nested", "<P><P><P>ab</P></P>", 110, "\\par ba\t\r\n\r\n"},
        {"an unclosed paragraph holding an opening marker", "<P>a<P>b", 110, "\\par \n\rba\t\r\n\r\n"},
        {"a closing marker cut short", "<P>a</P", 110, "\\par \n\rP/<a\t\r\n\r\n"},

        // Tags: reversed, a tag runs from a ">" to the next "<".
        {"a tag nested in a tag", "<P>a<b<c>d>e</P>", 110, "\\par eb<a\t\r\n\r\n"},
        {"a > with no < after it ends the removal", "<P>a>b<i>c</P>", 110, "\\par cb>a\t\r\n\r\n"},
        {"nothing but >", "<P>>></P>", 110, "\\par >>\t\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = RtfDocument(c.records);
        EXPECT_EQ(ConvertDocument(c.input, c.width), expected);

        Write("a.tvl", c.input);
        EXPECT_EQ(ConvertFile(folder_ / "a.tvl", c.width), std::nullopt);
        EXPECT_EQ(Read("a.tvl.rtf"), expected);

        const auto [status, out, err] = testing::RunTvl2rtf({"-w", std::to_string(c.width), "-"}, c.input);
        EXPECT_EQ(status, kExitSuccess) << err;
        EXPECT_EQ(out, expected);
    }
}

// One line of 50 MB without a line end: a single paragraph of "abcdefghi " repeated.
TEST_F(BadInput, FiftyMegabyteLine) {
    const std::size_t units = 5 << 20;
    std::string content;
    content.reserve(units * 10);
    for (std::size_t i = 0; i < units; ++i) content += "abcdefghi ";
    Write("big.tvl", "<P>" + content + "</P>");
    ASSERT_EQ(ConvertFile(folder_ / "big.tvl", 110), std::nullopt);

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
    EXPECT_THAT(failures[0].reason, HasSubstr(std::strerror(EISDIR)));

    const std::string path = Path("a.tvl");
    const auto [status, out, err] = testing::RunTvl2rtf({path});
    EXPECT_EQ(status, kExitFileFailed);
    EXPECT_THAT(err, ::testing::StartsWith("tvl2rtf: " + path + ": "));
    EXPECT_THAT(err, HasSubstr(std::strerror(EISDIR)));

    EXPECT_EQ(Read("a.tvl.rtf/kept.txt"), "kept");
    EXPECT_EQ(Read("b.tvl.rtf"), RtfDocument("\\par dc\t\r\n\r\n"));
    EXPECT_EQ(Names(), (std::set<std::string>{"a.tvl", "a.tvl.rtf", "b.tvl", "b.tvl.rtf"}));
}

}  // namespace
}  // namespace tarvel
