#include "paragraph.h"

#include <algorithm>
#include <stdexcept>

#include "tag_removal.h"
#include "text_operations.h"

namespace tarvel {
namespace {

// Reverses the letters of each tab-separated field where it stands and ends the text with a
// tab. Reversing the whole text and then putting its fields back in their order (each
// followed by a tab) gives the same.
void ReverseFields(std::string& text) {
    if (text.empty()) return;
    for (std::size_t field = 0; field <= text.size();) {
        const std::size_t end = std::min(text.find('\t', field), text.size());
        std::reverse(text.begin() + static_cast<std::ptrdiff_t>(field),
                     text.begin() + static_cast<std::ptrdiff_t>(end));
        field = end + 1;
    }
    text.push_back('\t');
}

// Inserts count break records at offset.
void InsertBreaks(std::string& text, std::size_t offset, std::size_t count) {
    text.insert(offset, count * kBreakRecord.size(), ' ');
    for (std::size_t i = 0; i < count; ++i) {
        text.replace(offset + i * kBreakRecord.size(), kBreakRecord.size(), kBreakRecord);
    }
}

// Splits a text longer than width into passes: each pass moves what follows the last space
// within the first width characters behind a break record. After the first pass the head
// either stays whole (a head exactly width long ends in a space at width, so every later
// pass moves nothing) or moves whole (a shorter head is shorter than width, so the
// backward search finds nothing), which gives the result in one rearrangement.
void ForceBreaks(std::string& text, std::size_t width) {
    const std::size_t length = text.size();
    if (length <= width) return;
    const std::size_t passes = length / width;
    const std::size_t head = FindBackward(text, ' ', width);

    // The head is at most width long: moving it through a copy is cheaper than a rotation.
    const std::string headText = text.substr(0, head);
    text.erase(0, head).append(headText);
    const std::size_t tail = length - head;
    if (head == 0) {
        InsertBreaks(text, length, passes - 1);
    } else if (passes > 1 && head == width) {
        InsertBreaks(text, tail, passes - 1);
    } else if (passes > 1) {
        InsertBreaks(text, length, passes - 2);
        InsertBreaks(text, tail, 1);
    }
    InsertBreaks(text, 0, 1);
}

}  // namespace

std::string TransformParagraph(std::string_view content, int width) {
    if (width < 1) throw std::invalid_argument("the wrap width must be at least 1");
    const auto wrap = static_cast<std::size_t>(width);
    std::string text;
    // Room for every break record, so that the steps below never reallocate.
    text.reserve(content.size() + 1 + (content.size() / wrap + 1) * kBreakRecord.size());
    // Tags are removed before the letters are reversed, where the same tags stand mirrored.
    text.assign(content);
    RemoveTags(text);
    ReverseFields(text);
    ForceBreaks(text, wrap);
    return text;
}

}  // namespace tarvel
