// Tarvel documents converted into RTF documents, bytes to bytes: the part of the library that
// needs no file system (the browser page uses it alone).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvel {

// The wrap widths a conversion takes, and the one it starts with.
inline constexpr int kMinimumWidth = 20;
inline constexpr int kMaximumWidth = 150;
inline constexpr int kDefaultWidth = 110;

// The most threads a conversion, or a run of many, may take.
inline constexpr unsigned kMostJobs = 256;

// How documents are converted: the width that places forced breaks in long paragraphs, whether
// the characters \ { } of paragraphs are written as RTF's escapes \\ \{ \} (by default they go
// out as they are), and on how many threads (a document's paragraphs are prepared side by side;
// a run shares them among its documents).
struct ConversionOptions {
    int width = kDefaultWidth;
    bool escape = false;
    unsigned jobs = 1;
};

// Returns why options cannot be used ("width 5 is not from 20 to 150"), or nothing when they
// can: a width from kMinimumWidth to kMaximumWidth, 1 to kMostJobs jobs.
std::optional<std::string> OptionsProblem(const ConversionOptions& options);

// What a converted document held: its paragraphs, whether the last of them ran to the end of the
// document for want of a closing marker, and whether their text held \ { or } written as they
// are (without ConversionOptions::escape), which RTF readers take for control characters.
struct DocumentSummary {
    std::size_t paragraphs = 0;
    bool unclosed = false;
    bool rtfControls = false;

    bool operator==(const DocumentSummary&) const = default;
};

// Receives a text piece by piece, in order.
using PieceWriter = std::function<void(std::string_view)>;

// Hands a document's bytes over block by block: reads into the start of room and returns how
// many bytes it put there, 0 at the end of the document.
using DocumentReader = std::function<std::size_t(std::span<char> room)>;

// Writes the RTF document for the Tarvel document that read hands over, piece by piece, through
// write: the header, one record per paragraph between "<P>" and "</P>", the footer. An opening
// marker with no closing marker after it takes the rest of the document as its paragraph. The
// document is read a block at a time (expectedSize, its size when known or 0, saves growing the
// block for a long paragraph), and nothing is written before the first read returns. The
// paragraphs of a block are prepared on up to options.jobs threads; write is called on the
// calling thread only, and with more than one job read may be called on another thread while
// write is, one call at a time.
// Throws std::invalid_argument, before reading anything, for options that OptionsProblem refuses;
// std::bad_alloc when memory runs out; and what read or write throw, which leaves what was written
// before it.
DocumentSummary ConvertDocument(const DocumentReader& read, std::size_t expectedSize,
                                const PieceWriter& write, const ConversionOptions& options);

// Writes the RTF document for a Tarvel document's bytes, piece by piece, through write.
DocumentSummary ConvertDocument(std::string_view fileBytes, const PieceWriter& write,
                                const ConversionOptions& options);

// Returns the RTF document for a Tarvel document's bytes.
std::string ConvertDocument(std::string_view fileBytes, const ConversionOptions& options);

}  // namespace tarvel
