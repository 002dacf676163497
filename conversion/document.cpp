#include "document.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "ordered_jobs.h"

namespace tarvel {
namespace {

constexpr std::string_view kOpening = "<P>";
constexpr std::string_view kClosing = "</P>";

// Paragraphs are prepared in batches of about this much content: enough to make a thread's
// start-up worth it, few enough that a block keeps 8 threads busy. Batches of 64 KB, 256 KB and
// 1 MB converted a 100 MB document with -j 2 alike, within the noise of a shared machine
// (medians 650/486/498 ms, then 409/396/501 ms).
constexpr std::size_t kBatchBytes = 1 << 18;

// Returns whether text[begin, end) holds a CR with no LF after it. Reads every byte, with no
// branch on any, so that the compiler compares many at once: most documents end their lines with
// CR LF, where a search for each CR stops once a line (see FindMarker for what that cost).
bool HasLoneCarriageReturn(std::string_view text, std::size_t begin, std::size_t end) {
    const char* const bytes = text.data();
    const std::size_t pairsEnd = std::min(end, text.size() - 1);
    unsigned char lone = 0;
    for (std::size_t at = begin; at < pairsEnd; ++at) lone |= (bytes[at] == '\r') & (bytes[at + 1] != '\n');
    return lone != 0 || (end == text.size() && text.back() == '\r');
}

// Returns how many of the first bytes of text can take the line feeds their lone CRs need
// without those feeds exceeding most, and how many feeds that is: one for each CR with no LF
// after it. A CR that ends text has none. Looks at each CR only in the stretches that hold a lone
// one.
std::pair<std::size_t, std::size_t> LoneCarriageReturns(std::string_view text, std::size_t most) {
    std::size_t lone = 0;
    for (std::size_t begin = 0; begin < text.size(); begin += kCarriageReturnStretch) {
        const std::size_t end = std::min(text.size(), begin + kCarriageReturnStretch);
        if (!HasLoneCarriageReturn(text, begin, end)) continue;
        for (auto at = text.find('\r', begin); at < end; at = text.find('\r', at + 1)) {
            if (at + 1 < text.size() && text[at + 1] == '\n') continue;
            if (lone == most) return {at, lone};
            ++lone;
        }
    }
    return {text.size(), lone};
}

// Returns where the first marker at or after from begins in text, or npos. Looks for the
// marker's "P", which a document holds far less often than "<" (every tag starts with one).
// Searching for each CR and each "<" took 10% of the time of converting a 100 MB document of
// ordinary paragraphs with -j 1, the two searches that replace them under 1% (perf record).
std::size_t FindMarker(std::string_view text, std::string_view marker, std::size_t from) {
    const std::size_t letter = marker.find('P');
    for (std::size_t at = text.find('P', from + letter); at != std::string_view::npos;
         at = text.find('P', at + 1)) {
        if (text.substr(at - letter).starts_with(marker)) return at - letter;
    }
    return std::string_view::npos;
}

// Gives each of the lone CRs among the first length bytes of text an LF; text holds length +
// lone bytes. Filled from the back, so that every byte moves once.
void AddLineFeeds(char* text, std::size_t length, std::size_t lone) {
    char* const end = text + length + lone;
    char* to = end;
    for (char* from = text + length; from != to;) {
        const char c = *--from;
        if (c == '\r' && (to == end || *to != '\n')) *--to = '\n';
        *--to = c;
    }
}

// Bytes from malloc, so that a block can grow with realloc.
struct FreeBytes {
    void operator()(char* bytes) const { std::free(bytes); }
};
using Bytes = std::unique_ptr<char[], FreeBytes>;

// Makes bytes size bytes long, keeping what they hold, moved if need be; throws std::bad_alloc
// when memory runs out, bytes unchanged. A large block grows without being copied where the C
// library remaps its pages (glibc): a 100 MB paragraph by standard input, whose block grows step
// by step, then peaks at about its size, where copying it into a fresh block at each step peaked
// at twice it.
void ResizeBytes(Bytes& bytes, std::size_t size) {
    char* const resized = static_cast<char*>(std::realloc(bytes.get(), size));
    if (!resized) throw std::bad_alloc();
    static_cast<void>(bytes.release());
    bytes.reset(resized);
}

// Reads a document's text buffer a block at a time and finds its paragraphs. The block holds the
// text buffer from some point on: the part that later reads still need, then what was read since.
//
// An example, with the document "ab<P>cd</P>ef" handed over as "ab<", "P>cd</" and "P>ef":
// - Read 1: the block is "ab<", 3 bytes of text. No "<P>"; what is done goes, but the last two
//   characters stay, as a marker may begin in them: the block is "b<", scan_ 0.
// - Read 2: "b<P>cd</". "<P>" at 1: opening_ 1, and "</P>" is looked for from 4 on; not found,
//   it may still begin at 5, 6 or 7 and end in the next read: closingScan_ 5. The paragraph is
//   open, so the block keeps it from its opening marker on: "<P>cd</", opening_ 0, closingScan_ 4.
// - Read 3: "<P>cd</P>ef". "</P>" at 5: the paragraph "cd" is complete, scan_ 9; no more "<P>".
//   The block keeps "ef", scan_ 0.
// - Read 4 gives nothing: the last line gains its line end, "ef\r\n", which holds no marker.
class ParagraphReader {
    // Room in a block beyond a read and its line feeds: for the two characters kept from the read
    // before, and a last line end.
    static constexpr std::size_t kEndRoom = 64;

public:
    ParagraphReader(const DocumentReader& read, std::size_t expectedSize)
        : read_(read),
          expectedSize_(expectedSize),
          readBytes_(expectedSize > 0 ? std::min(expectedSize, kReadBytes) : kReadBytes),
          lineFeedRoom_(readBytes_ / 8 + 64),
          firstCapacity_(readBytes_ + lineFeedRoom_ + kEndRoom) {
        Resize(firstCapacity_);
    }

