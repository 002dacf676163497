// The paragraph rules applied step by step, exactly as written, with no shortcut: the
// reference that the fast conversion is checked against.
#pragma once

#include <string>
#include <string_view>

namespace tarvel::literal {

// Returns the record text for content, computed pass by pass with the text operations.
std::string TransformParagraph(std::string_view content, int width);

// Returns the text buffer of a document's bytes read the plain way: every line, up to a CR, a CR
// LF pair or the end, followed by CR LF.
std::string ReadLineByLine(std::string_view bytes);

}  // namespace tarvel::literal
