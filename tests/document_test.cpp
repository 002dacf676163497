// Tests reading a Tarvel document into its text buffer and writing its RTF document.
#include "conversion/document.h"

#include <gtest/gtest.h>

#include <string>

#include "rtf_expectations.h"

namespace tarvel {
namespace {

using testing::RtfDocument;

TEST(BuildTextBuffer, EndsEveryLineWithCarriageReturnAndLineFeed) {
    struct Case {
        std::string bytes, expected;
    };
    const Case cases[] = {
        {"", ""},
        {"abc", "abc\r\n"},  // a last line without a line end is still a line
        {"abc\r\n", "abc\r\n"},
        {"abc\r", "abc\r\n"},
        {"a\rb\r\nc", "a\r\nb\r\nc\r\n"},
        {"a\nb", "a\nb\r\n"},  // a line feed alone is an ordinary character
        {"a\n\r\n", "a\n\r\n"},
        {"\r\r", "\r\n\r\n"},
        {"\n", "\n\r\n"},
        {"\r\n\r", "\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(BuildTextBuffer(c.bytes), c.expected);
    }
}

TEST(ConvertDocument, WritesHeaderRecordsAndFooter) {
    struct Case {
        std::string name, input, records;
    };
    const Case cases[] = {
        {"two paragraphs, text outside them ignored", "x<P>abc</P>y\r\n<P>d<i>e</i>f</P>",
         "\\par cba\t\r\n\r\n\\par fed\t\r\n\r\n"},
        {"no opening marker", "just text\r\n", ""},
        {"empty input", "", ""},
        {"empty paragraph", "<P></P>", "\\par \r\n\r\n"},
        {"markers are matched exactly", "<p>abc</p>", ""},
        {"paragraph over two lines", "<P>ab\r\ncd</P>", "\\par dc\n\rba\t\r\n\r\n"},
        {"a lone carriage return ends a line", "<P>ab\rcd</P>", "\\par dc\n\rba\t\r\n\r\n"},
        {"braces and backslashes unchanged", "<P>{\\}</P>", "\\par }\\{\t\r\n\r\n"},
        // An opening marker with no closing marker takes the rest, line end included.
        {"unclosed paragraph", "<P>ab</P><P>cd", "\\par ba\t\r\n\r\n\\par \n\rdc\t\r\n\r\n"},
        {"closing marker before any opening one", "</P>a<P>b</P>", "\\par b\t\r\n\r\n"},
        {"marker text inside a paragraph", "<P>a<P>b</P>", "\\par ba\t\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConvertDocument(c.input, 110), RtfDocument(c.records));
    }
}

TEST(ConvertDocument, UsesTheWidthForEveryParagraph) {
    EXPECT_EQ(ConvertDocument("<P>abcdefghijklmnopqrst</P><P>ab</P>", 20),
              RtfDocument("\\par \r\n\\par tsrqponmlkjihgfedcba\t\r\n\r\n\\par ba\t\r\n\r\n"));
}

// Markers far beyond 16-bit positions are found and converted by the same rules.
TEST(ConvertDocument, FindsParagraphsBeyondSixteenBitPositions) {
    const std::string filler(100000, 'x');
    EXPECT_EQ(ConvertDocument(filler + "<P>ab</P>" + filler + "<P>cd</P>", 110),
              RtfDocument("\\par ba\t\r\n\r\n\\par dc\t\r\n\r\n"));
}

}  // namespace
}  // namespace tarvel