    // Reads on, and returns the contents of the paragraphs completed since the last call, in the
    // block; at the end of the document, of all that are left. They stay valid until the next
    // call, or with lastInUse until the call after it: the paragraphs handed out last are still
    // being converted, so the text read from then on goes to a spare block. Returns nothing once
    // the document is done.
    std::optional<std::vector<std::span<char>>> Next(bool lastInUse = false) {
        if (done_) return std::nullopt;
        if (started_) DropWhatIsDone(lastInUse && handedOut_);
        started_ = true;
        const bool atEnd = !Fill();
        done_ = atEnd;
        std::vector<std::span<char>> contents = CompleteParagraphs(atEnd);
        handedOut_ = !contents.empty();
        return contents;
    }

    // Whether the next call may keep the paragraphs handed out last in use: only when their block
    // did not grow for a long paragraph, so that one long paragraph at most, and a block, are held
    // at any time.
    bool MayReadAhead() const { return capacity_ == firstCapacity_; }

    // Whether the last paragraph handed out ran to the end of the document with no closing marker.
    bool EndedUnclosed() const { return unclosed_; }

private:
    std::string_view Text() const { return {block_.get(), ready_}; }

    // Makes the block hold at least size bytes; when it must grow, it grows to hold all that
    // remains of the document as far as its expected size tells (a long paragraph).
    void Grow(std::size_t size) {
        if (size <= capacity_) return;
        const std::size_t remaining = expectedSize_ > readTotal_ ? expectedSize_ - readTotal_ : 0;
        Resize(std::max({size, used_ + remaining + lineFeedRoom_, capacity_ + capacity_ / 2}));
    }

    // Copies the block from drop on to the front of the spare block, and swaps the two. The spare
    // gets the block's first size, or room for what it takes in and a read's line feeds.
    void MoveToSpare(std::size_t drop) {
        const std::size_t kept = used_ - drop;
        const std::size_t size = std::max(firstCapacity_, kept + lineFeedRoom_ + kEndRoom);
        if (spareCapacity_ != size) {
            spare_.reset();  // what it holds is done with
            spareCapacity_ = 0;
            ResizeBytes(spare_, size);
            spareCapacity_ = size;
        }
        std::memcpy(spare_.get(), block_.get() + drop, kept);
        std::swap(block_, spare_);
        std::swap(capacity_, spareCapacity_);
    }

