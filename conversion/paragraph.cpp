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

// Forces breaks into a text longer than width, in length / width passes. Each pass finds the
// last space within the first width characters of the working text (at first the whole text;
// no space when it is shorter than width) and moves what follows that space behind a new break
// record, after the pieces of the passes before; the working text keeps the rest, up to and
// including that space. After the last pass, what is left of it follows the last piece.
void ForceBreaks(std::string& text, std::size_t width) {
    if (text.size() <= width) return;
    const std::size_t passes = text.size() / width;

    // Pass 1 leaves a head of at most width characters: the break record takes its place, in
    // place, so the long tail moves once. Later passes work on the head alone.
    const std::string head = text.substr(0, FindBackward(text, ' ', width));
    text.replace(0, head.size(), kBreakRecord);
    std::string_view working = head;
    for (std::size_t pass = 2; pass <= passes; ++pass) {
        const std::size_t kept = FindBackward(working, ' ', width);
        text.append(kBreakRecord);
        // Most later passes move nothing: the head went whole, or stays whole.
        if (kept < working.size()) text.append(working.substr(kept));
        working = working.substr(0, kept);
    }
    text.append(working);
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
    RemoveTagsFromContent(text);
    ReverseFields(text);
    ForceBreaks(text, wrap);
    return text;
}

}  // namespace tarvel
