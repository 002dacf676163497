#include "document.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ordered_jobs.h"

namespace tarvel {
namespace {

constexpr std::string_view kOpening = "<P>";
constexpr std::string_view kClosing = "</P>";

// A document is read in blocks of at most this many bytes (the whole document, when smaller),
// into memory that stays mapped from block to block. A paragraph longer than a block makes the
// block grow to hold it.
constexpr std::size_t kBlockBytes = 16 << 20;
// Room beyond the document's expected size: to see its end without growing the block, and for
// the line ends it may gain.
constexpr std::size_t kSlackBytes = 64;
// A block for a document of unknown size.
constexpr std::size_t kUnknownSizeBlockBytes = 1 << 16;
// Paragraphs are prepared in batches of about this much content: enough to make a thread's
// start-up worth it, few enough that a block of a few megabytes still keeps every core busy.
constexpr std::size_t kBatchBytes = 1 << 18;

// Returns how many CRs of text have no LF after them; a CR that ends text has none.
std::size_t CountLoneCarriageReturns(std::string_view text) {
    std::size_t lone = 0;
    for (auto at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1)) {
        if (at + 1 == text.size() || text[at + 1] != '\n') ++lone;
    }
    return lone;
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

// The conversion of one document, read a block at a time. The block holds the document's text
// buffer from some point on: the part of it that later blocks still need, then what was read.
class BlockConversion {
public:
    BlockConversion(const DocumentReader& read, std::size_t expectedSize, int width, const PieceWriter& write,
                    unsigned jobs)
        : read_(read), expectedSize_(expectedSize), width_(width), write_(write), jobs_(jobs) {
        Resize(expectedSize > 0 ? std::min(expectedSize, kBlockBytes) + kSlackBytes : kUnknownSizeBlockBytes);
    }

    void Run() {
        for (const std::string_view piece : {kRtfHeader1, kLineEnd, kRtfHeader2, kLineEnd}) write_(piece);
        for (bool more = true; more;) {
            more = ReadBlock();
            WriteRecords(CompleteParagraphs(!more));
            if (more) DropWhatIsDone();
        }
        for (const std::string_view piece : {kLineEnd, kRtfFooter1, kLineEnd, kRtfFooter2, kLineEnd})
            write_(piece);
    }

private:
    std::string_view Text() const { return {block_.get(), ready_}; }

    // Makes the block hold at least size bytes; when it must grow, it grows to hold all that
    // remains of the document as far as its expected size tells (a long paragraph).
    void Grow(std::size_t size) {
        if (size <= capacity_) return;
        const std::size_t remaining = expectedSize_ > readBytes_ ? expectedSize_ - readBytes_ : 0;
        Resize(std::max({size, used_ + remaining + kSlackBytes, capacity_ + capacity_ / 2}));
    }

    void Resize(std::size_t capacity) {
        auto resized = std::make_unique_for_overwrite<char[]>(capacity);
        if (used_ > 0) std::memcpy(resized.get(), block_.get(), used_);
        block_ = std::move(resized);
        capacity_ = capacity;
    }

    // Reads what the block has room for and makes it text buffer bytes. Returns false at the end
    // of the document, once the text buffer's last line end is there.
    bool ReadBlock() {
        Grow(used_ + 1);
        const std::size_t got = read_(std::span(block_.get() + used_, capacity_ - used_));
        readBytes_ += got;
        used_ += got;
        const bool atEnd = got == 0;
        // A CR that ends what was read waits for the next byte, unless the document ends there.
        const std::size_t waiting = !atEnd && used_ > ready_ && block_[used_ - 1] == '\r' ? 1 : 0;
        const std::size_t length = used_ - waiting - ready_;
        if (const std::size_t lone = CountLoneCarriageReturns({block_.get() + ready_, length}); lone > 0) {
            Grow(used_ + lone);
            if (waiting) block_[used_ - 1 + lone] = '\r';
            AddLineFeeds(block_.get() + ready_, length, lone);
            used_ += lone;
        }
        ready_ = used_ - waiting;
        // A last line without a line end gains one. The block always keeps the text's last two
        // characters to tell.
        if (atEnd && ready_ > 0 && !Text().ends_with(kLineEnd)) {
            Grow(used_ + kLineEnd.size());
            std::memcpy(block_.get() + used_, kLineEnd.data(), kLineEnd.size());
            used_ = ready_ = used_ + kLineEnd.size();
        }
        return !atEnd;
    }