    void Resize(std::size_t capacity) {
        ResizeBytes(block_, capacity);
        capacity_ = capacity;
    }

    // Reads when all that was read is text buffer bytes but for a CR waiting for the next byte,
    // and makes what was read text buffer bytes as far as the room for line feeds allows.
    // Returns false once the whole document is text buffer bytes.
    bool Fill() {
        Grow(used_ + lineFeedRoom_ + 1);  // only when an open paragraph fills the block
        if (!ended_ && used_ - ready_ <= 1) {
            const std::size_t room = std::min(capacity_ - lineFeedRoom_ - used_, readBytes_);
            const std::size_t got = read_(std::span(block_.get() + used_, room));
            ended_ = got == 0;
            readTotal_ += got;
            used_ += got;
        }
        MakeText();
        if (!ended_ || ready_ < used_) return true;
        // A last line without a line end gains one; the block always keeps the text's last two
        // characters to tell.
        if (ready_ > 0 && !Text().ends_with(kLineEnd)) {
            std::memcpy(block_.get() + used_, kLineEnd.data(), kLineEnd.size());
            used_ = ready_ = used_ + kLineEnd.size();
        }
        return false;
    }

    // Turns the bytes read after the text buffer bytes into text buffer bytes (a lone CR gains an
    // LF), as many as the room after them allows, keeping room for a last line end; the others
    // wait, moved up to make room.
    void MakeText() {
        const std::string_view raw(block_.get() + ready_, used_ - ready_);
        // A CR that ends what was read waits for the next byte, unless the document ends there.
        const std::size_t waiting = !ended_ && raw.ends_with('\r') ? 1 : 0;
        const auto [length, lone] =
            LoneCarriageReturns(raw.substr(0, raw.size() - waiting), capacity_ - used_ - kLineEnd.size());
        if (lone > 0) {
            char* const rest = block_.get() + ready_ + length;
            std::memmove(rest + lone, rest, raw.size() - length);
            AddLineFeeds(block_.get() + ready_, length, lone);
            used_ += lone;
        }
        ready_ += length + lone;
    }

    // Returns the contents of the paragraphs that the text read so far completes; at the end of
    // the document, of all that are left.
    std::vector<std::span<char>> CompleteParagraphs(bool atEnd) {
        const std::string_view text = Text();
        std::vector<std::span<char>> contents;
        for (;;) {
            if (!open_) {
                const std::size_t opening = FindMarker(text, kOpening, scan_);
                if (opening == std::string_view::npos) return contents;
                open_ = true;
                opening_ = opening;
                closingScan_ = opening + kOpening.size();
            }
            const std::size_t contentStart = opening_ + kOpening.size();
            const std::size_t closing = FindMarker(text, kClosing, closingScan_);
            if (closing == std::string_view::npos && !atEnd) {
                // A closing marker may begin in the last characters and end in the next read.
                closingScan_ =
                    std::max(contentStart, text.size() - std::min(text.size(), kClosing.size() - 1));
                return contents;
            }
            unclosed_ = closing == std::string_view::npos;
            const std::size_t contentEnd = unclosed_ ? text.size() : closing;
            contents.emplace_back(block_.get() + contentStart, contentEnd - contentStart);
            open_ = false;
            scan_ = closing == std::string_view::npos ? text.size() : closing + kClosing.size();
        }
    }

    // Moves to the front of the block what later reads still need: an open paragraph from its
    // opening marker, else the last two characters, in which an opening marker may begin; and
    // the bytes read that are not text buffer bytes yet. When the block holds paragraphs still
    // in use, they go to the front of the spare block instead, which becomes the block.
    void DropWhatIsDone(bool inUse) {
        const std::size_t drop = open_ ? opening_ : ready_ - std::min<std::size_t>(ready_, 2);
        if (inUse) {
            MoveToSpare(drop);
        } else if (drop > 0) {
            std::memmove(block_.get(), block_.get() + drop, used_ - drop);
        }
        used_ -= drop;
        ready_ -= drop;
        scan_ = std::max(scan_, drop) - drop;  // nothing between them holds an opening marker
        opening_ -= std::min(opening_, drop);
        closingScan_ -= std::min(closingScan_, drop);
    }

