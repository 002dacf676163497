// The two document formats: Tarvel input read into a text buffer, and the RTF written for it.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "paragraph.h"
#include "tarvel/document.h"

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

}  // namespace tarvel
