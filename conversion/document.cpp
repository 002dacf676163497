#include "document.h"

#include <algorithm>

#include "paragraph.h"
#include "text_operations.h"

namespace tarvel {

std::string BuildTextBuffer(std::string bytes) {
    if (bytes.empty()) return bytes;
    // Each CR without an LF after it gains one; a last line without a line end gains both.
    std::size_t loneCarriageReturns = 0;
    for (auto at = bytes.find('\r'); at != std::string::npos; at = bytes.find('\r', at + 1)) {
        if (at + 1 == bytes.size() || bytes[at + 1] != '\n') ++loneCarriageReturns;
    }
    const bool lastLineOpen = bytes.back() != '\r' && !bytes.ends_with(kLineEnd);
    const std::size_t oldSize = bytes.size();
    bytes.resize(oldSize + loneCarriageReturns + (lastLineOpen ? kLineEnd.size() : 0));

    // Fill from the back so every byte moves once.
    auto to = bytes.end();
    if (lastLineOpen) {
        *--to = '\n';
        *--to = '\r';
    }
    for (auto from = bytes.begin() + static_cast<std::ptrdiff_t>(oldSize);
         from != bytes.begin() && from != to;) {
        const char c = *--from;
        const bool loneCarriageReturn = c == '\r' && (to == bytes.end() || *to != '\n');
        if (loneCarriageReturn) *--to = '\n';
        *--to = c;
    }
    return bytes;
}

void WriteRtfDocument(std::string_view textBuffer, int width,
                      const std::function<void(std::string_view)>& write) {
    constexpr std::string_view open = "<P>";
    constexpr std::string_view close = "</P>";
    write(kRtfHeader1);
    write(kLineEnd);
    write(kRtfHeader2);
    write(kLineEnd);
    Position search = 1;
    while (search < textBuffer.size()) {
        const Position opening = FindForward(search, textBuffer, open);
        if (opening == 0) break;
        const Position contentStart = opening + open.size();
        const Position closing = FindForward(contentStart, textBuffer, close);
        const std::size_t contentLength = closing == 0 ? textBuffer.size() : closing - contentStart;
        write(kRecordStart);
        write(TransformParagraph(Slice(textBuffer, contentStart, contentLength), width));
        write(kLineEnd);
        write(kLineEnd);
        if (closing == 0) break;
        search = closing + close.size();
    }
    write(kLineEnd);
    write(kRtfFooter1);
    write(kLineEnd);
    write(kRtfFooter2);
    write(kLineEnd);
}

void ConvertDocument(std::string fileBytes, int width, const std::function<void(std::string_view)>& write) {
    WriteRtfDocument(BuildTextBuffer(std::move(fileBytes)), width, write);
}

std::string ConvertDocument(std::string fileBytes, int width) {
    std::string rtf;
    rtf.reserve(fileBytes.size() + kRtfHeader1.size() + kRtfHeader2.size() + 64);
    ConvertDocument(std::move(fileBytes), width, [&rtf](std::string_view piece) { rtf.append(piece); });
    return rtf;
}

}  // namespace tarvel
