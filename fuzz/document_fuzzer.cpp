// Fuzzes whole-document conversion: the output is always the two header rows, then the records
// of the paragraphs that a plain line-by-line reading and marker scan find, then the footer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/document.h"
#include "conversion/paragraph.h"
#include "fuzz/fuzz_input.h"
#include "tests/reference/literal_rules.h"

namespace {

constexpr auto npos = std::string_view::npos;

// Returns the records of the paragraphs of buffer; an unclosed "<P>" takes the rest.
std::string Records(std::string_view buffer, int width) {
    std::string records;
    for (std::size_t search = 0; search + 1 < buffer.size();) {
        const std::size_t open = buffer.find("<P>", search);
        if (open == npos) break;
        const std::size_t close = buffer.find("</P>", open + 3);
        const std::string_view content = buffer.substr(open + 3, close == npos ? npos : close - (open + 3));
        records.append("\\par ").append(tarvel::TransformParagraph(content, width)).append("\r\n\r\n");
        if (close == npos) break;
        search = close + 4;
    }
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [width, bytes] = tarvel::fuzz::SplitInput(data, size);
    const std::string rtf = tarvel::ConvertDocument(std::string(bytes), {.width = width});

    const std::string header =
        std::string(tarvel::kRtfHeader1) + "\r\n" + std::string(tarvel::kRtfHeader2) + "\r\n";
    const std::string footer =
        "\r\n" + std::string(tarvel::kRtfFooter1) + "\r\n" + std::string(tarvel::kRtfFooter2) + "\r\n";
    if (rtf.size() < header.size() + footer.size() || !rtf.starts_with(header) || !rtf.ends_with(footer)) {
        __builtin_trap();
    }
    const std::string_view records =
        std::string_view(rtf).substr(header.size(), rtf.size() - header.size() - footer.size());
    if (records != Records(tarvel::literal::ReadLineByLine(bytes), width)) __builtin_trap();

    // The same read a few bytes at a time, so that markers, line ends and paragraphs are split
    // between reads, with paragraphs prepared side by side.
    std::string_view left = bytes;
    std::string trickled;
    tarvel::ConvertDocument(
        [&left](std::span<char> room) {
            const std::size_t given = std::min({room.size(), left.size(), 1 + left.size() % 5});
            std::copy_n(left.begin(), given, room.begin());
            left.remove_prefix(given);
            return given;
        },
        0, [&trickled](std::string_view piece) { trickled.append(piece); }, {.width = width, .jobs = 2});
    if (trickled != rtf) __builtin_trap();
    return 0;
}
