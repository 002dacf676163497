// Tests hostile inputs that a slip into quadratic time would make take minutes: each test runs
// under a time limit (its TIMEOUT in tests/CMakeLists.txt) at a size that the conversion does in
// well under a second, and its small form is checked against the rules applied step by step.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "conversion/document.h"
#include "conversion/paragraph.h"
#include "conversion/tag_removal.h"
#include "rtf_expectations.h"
#include "tests/reference/hostile_inputs.h"
#include "tests/reference/literal_rules.h"

namespace tarvel {
namespace {

// Big results are compared with EXPECT_TRUE(a == b): a failure then prints no diff of megabytes.

// Returns what tag removal leaves of content.
std::string WithoutTags(std::string content) {
    const std::span<char> left = RemoveTagsFromContent(content);
    return {left.begin(), left.end()};
}

// Checks a small form of an input against the rules applied step by step.
void ExpectLiteralRulesAgree(const std::string& content) {
    SCOPED_TRACE(content.substr(0, 200));
    for (const int width : {20, 150})
        EXPECT_EQ(TransformParagraph(content, width), literal::TransformParagraph(content, width));
}

// Returns text count times over.
std::string Repeat(std::string_view text, std::size_t count) {
    std::string repeated;
    repeated.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i) repeated += text;
    return repeated;
}

TEST(Pathological, LongRepeatChains) {
    ExpectLiteralRulesAgree(hostile::RepeatChains(12, 5));
    EXPECT_EQ(WithoutTags(hostile::RepeatChains(2400, 5'500'000)), "yz");
}

TEST(Pathological, ThousandLevelTagPyramid) {
    ExpectLiteralRulesAgree(hostile::TagPyramid(15));
    EXPECT_EQ(WithoutTags(hostile::TagPyramid(1000)), "yz");
}

// Units of distinct tags, and what tag removal leaves of them.
TEST(Pathological, TagStorm) {
    std::string small;
    for (std::size_t unit = 0; unit < 20; ++unit) small += hostile::TagStormUnit(unit);
    ExpectLiteralRulesAgree(small);

    std::string storm, left;
    for (std::size_t unit = 0; unit < 400'000; ++unit) {
        storm += hostile::TagStormUnit(unit);
        left.append("word <a").append(std::to_string(unit)).append(" ");
    }
    EXPECT_TRUE(WithoutTags(storm) == left);
}

// Writes the RTF document for bytes handed over pieceBytes at a time, their size untold, with the
// paragraphs prepared on two threads.
void ConvertInPieces(std::string_view bytes, int width, const PieceWriter& write, std::size_t pieceBytes) {
    ConvertDocument(
        [&bytes, pieceBytes](std::span<char> room) {
            const std::size_t given = std::min({room.size(), bytes.size(), pieceBytes});
            std::copy_n(bytes.begin(), given, room.begin());
            bytes.remove_prefix(given);
            return given;
        },
        0, write, {.width = width, .jobs = 2});
}

// Returns the RTF document for bytes handed over 64 KB at a time, as ConvertInPieces hands them.
std::string ConvertInPieces(std::string_view bytes, int width) {
    std::string rtf;
    ConvertInPieces(
        bytes, width, [&rtf](std::string_view piece) { rtf.append(piece); }, 1 << 16);
    return rtf;
}

// A paragraph of 16 MB with no space at width 20: the first pass moves it whole behind a break,
// and each of the other 838,860 passes adds an empty break.
TEST(Pathological, LongParagraphWithoutSpacesAtWidth20) {
    const std::size_t length = 16 << 20;
    const std::string document = "<P>" + std::string(length, 'x') + "</P>";
    const std::string expected =
        testing::RtfDocument("\\par \r\n\\par " + std::string(length, 'x') + "\t" +
                             Repeat("\r\n\\par ", (length + 1) / 20 - 1) + "\r\n\r\n");
    EXPECT_TRUE(ConvertInPieces(document, 20) == expected);
}

TEST(Pathological, MillionTinyParagraphs) {
    const std::size_t paragraphs = 1'000'000;
    EXPECT_TRUE(ConvertInPieces(Repeat("<P>a</P>", paragraphs), 110) ==
                testing::RtfDocument(Repeat("\\par a\t\r\n\r\n", paragraphs)));
}

// The reader is the same code on every platform; its scaling is timed where std::clock counts the
// processor's time (MinGW's counts the clock's, by the millisecond).
#ifndef _WIN32
// Returns the processor seconds, of all threads, that converting document handed over 4 KB at a
// time takes: unlike the time on the clock, they do not grow while other programs have the cores.
double SecondsToConvert(const std::string& document) {
    const std::clock_t start = std::clock();
    ConvertInPieces(
        document, 110, [](std::string_view) {}, 1 << 12);
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// Inputs aimed at the reader's fast paths, at n and 2n bytes: twice the input takes about twice
// the time, four times when a pass over the text slips into looking at it again on every read
// (a quadratic slip), whatever the speed of the machine.
TEST(Pathological, TwiceTheInputTakesAboutTwiceTheTime) {
    struct Case {
        std::string name;
        std::function<std::string(std::size_t bytes)> make;
    };
    const Case cases[] = {
        // Every "P" stops the search for a marker, and the closing one comes after many reads.
        {"one paragraph rich in P and <",
         [](std::size_t bytes) { return "<P>" + Repeat("Pa <", bytes / 4) + "</P>"; }},
        {"text outside paragraphs rich in P and <",
         [](std::size_t bytes) { return Repeat("<p>P</ <P ", bytes / 10); }},
        {"a paragraph of lone CRs",
         [](std::size_t bytes) { return "<P>" + std::string(bytes, '\r') + "</P>"; }},
        {"short paragraphs between lone CRs",
         [](std::size_t bytes) { return Repeat("<P>a</P>\r", bytes / 9); }},
        {"a lone CR at the end of every stretch",
         [](std::size_t bytes) {
             return "<P>" + Repeat(std::string(kCarriageReturnStretch - 1, 'a') + "\r",
                                   bytes / kCarriageReturnStretch);
         }},
    };
    // Both sizes fit in a core's cache; each keeps its least time of seven runs, taken in turns,
    // so that moments the caches are busy elsewhere count for nothing.
    const std::size_t bytes = 1 << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string once = c.make(bytes), twice = c.make(2 * bytes);
        double onceSeconds = 1e9, twiceSeconds = 1e9;
        for (int run = 0; run < 7; ++run) {
            onceSeconds = std::min(onceSeconds, SecondsToConvert(once));
            twiceSeconds = std::min(twiceSeconds, SecondsToConvert(twice));
        }
        EXPECT_LT(twiceSeconds, 3 * onceSeconds) << onceSeconds << " s for " << once.size() << " bytes, "
                                                 << twiceSeconds << " s for " << twice.size();
    }
}
#endif

}  // namespace
}  // namespace tarvel
