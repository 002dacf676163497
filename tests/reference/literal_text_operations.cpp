/*
 * Plain string operations over std::string_view that use 1-based positions with 0 for not found or
 * past the end, the building blocks of the reference paragraph rules.
 */
#include "literal_text_operations.h"

#include <algorithm>

namespace tarvel {

Position FindForward(Position start, std::string_view text, std::string_view pattern) {
    if (start > text.size()) return 0;
    // start - 1 gives the 0-based index that find expects; a match at index 0 returns 1.
    const auto found = text.find(pattern, start - 1);
    return found == std::string_view::npos ? 0 : found + 1;
}

std::string_view Slice(std::string_view text, Position start, std::size_t length) {
    if (start > text.size()) return {};
    return text.substr(start - 1, length);
}

std::string_view LeftPart(std::string_view text, std::size_t n) { return text.substr(0, n); }

std::string_view RightPart(std::string_view text, std::size_t n) {
    // Asking for more than the whole text yields all of it instead of going out of range.
    return text.substr(text.size() - std::min(n, text.size()));
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement) {
    // An empty pattern would match everywhere without advancing, so the text is returned
    // unchanged.
    if (find.empty()) return std::string(text);
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    for (auto at = text.find(find); at != std::string_view::npos; at = text.find(find, from)) {
        result.append(text, from, at - from).append(replacement);
        from = at + find.size();
    }
    return result.append(text, from);
}

std::vector<std::string_view> SplitFields(std::string_view text, char delimiter) {
    std::vector<std::string_view> fields;
    // Empty text gives no fields, while a text of one tab gives two empty fields.
    if (text.empty()) return fields;
    std::size_t from = 0;
    for (auto at = text.find(delimiter); at != std::string_view::npos; at = text.find(delimiter, from)) {
        fields.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    fields.push_back(text.substr(from));
    return fields;
}

std::string ReverseText(std::string_view text) { return {text.rbegin(), text.rend()}; }

}  // namespace tarvel