    // Returns the contents of the paragraphs that the text read so far completes; at the end of
    // the document, of all that are left.
    std::vector<std::span<char>> CompleteParagraphs(bool atEnd) {
        const std::string_view text = Text();
        std::vector<std::span<char>> contents;
        for (;;) {
            if (!open_) {
                const std::size_t opening = text.find(kOpening, scan_);
                if (opening == std::string_view::npos) return contents;
                open_ = true;
                opening_ = opening;
                closingScan_ = opening + kOpening.size();
            }
            const std::size_t contentStart = opening_ + kOpening.size();
            const std::size_t closing = text.find(kClosing, closingScan_);
            if (closing == std::string_view::npos && !atEnd) {
                // A closing marker may begin in the last characters and end in the next block.
                closingScan_ =
                    std::max(contentStart, text.size() - std::min(text.size(), kClosing.size() - 1));
                return contents;
            }
            const std::size_t contentEnd = closing == std::string_view::npos ? text.size() : closing;
            contents.emplace_back(block_.get() + contentStart, contentEnd - contentStart);
            open_ = false;
            scan_ = closing == std::string_view::npos ? text.size() : closing + kClosing.size();
        }
    }

    // Prepares the paragraphs in batches, side by side, and writes their records in order.
    void WriteRecords(const std::vector<std::span<char>>& contents) {
        const std::vector<std::size_t> bounds = BatchBounds(contents);
        RunInOrder(
            bounds.size() - 1, jobs_,
            [&](std::size_t batch) {
                std::vector<std::string_view> prepared;
                for (std::size_t paragraph = bounds[batch]; paragraph < bounds[batch + 1]; ++paragraph)
                    prepared.push_back(PrepareParagraph(contents[paragraph]));
                return prepared;
            },
            [&](std::size_t, const std::vector<std::string_view>& prepared) {
                for (const std::string_view text : prepared) {
                    write_(kRecordStart);
                    WriteRecordText(text, width_, write_);
                    write_(kLineEnd);
                    write_(kLineEnd);
                }
            });
    }

    // Moves to the front of the block what later blocks still need: an open paragraph from its
    // opening marker, else the last two characters, in which an opening marker may begin.
    void DropWhatIsDone() {
        const std::size_t drop = open_ ? opening_ : ready_ - std::min<std::size_t>(ready_, 2);
        if (drop == 0) return;
        std::memmove(block_.get(), block_.get() + drop, used_ - drop);
        used_ -= drop;
        ready_ -= drop;
        scan_ = std::max(scan_, drop) - drop;  // nothing between them holds an opening marker
        opening_ -= std::min(opening_, drop);
        closingScan_ -= std::min(closingScan_, drop);
    }

    const DocumentReader& read_;
    const std::size_t expectedSize_;
    const int width_;
    const PieceWriter& write_;
    const unsigned jobs_;

    std::unique_ptr<char[]> block_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;         // bytes in the block
    std::size_t ready_ = 0;        // of them, the text buffer's; a CR may wait after them
    std::size_t readBytes_ = 0;    // bytes read from the document
    std::size_t scan_ = 0;         // where the next opening marker is looked for
    bool open_ = false;            // whether a paragraph has begun and not ended yet
    std::size_t opening_ = 0;      // where its opening marker is
    std::size_t closingScan_ = 0;  // where its closing marker is looked for
};

}  // namespace

std::string BuildTextBuffer(std::string bytes) {
    const std::size_t length = bytes.size();
    const std::size_t lone = CountLoneCarriageReturns(bytes);
    bytes.resize(length + lone);
    AddLineFeeds(bytes.data(), length, lone);
    // A last line without a line end is still a line.
    if (!bytes.empty() && !bytes.ends_with(kLineEnd)) bytes.append(kLineEnd);
    return bytes;
}

void ConvertDocument(const DocumentReader& read, std::size_t expectedSize, int width,
                     const PieceWriter& write, unsigned jobs) {
    BlockConversion(read, expectedSize, width, write, jobs).Run();
}

void ConvertDocument(std::string_view fileBytes, int width, const PieceWriter& write, unsigned jobs) {
    const std::size_t size = fileBytes.size();
    const DocumentReader read = [&fileBytes](std::span<char> room) {
        const std::size_t given = std::min(room.size(), fileBytes.size());
        if (given > 0) std::memcpy(room.data(), fileBytes.data(), given);
        fileBytes.remove_prefix(given);
        return given;
    };
    ConvertDocument(read, size, width, write, jobs);
}

std::string ConvertDocument(std::string_view fileBytes, int width) {
    std::string rtf;
    rtf.reserve(fileBytes.size() + kRtfHeader1.size() + kRtfHeader2.size() + 64);
    ConvertDocument(fileBytes, width, [&rtf](std::string_view piece) { rtf.append(piece); });
    return rtf;
}

}  // namespace tarvel