    const DocumentReader& read_;
    const std::size_t expectedSize_;
    const std::size_t readBytes_;      // the most read at a time
    const std::size_t lineFeedRoom_;   // room kept after what is read, for the line feeds it needs
    const std::size_t firstCapacity_;  // the block's size until a long paragraph makes it grow

    Bytes block_;
    std::size_t capacity_ = 0;
    Bytes spare_;  // where the paragraphs handed out before the last ones stood
    std::size_t spareCapacity_ = 0;
    bool handedOut_ = false;       // whether the last call handed out paragraphs
    std::size_t used_ = 0;         // bytes in the block
    std::size_t ready_ = 0;        // of them, the text buffer's; bytes read wait after them
    std::size_t readTotal_ = 0;    // bytes read from the document
    bool started_ = false;         // whether a block was read
    bool ended_ = false;           // whether the document has no more bytes
    bool done_ = false;            // whether every paragraph was returned
    std::size_t scan_ = 0;         // where the next opening marker is looked for
    bool open_ = false;            // whether a paragraph has begun and not ended yet
    std::size_t opening_ = 0;      // where its opening marker is
    std::size_t closingScan_ = 0;  // where its closing marker is looked for
    bool unclosed_ = false;        // whether a paragraph ran to the end with no closing marker
};

// Returns where each batch of paragraphs begins, then where the last one ends.
std::vector<std::size_t> BatchBounds(const std::vector<std::span<char>>& contents) {
    std::vector<std::size_t> bounds{0};
    std::size_t bytes = 0;
    for (std::size_t paragraph = 0; paragraph < contents.size(); ++paragraph) {
        bytes += contents[paragraph].size();
        if (bytes >= kBatchBytes || paragraph + 1 == contents.size()) {
            bounds.push_back(paragraph + 1);
            bytes = 0;
        }
    }
    return bounds;
}

// Returns whether text holds \ { or }, which RTF readers take for control characters. Reads
// every byte with no branch on any, so that the compiler compares many at once: a 100 MB document
// with none converted with -j 1 in 382 and 362 ms with the look, 396 and 356 ms without it
// (hyperfine, two rounds of 15 runs each, taken in turn on a shared machine): within the noise.
bool HoldsRtfControls(std::string_view text) {
    unsigned char found = 0;
    for (const char c : text) found |= static_cast<unsigned char>((c == '\\') | (c == '{') | (c == '}'));
    return found != 0;
}

// The prepared paragraphs of a batch, and whether they hold RTF's control characters unescaped.
struct PreparedBatch {
    std::vector<std::string_view> texts;
    bool rtfControls = false;
};

// Prepares the paragraphs in the batches that bounds give on up to jobs threads, and writes
// their records in order. Returns whether their text held RTF's control characters unescaped.
bool WriteRecords(const std::vector<std::span<char>>& contents, const std::vector<std::size_t>& bounds,
                  const PieceWriter& write, const ConversionOptions& options) {
    bool rtfControls = false;
    RunInOrder(
        bounds.size() - 1, options.jobs,
        [&](std::size_t batch) {
            PreparedBatch prepared;
            for (std::size_t paragraph = bounds[batch]; paragraph < bounds[batch + 1]; ++paragraph) {
                prepared.texts.push_back(PrepareParagraph(contents[paragraph]));
                if (!options.escape && !prepared.rtfControls)
                    prepared.rtfControls = HoldsRtfControls(prepared.texts.back());
            }
            return prepared;
        },
        [&](std::size_t, const PreparedBatch& prepared) {
            rtfControls = rtfControls || prepared.rtfControls;
            for (const std::string_view text : prepared.texts) {
                write(kRecordStart);
                WriteRecordText(text, options.width, write, options.escape);
                write(kLineEnd);
                write(kLineEnd);
            }
        });
    return rtfControls;
}

// Writes the records of contents, and returns the paragraphs that reader reads next. With more
// than one job and more than a batch of content in a block that holds no long paragraph, the
// reading runs meanwhile on a thread of its own, so that reading and scanning the next block
// overlap preparing and writing this one. On two cores, where writing the output is the longest
// of the three, the gain is small: a 100 MB document of ordinary paragraphs converted into a
// memory file system in 126 and 141 ms with it, 142 and 166 ms without (hyperfine, medians of
// two rounds of 30 runs each).
// Sets rtfControls when the paragraphs' text held RTF's control characters unescaped.
std::optional<std::vector<std::span<char>>> WriteRecordsReadingOn(
    ParagraphReader& reader, const std::vector<std::span<char>>& contents, const PieceWriter& write,
    const ConversionOptions& options, bool& rtfControls) {
    std::optional<std::vector<std::span<char>>> next;
    std::exception_ptr failure;
    std::jthread reading;  // joined before next and failure go
    const std::vector<std::size_t> bounds = BatchBounds(contents);
    if (options.jobs > 1 && bounds.size() > 2 && reader.MayReadAhead()) {
        try {
            reading = std::jthread([&] {
                try {
                    next = reader.Next(true);
                } catch (...) {
                    failure = std::current_exception();
                }
            });
        } catch (const std::system_error&) {  // no thread: the reading comes after
        }
    }
    if (WriteRecords(contents, bounds, write, options)) rtfControls = true;
    if (!reading.joinable()) return reader.Next();
    reading.join();
    if (failure) std::rethrow_exception(failure);
    return next;
}

}  // namespace

std::optional<std::string> OptionsProblem(const ConversionOptions& options) {
    if (options.width < kMinimumWidth || options.width > kMaximumWidth)
        return "width " + std::to_string(options.width) + " is not from " + std::to_string(kMinimumWidth) +
               " to " + std::to_string(kMaximumWidth);
    if (options.jobs < 1 || options.jobs > kMostJobs)
        return "jobs " + std::to_string(options.jobs) + " is not from 1 to " + std::to_string(kMostJobs);
    return std::nullopt;
}

DocumentSummary ConvertDocument(const DocumentReader& read, std::size_t expectedSize,
                                const PieceWriter& write, const ConversionOptions& options) {
    if (const auto problem = OptionsProblem(options)) throw std::invalid_argument(*problem);
    ParagraphReader reader(read, expectedSize);
    // The first read comes before the header, so that a document that cannot be read at all
    // writes nothing.
    auto contents = reader.Next();
    for (const std::string_view piece : {kRtfHeader1, kLineEnd, kRtfHeader2, kLineEnd}) write(piece);
    std::size_t paragraphs = 0;
    bool rtfControls = false;
    while (contents) {
        auto next = WriteRecordsReadingOn(reader, *contents, write, options, rtfControls);
        paragraphs += contents->size();
        contents = std::move(next);
    }
    for (const std::string_view piece : {kLineEnd, kRtfFooter1, kLineEnd, kRtfFooter2, kLineEnd})
        write(piece);
    return {paragraphs, reader.EndedUnclosed(), rtfControls};
}

DocumentSummary ConvertDocument(std::string_view fileBytes, const PieceWriter& write,
                                const ConversionOptions& options) {
    const std::size_t size = fileBytes.size();
    const DocumentReader read = [&fileBytes](std::span<char> room) {
        const std::size_t given = std::min(room.size(), fileBytes.size());
        if (given > 0) std::memcpy(room.data(), fileBytes.data(), given);
        fileBytes.remove_prefix(given);
        return given;
    };
    return ConvertDocument(read, size, write, options);
}

std::string ConvertDocument(std::string_view fileBytes, const ConversionOptions& options) {
    std::string rtf;
    rtf.reserve(fileBytes.size() + kRtfHeader1.size() + kRtfHeader2.size() + 64);
    ConvertDocument(
        fileBytes, [&rtf](std::string_view piece) { rtf.append(piece); }, options);
    return rtf;
}

}  // namespace tarvel
