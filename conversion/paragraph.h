// The transformation of one paragraph's content into the text of its RTF record, in two steps:
// the content is prepared in place (the costly part, which paragraphs can do side by side), then
// the record text is handed over piece by piece, in document order.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tarvel/document.h"

namespace tarvel {

// The forced break inserted into long paragraphs: a line end, then the control word "\par ".
inline constexpr std::string_view kBreakRecord = "\r\n\\par ";

// Removes the tags of content and reverses the letters of each of its tab-separated fields, in
// place. Returns the prepared text, which ends where content ends.
std::string_view PrepareParagraph(std::span<char> content);

// Hands the record text of a prepared paragraph to write, piece by piece: the prepared text
// and a tab (nothing when it is empty), with forced breaks when longer than width (at least 1).
// With escape, each "\", "{" and "}" of the prepared text goes out as "\\", "\{" and "\}", so that
// RTF readers show it; the breaks stand where they stand without it, as the width counts the
// characters of the prepared text.
void WriteRecordText(std::string_view prepared, int width, const PieceWriter& write, bool escape = false);

// Returns the record text for content: letters reversed, tags removed, tab-separated
// fields back in their order, and forced breaks when longer than width (at least 1).
std::string TransformParagraph(std::string_view content, int width);

}  // namespace tarvel
