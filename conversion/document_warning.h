// The warning a converted document earns: converted all the same, but likely not as its author
// meant. The command and the page tell it in these words.
#pragma once

#include <string_view>

#include "document.h"

namespace tarvel {

inline constexpr std::string_view kNoParagraphWarning =
    "warning: no paragraph found; paragraphs stand between the markers <P> and </P>, in capitals";
inline constexpr std::string_view kUnclosedParagraphWarning =
    "warning: the last paragraph has no closing marker </P>; it runs to the end of the document";

// Told besides: paragraphs that held RTF's control characters, written as they are.
inline constexpr std::string_view kRtfControlsWarning =
    "warning: paragraphs hold \\, { or }, which RTF readers take as RTF's own; --escape writes them as text";

// Returns the warning for a document that held what summary says; empty for none.
constexpr std::string_view DocumentWarning(const DocumentSummary& summary) {
    if (summary.paragraphs == 0) return kNoParagraphWarning;  // header and footer alone
    if (summary.unclosed) return kUnclosedParagraphWarning;   // the paragraph took the rest
    return {};
}

}  // namespace tarvel
