// Text operations on 8-bit texts with 1-based positions; 0 means "not found". Only the one the
// conversion runs is here, defined inline (it runs once per forced break); the others serve the
// step-by-step reference in tests/reference/.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarvel {

// A 1-based position in a text; 0 means "not found".
using Position = std::size_t;

// Returns the greatest position not above start holding pattern, or 0.
// A start beyond the end gives 0: no search from the end is made. Requires start >= 1.
inline Position FindBackward(std::string_view text, char pattern, Position start) {
    if (start > text.size()) return 0;
    const auto found = text.rfind(pattern, start - 1);
    return found == std::string_view::npos ? 0 : found + 1;
}

}  // namespace tarvel
