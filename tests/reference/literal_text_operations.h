// The text operations that only the rules applied step by step use. They copy whole texts and
// are kept out of the conversion library, which runs none of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/text_operations.h"

namespace tarvel {

// Returns the position of the first occurrence of pattern at or after start, or 0.
// A start beyond the end gives 0. Requires start >= 1 and a non-empty pattern.
Position FindForward(Position start, std::string_view text, std::string_view pattern);

// Returns at most length characters from position start on (a view into text).
std::string_view Slice(std::string_view text, Position start, std::size_t length);

// Returns the first n characters (a view into text), or all of it.
std::string_view LeftPart(std::string_view text, std::size_t n);

// Returns the last n characters (a view into text), or all of it.
std::string_view RightPart(std::string_view text, std::size_t n);

// Returns text with every non-overlapping occurrence of find, searched left to right,
// replaced; an empty find changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement);

// Returns the fields between delimiters: k delimiters give k + 1 fields,
// an empty text gives none.
std::vector<std::string_view> SplitFields(std::string_view text, char delimiter);

// Returns the characters of text in reverse order.
std::string ReverseText(std::string_view text);

}  // namespace tarvel
