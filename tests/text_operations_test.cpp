// Tests the text operations and their rules at the edges.
#include "conversion/text_operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reference/literal_text_operations.h"

namespace tarvel {
namespace {

// Positions count from 1, and 0 means no match. For example, from 4 in "ab<P><P>" the match at 3
// begins before start and is passed over, so the next one, at 6, is found. From 4 in "abc", one
// past the last character, there is nothing left to search.
TEST(TextOperations, FindForward) {
    struct Case {
        Position start;
        std::string text, pattern;
        Position expected;
    };
    const Case cases[] = {
        {1, "a<P>b", "<P>", 2}, {2, "a<P>b", "<P>", 2},  // a match that begins at start counts
        {3, "a<P>b", "<P>", 0}, {9, "abc", ">", 0},      // start beyond the end
        {4, "abc", "c", 0},     {3, "abc", "c", 3},        {1, "a<p>b", "<P>", 0},  // case matters
        {1, "", ">", 0},        {1, "ab<P><P>", "<P>", 3}, {4, "ab<P><P>", "<P>", 6},
    };
    // SCOPED_TRACE names the text, start and pattern, so a failure says which row of the table it
    // came from.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " from " + std::to_string(c.start) + " for " + c.pattern);
        EXPECT_EQ(FindForward(c.start, c.text, c.pattern), c.expected);
    }
}

// FindBackward looks for a space from start toward the beginning. For "ab cd" from 5, it passes d
// at 5 and c at 4 and stops at the space at 3. From 6, one past the five characters, it gives 0
// and does not begin at the last character.
TEST(TextOperations, FindBackward) {
    struct Case {
        std::string text;
        Position start;
        Position expected;
    };
    const Case cases[] = {
        {"ab cd", 5, 3},  {"ab cd", 3, 3},  // the start itself counts
        {"ab cd", 2, 0},  {"ab cd", 6, 0},  // a start beyond the end gives 0, no search from the end
        {"ab cd ", 6, 6}, {"", 20, 0},     {" ", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "' from " + std::to_string(c.start));
        EXPECT_EQ(FindBackward(c.text, ' ', c.start), c.expected);
    }
}

// Slice counts from 1, and a length that runs past the end is cut. Slice("abc", 2, 5) has only two
// characters left, so it gives "bc". Start 4 lies past the end and gives an empty view.
TEST(TextOperations, SliceLeftAndRight) {
    EXPECT_EQ(Slice("abc", 4, 2), "");
    EXPECT_EQ(Slice("abc", 2, 5), "bc");
    EXPECT_EQ(Slice("abc", 2, 0), "");
    EXPECT_EQ(Slice("abc", 1, 2), "ab");
    EXPECT_EQ(Slice("abc", 3, 1), "c");
    EXPECT_EQ(RightPart("abc", 0), "");
    EXPECT_EQ(RightPart("abc", 7), "abc");
    EXPECT_EQ(RightPart("abc", 2), "bc");
    EXPECT_EQ(LeftPart("abc", 0), "");
    EXPECT_EQ(LeftPart("abc", 2), "ab");
    EXPECT_EQ(LeftPart("abc", 9), "abc");
}

// In "aaa", "aa" matches at positions 1 to 2 and is removed. The one "a" left is too short for
// another match, so the result is "a".
TEST(TextOperations, ReplaceAll) {
    struct Case {
        std::string text, find, replacement, expected;
    };
    const Case cases[] = {
        {"aXbXc", "X", "", "abc"},
        {"aaa", "aa", "", "a"},  // left to right, no overlap
        {"abc", "", "", "abc"},  // an empty find changes nothing
        {"abc", "x", "y", "abc"},
        {"aXbX", "X", "XX", "aXXbXX"},  // a replaced stretch is not searched again
        {">b/<ba>b/<", ">b/<", "", "ba"},
        {"", "a", "b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.find);
        EXPECT_EQ(ReplaceAll(c.text, c.find, c.replacement), c.expected);
    }
}

// One delimiter gives two empty fields, but an empty text gives no field at all, not one empty
// field.
TEST(TextOperations, SplitFields) {
    using Fields = std::vector<std::string_view>;
    EXPECT_EQ(SplitFields("", '\t'), Fields{});
    EXPECT_EQ(SplitFields("\t", '\t'), (Fields{"", ""}));
    EXPECT_EQ(SplitFields("a", '\t'), Fields{"a"});
    EXPECT_EQ(SplitFields("a\t\tb", '\t'), (Fields{"a", "", "b"}));
    EXPECT_EQ(SplitFields("a\tb\t", '\t'), (Fields{"a", "b", ""}));
}

TEST(TextOperations, ReverseText) {
    EXPECT_EQ(ReverseText("ab\tc"), "c\tba");
    EXPECT_EQ(ReverseText(""), "");
    EXPECT_EQ(ReverseText("x"), "x");
}

}  // namespace
}  // namespace tarvel
