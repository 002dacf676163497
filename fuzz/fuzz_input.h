// How a fuzzer's input becomes a width and a text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvel::fuzz {

struct FuzzInput {
    int width;
    std::string_view text;
};

// Takes the width, 20 to 150, from the first byte and the text from the rest.
inline FuzzInput SplitInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {110, {}};
    return {20 + data[0] % 131, {reinterpret_cast<const char*>(data + 1), size - 1}};
}

}  // namespace tarvel::fuzz
