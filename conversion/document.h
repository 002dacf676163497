// The two document formats: Tarvel input read into a text buffer, and the RTF written for it.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "paragraph.h"

namespace tarvel {

inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::string_view kRtfHeader1 =
    "{\\rtf1\\fbidis\\ansi\\deff0\\deflang1033\\ltrdoc{\\fonttbl{\\f0\\fnil\\fprq2\\fcharset0 "
    "A_Randhoo;}{\\f1\\fnil\\fprq2\\fcharset2 Arial;}}";
inline constexpr std::string_view kRtfHeader2 =
    "\\viewkind4\\uc1\\pard\\rtlpar\\qr\\tx709\\tx1417\\tx2126\\tx2835\\tx3543\\tx4252\\tx4961"
    "\\tx5669\\tx6378\\tx7087\\tx7795\\tx8504\\lang1037\\f0\\fs24 ";
inline constexpr std::string_view kRecordStart = "\\par ";
inline constexpr std::string_view kRtfFooter1 = "\\lang1033\\f1\\par ";
inline constexpr std::string_view kRtfFooter2 = "}";

// A document is read at most kReadBytes at a time (all of it, when smaller and its size is
// known), into a block that stays mapped from read to read; a paragraph longer than that makes
// the block grow to hold it. Lone CRs are looked for kCarriageReturnStretch bytes at a time.
// Built with TARVEL_SMALL_BLOCKS, both are 64 bytes, so that tests and fuzzers cross their edges
// every few bytes.
#ifdef TARVEL_SMALL_BLOCKS
inline constexpr std::size_t kReadBytes = 64;
inline constexpr std::size_t kCarriageReturnStretch = 64;
#else
// Small enough that a block stays in a core's cache while it is read, scanned, prepared and
// written: converting a 100 MB document with -j 1 took 201, 213, 246, 272 and 315 ms of
// processor time with reads of 1, 2, 4, 8 and 16 MB (hyperfine, 20 runs each, user and system
// time). 2 MB keeps the batches of a block many enough for 8 threads.
inline constexpr std::size_t kReadBytes = 2 << 20;
inline constexpr std::size_t kCarriageReturnStretch = 4096;
#endif

// How documents are converted: the width that places forced breaks, whether the paragraphs' text
// is escaped as WriteRecordText escapes it, and on how many threads a document's paragraphs are
// prepared.
struct ConversionOptions {
    int width = kDefaultWidth;
    bool escape = false;
    unsigned jobs = 1;
};

// What a converted document held: its paragraphs, and whether the last of them ran to the end of
// the document for want of a closing marker.
struct DocumentSummary {
    std::size_t paragraphs = 0;
    bool unclosed = false;

    bool operator==(const DocumentSummary&) const = default;
};

// Hands a document's bytes over block by block: reads into the start of room and returns how
// many bytes it put there, 0 at the end of the document.
using DocumentReader = std::function<std::size_t(std::span<char> room)>;

// Writes the RTF document for the Tarvel document that read hands over, piece by piece, through
// write: the header, one record per paragraph of its text buffer between "<P>" and "</P>", the
// footer. An opening marker with no closing marker after it takes the rest of the buffer as its
// paragraph. The document is read a block at a time (expectedSize, its size when known or 0,
// saves growing the block for a long paragraph), and nothing is written before the first read
// returns: an exception from read leaves what was written before it. The paragraphs of a block
// are prepared on up to options.jobs threads, and write is called on the calling thread only;
// with more than one job, read may be called on another thread while write is, one call at a
// time.
DocumentSummary ConvertDocument(const DocumentReader& read, std::size_t expectedSize,
                                const PieceWriter& write, const ConversionOptions& options);

// Writes the RTF document for a Tarvel document's bytes, piece by piece, through write.
DocumentSummary ConvertDocument(std::string_view fileBytes, const PieceWriter& write,
                                const ConversionOptions& options);

// Returns the RTF document for a Tarvel document's bytes.
std::string ConvertDocument(std::string_view fileBytes, const ConversionOptions& options);

}  // namespace tarvel
