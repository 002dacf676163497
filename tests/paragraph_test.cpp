// Tests the transformation of one paragraph's content into its record text.
#include "conversion/paragraph.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "conversion/tag_removal.h"
#include "tests/reference/literal_rules.h"

namespace tarvel {
namespace {

struct Case {
    std::string content;
    int width;
    std::string expected;
};

const Case kCases[] = {
    // Letters reversed, fields kept in order, one tab at the end.
    {"abc def", 110, "fed cba\t"},
    {"ab\tcd", 110, "ba\tdc\t"},
    {"", 110, ""},
    {"\t", 110, "\t\t"},
    {"ab\r\ncd", 110, "dc\n\rba\t"},  // a line end is reversed with the letters
    {"{\\b}", 110, "}b\\{\t"},        // nothing is escaped

    // Tags: every occurrence of each reversed tag text goes.
    {"<b>ab</b> cd", 110, "dc ba\t"},
    {"<i>a</i>b<i>c</i>", 110, "cba\t"},
    {"x<y", 110, "y<x\t"},     // a "<" that no ">" precedes stays
    {"<a<b>c>", 110, "a<\t"},  // a tag inside a tag: ">c>b<" goes, "a<" stays
    {"a<b>\tc", 110, "a\tc\t"},
    {"a>b", 110, "b>a\t"},           // a ">" with no "<" after it is kept
    {"x>y<i>z</i>", 110, "zy>x\t"},  // tags before it still go

    // Forced breaks.
    {"abcdefghijklmnopqrs", 20, "srqponmlkjihgfedcba\t"},
    {"abcdefghijklmnopqrst", 20, "\r\n\\par tsrqponmlkjihgfedcba\t"},
    {"one two three four five six seven", 20, "\r\n\\par eerht owt eno\tneves xis evif ruof "},
    {"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk", 20,
     "\r\n\\par gggg ffff eeee dddd cccc bbbb aaaa\t\r\n\\par kkkk jjjj iiii hhhh "},
    {"kkkk jjjj iiii hhhh gggg ffff xxxxxxxxxx ddd cccc bbbb aaaa", 20,
     "\r\n\\par xxxxxxxxxx ffff gggg hhhh iiii jjjj kkkk\t\r\n\\par aaaa bbbb cccc ddd \r\n\\par "},
    // No space in the first width characters: everything moves behind the first break.
    {"abcdefghijklmnopqrstuvwxyzabcdefghijklmn", 20,
     "\r\n\\par nmlkjihgfedcbazyxwvutsrqponmlkjihgfedcba\t\r\n\\par "},
};

TEST(TransformParagraph, WorkedExamples) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.content + " at width " + std::to_string(c.width));
        EXPECT_EQ(TransformParagraph(c.content, c.width), c.expected);
    }
}

TEST(TransformParagraph, LiteralRulesAgreeOnTheWorkedExamples) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.content + " at width " + std::to_string(c.width));
        EXPECT_EQ(literal::TransformParagraph(c.content, c.width), c.expected);
    }
}

// Random paragraphs rich in the characters that the rules treat specially; small alphabets
// make tags repeat, nest and form anew when others are removed.
TEST(TransformParagraph, MatchesTheLiteralRules) {
    std::mt19937 random(20261213);
    const std::string alphabets[] = {"<>a", "<>ab ", "<<>a", "<>>ab", "<<>>ab/ \t\r\n"};
    for (int round = 0; round < 50000; ++round) {
        const std::string& alphabet = alphabets[round % std::size(alphabets)];
        std::string content(random() % (round % 10 == 0 ? 400 : 60), ' ');
        for (char& c : content) c = alphabet[random() % alphabet.size()];
        const int width = 20 + static_cast<int>(random() % 131);
        SCOPED_TRACE(testing::PrintToString(content) + " at width " + std::to_string(width));
        ASSERT_EQ(TransformParagraph(content, width), literal::TransformParagraph(content, width));
    }
}

// Positions and lengths beyond 16 bits convert by the same rules.
TEST(TransformParagraph, LongParagraphMatchesTheLiteralRules) {
    std::string content;
    for (int word = 0; content.size() < 70000; ++word) {
        content += word % 50 == 0 ? "<b>bold</b>\t" : "word" + std::to_string(word % 7) + ' ';
    }
    for (const int width : {20, 110, 150}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(TransformParagraph(content, width), literal::TransformParagraph(content, width));
    }
}

// Breaks are placed width characters apart: a width below 1 would place them nowhere (and divide
// by zero), so it is refused, whatever the paragraph; the options of a conversion keep it within
// 20 to 150 before it comes here.
TEST(TransformParagraph, AWidthBelowOneIsRefused) {
    for (const int width : {0, -1}) {
        EXPECT_THROW(TransformParagraph("ab cd ef", width), std::invalid_argument) << width;
    }
    EXPECT_EQ(TransformParagraph("ab", 1), literal::TransformParagraph("ab", 1));
}

// Text with no "<" or ">" after the last tag stays as it is, so removing the tags of a paragraph
// gives those of its front followed by that text. Behind a megabyte of it the front's tags are
// many more than expected from the paragraph's end, and the tag table grows while they come.
TEST(RemoveTagsFromContent, TagsBeforeAPlainMegabyteGoAsWithoutIt) {
    std::mt19937 random(20261215);
    const std::string plain(1 << 20, 'x');
    const std::string alphabets[] = {"<>a", "<>ab", "<<>ab/", "<>>a"};
    for (int round = 0; round < 20; ++round) {
        const std::string& alphabet = alphabets[round % std::size(alphabets)];
        std::string front(5000, ' ');
        for (char& c : front) c = alphabet[random() % alphabet.size()];
        std::string alone = front;
        const std::span<char> frontLeft = RemoveTagsFromContent(alone);
        std::string whole = front + plain;
        const std::span<char> wholeLeft = RemoveTagsFromContent(whole);
        SCOPED_TRACE(front);
        ASSERT_EQ(std::string(wholeLeft.begin(), wholeLeft.end()),
                  std::string(frontLeft.begin(), frontLeft.end()) + plain);
    }
}

}  // namespace
}  // namespace tarvel
