// Fuzzes the paragraph transformation and checks it against the rules applied step by step.
#include <cstddef>
#include <cstdint>
#include <string>

#include "conversion/paragraph.h"
#include "fuzz/fuzz_input.h"
#include "tests/reference/literal_rules.h"

namespace {

// The step-by-step rules are quadratic in distinct tags; beyond this they would be too slow.
constexpr std::size_t kLargestCompared = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [width, content] = tarvel::fuzz::SplitInput(data, size);
    const std::string result = tarvel::TransformParagraph(content, width);
    if (content.size() <= kLargestCompared && result != tarvel::literal::TransformParagraph(content, width)) {
        __builtin_trap();
    }
    return 0;
}
