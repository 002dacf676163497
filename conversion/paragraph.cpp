#include "paragraph.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "tag_removal.h"
#include "text_operations.h"

namespace tarvel {
namespace {

constexpr std::string_view kFieldEnd = "\t";

// Returns word with its eight bytes in the opposite order (compilers make this one instruction).
std::uint64_t ByteSwapped(std::uint64_t word) {
    std::uint64_t swapped = 0;
    for (int byte = 0; byte < 8; ++byte, word >>= 8) swapped = (swapped << 8) | (word & 0xFF);
    return swapped;
}

// Reverses text eight characters at a time from both ends, the middle one by one: on
// "abcdefghijklmnopqr" the first step swaps "abcdefgh" and "klmnopqr" as "rqponmlk" and
// "hgfedcba", leaving "ij" to swap. Ordinary paragraphs convert about 1.3 times faster than
// with std::reverse, which moves one character at a time (BM_TransformParagraph_Ordinary).
void Reverse(char* first, char* last) {
    for (; last - first >= 16; first += 8, last -= 8) {
        std::uint64_t front;
        std::uint64_t back;
        std::memcpy(&front, first, 8);
        std::memcpy(&back, last - 8, 8);
        front = ByteSwapped(front);
        back = ByteSwapped(back);
        std::memcpy(first, &back, 8);
        std::memcpy(last - 8, &front, 8);
    }
    std::reverse(first, last);
}

// Writes count break records in a row, many at a time: a paragraph of 10 MB at width 20 has
// half a million of them, and writing them one by one made it about 1.25 times slower
// (BM_TransformParagraph_Long).
void WriteBreakRecords(std::size_t count, const PieceWriter& write) {
    static const std::string kManyBreakRecords = [] {
        std::string records;
        for (int i = 0; i < 256; ++i) records += kBreakRecord;
        return records;
    }();
    for (; count > 0;) {
        const std::size_t records = std::min<std::size_t>(count, 256);
        write(std::string_view(kManyBreakRecords).substr(0, records * kBreakRecord.size()));
        count -= records;
    }
}

// Writes text with each "\", "{" and "}" after a backslash.
void WriteEscaped(std::string_view text, const PieceWriter& write) {
    static constexpr std::string_view kSpecial = "\\{}";
    static constexpr std::string_view kEscaped[] = {"\\\\", "\\{", "\\}"};
    for (std::size_t at = text.find_first_of(kSpecial); at != std::string_view::npos;
         at = text.find_first_of(kSpecial)) {
        if (at > 0) write(text.substr(0, at));
        write(kEscaped[kSpecial.find(text[at])]);
        text.remove_prefix(at + 1);
    }
    if (!text.empty()) write(text);
}

}  // namespace

// Reversing the whole text and then putting its fields back in their order gives the same as
// reversing each field where it stands.
std::string_view PrepareParagraph(std::span<char> content) {
    // Tags are removed before the letters are reversed, where the same tags stand mirrored.
    const std::span<char> text = RemoveTagsFromContent(content);
    const std::string_view prepared(text.data(), text.size());
    for (std::size_t field = 0; field < prepared.size();) {
        const std::size_t end = std::min(prepared.find('\t', field), prepared.size());
        Reverse(text.data() + field, text.data() + end);
        field = end + 1;
    }
    return prepared;
}

// The record text is the prepared text and a closing tab. Longer than width, it gets breaks in
// length / width passes. Each pass finds the last space within the first width characters of
// the working text (at first the whole text; no space when it is shorter than width) and moves
// what follows that space behind a new break record, after the pieces of the passes before; the
// working text keeps the rest, up to and including that space. After the last pass, what is
// left of it follows the last piece.
void WriteRecordText(std::string_view prepared, int width, const PieceWriter& write, bool escape) {
    if (width < 1) throw std::invalid_argument("the wrap width must be at least 1");
    if (prepared.empty()) return;
    const auto writeText = [&write, escape](std::string_view text) {
        if (escape)
            WriteEscaped(text, write);
        else
            write(text);
    };
    const auto wrap = static_cast<std::size_t>(width);
    const std::size_t length = prepared.size() + kFieldEnd.size();
    if (length <= wrap) {
        writeText(prepared);
        write(kFieldEnd);
        return;
    }
    // Pass 1 leaves a head within the first width characters, so before the closing tab:
    // what follows it goes first, the tab with it. Later passes work on the head alone.
    std::string_view working = prepared.substr(0, FindBackward(prepared, ' ', wrap));
    write(kBreakRecord);
    writeText(prepared.substr(working.size()));
    write(kFieldEnd);
    const std::size_t passes = length / wrap;
    for (std::size_t pass = 2; pass <= passes; ++pass) {
        const std::size_t kept = FindBackward(working, ' ', wrap);
        if (kept == working.size()) {
            // Nothing moves, so no later pass moves anything either: the head went whole, or
            // stays whole. The remaining break records go out together.
            WriteBreakRecords(passes - pass + 1, write);
            break;
        }
        write(kBreakRecord);
        writeText(working.substr(kept));
        working = working.substr(0, kept);
    }
    writeText(working);
}

std::string TransformParagraph(std::string_view content, int width) {
    std::string text(content);
    std::string record;
    // Room for every break record, so that the record never reallocates.
    record.reserve(content.size() + kFieldEnd.size() +
                   (content.size() / static_cast<std::size_t>(std::max(width, 1)) + 1) * kBreakRecord.size());
    WriteRecordText(PrepareParagraph(text), width,
                    [&record](std::string_view piece) { record.append(piece); });
    return record;
}

}  // namespace tarvel
