/*
 * Computes a paragraph's record text the slow way: reverse the content, strip tags from the
 * reversed text, rebuild its tab-separated fields in reverse order with a tab after each, then
 * force breaks at width.
 */
#include "literal_rules.h"

#include <algorithm>

#include "literal_text_operations.h"

namespace tarvel::literal {
namespace {

// Works on the reversed text, where a tag such as "<b>" stands as ">b<".
std::string RemoveTagsFromReversedText(std::string text) {
    for (;;) {
        const Position open = FindForward(1, text, ">");
        if (open == 0) return text;
        const Position close = FindForward(open, text, "<");
        if (close == 0) return text;  // a ">" with no "<" after it ends the removal
        const std::string tag(Slice(text, open, close + 1 - open));
        // Every copy of the tag goes at once, which can join the text around them into a new tag
        // found on the next pass.
        text = ReplaceAll(text, tag, "");
    }
}

std::string RestoreFieldOrder(const std::string& text) {
    std::string rebuilt;
    // Prepending each field reverses their order, e.g. "ba\tdc" becomes "dc\tba\t", while letters
    // inside a field stay reversed.
    for (const auto field : SplitFields(text, '\t')) rebuilt = std::string(field) + '\t' + rebuilt;
    return rebuilt;
}

std::string ForceBreaks(std::string text, int width) {
    const auto w = static_cast<std::size_t>(width);
    if (text.size() <= w) return text;
    // The pass count comes from the starting length only, e.g. 41 characters at width 20 give 2
    // passes.
    const std::size_t passes = text.size() / w;
    std::string collector;
    for (std::size_t pass = 0; pass < passes; ++pass) {
        const Position space = FindBackward(text, ' ', w);
        const std::size_t moved = text.size() - space;
        collector += "\r\n\\par ";
        collector += RightPart(text, moved);
        text = std::string(LeftPart(text, text.size() - moved));
    }
    return collector + text;
}

}  // namespace

std::string TransformParagraph(std::string_view content, int width) {
    return ForceBreaks(RestoreFieldOrder(RemoveTagsFromReversedText(ReverseText(content))), width);
}

std::string ReadLineByLine(std::string_view bytes) {
    std::string buffer;
    for (std::size_t start = 0; start < bytes.size();) {
        // With no further CR, find returns npos, clamped to the end, so the last line is taken
        // whole.
        const std::size_t end = std::min(bytes.find('\r', start), bytes.size());
        buffer.append(bytes.substr(start, end - start)).append("\r\n");
        start = end + 1;
        if (start < bytes.size() && bytes[start] == '\n') ++start;
    }
    return buffer;
}

}  // namespace tarvel::literal
