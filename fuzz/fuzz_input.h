// How a fuzzer's input becomes a width and a text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "conversion/paragraph.h"

namespace tarvel::fuzz {

struct FuzzInput {
    int width;
    std::string_view text;
};

// Takes the width, in the range a user may choose, from the first byte and the text from the rest.
inline FuzzInput SplitInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {kDefaultWidth, {}};
    const int width = kMinimumWidth + data[0] % (kMaximumWidth - kMinimumWidth + 1);
    return {width, {reinterpret_cast<const char*>(data + 1), size - 1}};
}

}  // namespace tarvel::fuzz
