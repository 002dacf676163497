// Text operations on 8-bit texts with 1-based positions; 0 means "not found". Only those the
// conversion runs are here, defined inline (FindBackward runs once per forced break); the ones
// that copy whole texts serve the step-by-step reference in tests/reference/.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarvel {

// A 1-based position in a text; 0 means "not found".
using Position = std::size_t;

// Returns the position of the first occurrence of pattern at or after start, or 0.
// A start beyond the end gives 0. Requires start >= 1 and a non-empty pattern.
inline Position FindForward(Position start, std::string_view text, std::string_view pattern) {
    if (start > text.size()) return 0;
    const auto found = text.find(pattern, start - 1);
    return found == std::string_view::npos ? 0 : found + 1;
}

// Returns the greatest position not above start holding pattern, or 0.
// A start beyond the end gives 0: no search from the end is made. Requires start >= 1.
inline Position FindBackward(std::string_view text, char pattern, Position start) {
    if (start > text.size()) return 0;
    const auto found = text.rfind(pattern, start - 1);
    return found == std::string_view::npos ? 0 : found + 1;
}

// Returns at most length characters from position start on (a view into text).
inline std::string_view Slice(std::string_view text, Position start, std::size_t length) {
    if (start > text.size()) return {};
    return text.substr(start - 1, length);
}

}  // namespace tarvel
