#include "document.h"

#include <algorithm>
#include <vector>

#include "ordered_jobs.h"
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

namespace {

// Paragraphs are prepared in batches of about this much content: enough to make a thread's
// start-up worth it, few enough that a document of a few megabytes still keeps every core busy.
constexpr std::size_t kBatchBytes = 1 << 18;

// Returns the content of every paragraph of textBuffer, in order.
std::vector<std::span<char>> FindParagraphs(std::span<char> textBuffer) {
    constexpr std::string_view open = "<P>";
    constexpr std::string_view close = "</P>";
    const std::string_view text(textBuffer.data(), textBuffer.size());
    std::vector<std::span<char>> contents;
    Position search = 1;
    while (search < text.size()) {
        const Position opening = FindForward(search, text, open);
        if (opening == 0) break;
        const Position contentStart = opening + open.size();
        const Position closing = FindForward(contentStart, text, close);
        const std::size_t contentLength = closing == 0 ? text.size() : closing - contentStart;
        const std::string_view content = Slice(text, contentStart, contentLength);
        contents.push_back(
            textBuffer.subspan(static_cast<std::size_t>(content.data() - text.data()), content.size()));
        if (closing == 0) break;
        search = closing + close.size();
    }
    return contents;
}

// Returns where each batch of paragraphs begins, then where the last one ends.
std::vector<std::size_t> BatchBounds(const std::vector<std::span<char>>& contents) {
    std::vector<std::size_t> bounds{0};
    std::size_t bytes = 0;
    for (std::size_t paragraph = 0; paragraph < contents.size(); ++paragraph) {
        bytes += contents[paragraph].size();
        if (bytes >= kBatchBytes || paragraph + 1 == contents.size()) {
            bounds.push_back(paragraph + 1);
            bytes = 0;
        }
    }
    return bounds;
}

}  // namespace

void WriteRtfDocument(std::span<char> textBuffer, int width, const PieceWriter& write, unsigned jobs) {
    write(kRtfHeader1);
    write(kLineEnd);
    write(kRtfHeader2);
    write(kLineEnd);
    const std::vector<std::span<char>> contents = FindParagraphs(textBuffer);
    const std::vector<std::size_t> bounds = BatchBounds(contents);
    RunInOrder(
        bounds.size() - 1, jobs,
        [&](std::size_t batch) {
            std::vector<std::string_view> prepared;
            for (std::size_t paragraph = bounds[batch]; paragraph < bounds[batch + 1]; ++paragraph)
                prepared.push_back(PrepareParagraph(contents[paragraph]));
            return prepared;
        },
        [&](std::size_t, const std::vector<std::string_view>& prepared) {
            for (const std::string_view text : prepared) {
                write(kRecordStart);
                WriteRecordText(text, width, write);
                write(kLineEnd);
                write(kLineEnd);
            }
        });
    write(kLineEnd);
    write(kRtfFooter1);
    write(kLineEnd);
    write(kRtfFooter2);
    write(kLineEnd);
}

void ConvertDocument(std::string fileBytes, int width, const PieceWriter& write, unsigned jobs) {
    std::string textBuffer = BuildTextBuffer(std::move(fileBytes));
    WriteRtfDocument(textBuffer, width, write, jobs);
}

std::string ConvertDocument(std::string fileBytes, int width) {
    std::string rtf;
    rtf.reserve(fileBytes.size() + kRtfHeader1.size() + kRtfHeader2.size() + 64);
    ConvertDocument(std::move(fileBytes), width, [&rtf](std::string_view piece) { rtf.append(piece); });
    return rtf;
}

}  // namespace tarvel
