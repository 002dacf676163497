// The transformation of one paragraph's content into the text of its RTF record.
#pragma once

#include <string>
#include <string_view>

namespace tarvel {

// The wrap widths a user may choose, and the one a conversion starts with.
inline constexpr int kMinimumWidth = 20;
inline constexpr int kMaximumWidth = 150;
inline constexpr int kDefaultWidth = 110;

// The forced break inserted into long paragraphs: a line end, then the control word "\par ".
inline constexpr std::string_view kBreakRecord = "\r\n\\par ";

// Returns the record text for content: letters reversed, tags removed, tab-separated
// fields back in their order, and forced breaks when longer than width (at least 1).
std::string TransformParagraph(std::string_view content, int width);

}  // namespace tarvel
