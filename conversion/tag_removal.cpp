#include "tag_removal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Why this file: the rules remove tags one at a time, each removal one pass over the whole
// paragraph, so a paragraph of many distinct tags takes time quadratic in its length. On the
// benchmarks' tag-heavy paragraph of 100 KB the rules applied step by step take about 0.22 s,
// this file about 0.3 ms (bench/conversion_bench.cpp, the two TagHeavy benchmarks).
// The same result comes from one pass, right to left, over the paragraph's "stretches": a
// stretch is the text after one "<" up to the next "<". In this file a tag is kept without its
// opening "<", as the start of a stretch.
// - A tag holds no "<" but its first one, so an occurrence of it is always the start of a
//   stretch. Removing it also removes that "<", and what is left of the stretch (its
//   "remnant") joins the end of the stretch before it.
// - The text after the last ">" never changes again, and the last ">" lies in the last stretch
//   that still holds one: that stretch (the "frontier") gives the next tag.
// Each removal is an "iteration", numbered from 1. A stretch before the frontier goes at the
// first iteration whose tag starts it, given the remnants that had joined it by then; if none
// does, once everything after it is resolved it is the frontier itself: it gives the next
// tag, or, holding no ">", stays as it is.
//
// An example, on the ten characters "<b<i>><i>x". Step by step, the last ">" (the 9th) and the
// nearest "<" before it give the tag "<i>", whose two occurrences go, leaving "<b>x"; then
// "<b>" goes, leaving "x". Here the stretches "b", "i>>" and "i>x" are read right to left:
// - "i>x" is the frontier (no tag is known yet and it holds the last ">"): iteration 1 takes
//   its tag "i>", and the "x" after it is final.
// - "i>>" starts with "i>" (a "candidate": a start that ends in ">"), the tag of iteration 1,
//   so iteration 1 removes it; its remnant ">" joins the stretch before it after iteration 1.
// - "b" starts with no tag of iteration 1; from then on it is "b>", and no later iteration is
//   known: it is the frontier, and iteration 2 takes its tag "b>", leaving nothing.
// Nothing stands before the first "<", so the result is "x".

namespace tarvel {
namespace {

// Hashes of texts that grow at their end, keyed together with their length.
class GrowingHash {
public:
    void Append(char c) {
        hash_ = hash_ * 0x100000001b3ULL + static_cast<unsigned char>(c) + 1;
        ++length_;
    }
    // Mixed, so that both its top bits (which give the slot) and its low bits (which give the
    // mark) depend on every character.
    std::uint64_t Key() const {
        std::uint64_t key = hash_ ^ (length_ * 0x9e3779b97f4a7c15ULL);
        key = (key ^ (key >> 32)) * 0xd6e8feb86659fd93ULL;
        return key ^ (key >> 32);
    }

private:
    std::uint64_t hash_ = 0;
    std::uint64_t length_ = 0;
};

std::uint64_t KeyOf(std::string_view text) {
    GrowingHash hash;
    for (const char c : text) hash.Append(c);
    return hash.Key();
}

// Returns the position of the last c in text before end, or npos. Reads eight characters at
// a time, where string_view::rfind reads one: with rfind, ordinary paragraphs convert about
// 1.15 times slower (BM_TransformParagraph_Ordinary). The last c in a word is found from its
// bits, with no loop over its characters, whose length the processor cannot predict: with
// that loop, the 10 MB tag-heavy paragraph converted 1.09 times slower, ordinary ones 1.08.
std::size_t FindLast(std::string_view text, char c, std::size_t end) {
    constexpr std::uint64_t kLowBits = 0x7f7f7f7f7f7f7f7fULL;
    const std::uint64_t pattern = 0x0101010101010101ULL * static_cast<unsigned char>(c);
    for (; end >= 8; end -= 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + end - 8, 8);
        const std::uint64_t matches = word ^ pattern;  // a zero byte where c stands
        // The top bit of each zero byte, and no other bit.
        const std::uint64_t found = ~(((matches & kLowBits) + kLowBits) | matches | kLowBits);
        if (found == 0) continue;
        // The number of characters after the last c, counted in bits.
        const int after =
            std::endian::native == std::endian::little ? std::countl_zero(found) : std::countr_zero(found);
        return end - 1 - static_cast<std::size_t>(after) / 8;
    }
    while (end > 0) {
        if (text[--end] == c) return end;
    }
    return std::string_view::npos;
}

// Returns how many characters of text are "<" and how many are ">", in one pass (two passes
// took 3% more of the instructions of a 10 MB document of ordinary paragraphs). Counting into
// a byte per block of 255 characters lets the compiler compare many characters at once: with
// std::count, counting into a size_t, ordinary paragraphs converted 1.25 times slower
// (BM_TransformParagraph_Ordinary).
std::pair<std::size_t, std::size_t> CountAngleBrackets(std::string_view text) {
    std::size_t opening = 0;
    std::size_t closing = 0;
    for (std::size_t at = 0; at < text.size(); at += 255) {
        std::uint8_t openingInBlock = 0;
        std::uint8_t closingInBlock = 0;
        for (const char x : text.substr(at, 255)) {
            openingInBlock = static_cast<std::uint8_t>(openingInBlock + (x == '<'));
            closingInBlock = static_cast<std::uint8_t>(closingInBlock + (x == '>'));
        }
        opening += openingInBlock;
        closing += closingInBlock;
    }
    return {opening, closing};
}

// The tags removed so far (without their opening "<"), one per iteration. Index holds the
// paragraph's positions and iteration numbers, with its top bit to spare.
//
// Each distinct text is kept once, in texts_, followed by a "<" (which no tag holds). A table
// with open addressing finds a text's latest iteration. Per slot it holds a byte (the "mark",
// made of low bits of the key) and the iteration, in two arrays: looking up a start that is no
// tag (the usual case) reads marks alone, so more of the table stays in the cache. This removes
// the tags of the 10 MB tag-heavy paragraph in 45 ms; 24-byte slots (key, iteration, a flag) in a
// table that grows by doubling, with each iteration's text copied and repeats kept in a map of
// vectors, take 160 ms and 7 times the memory.
//
// A text that comes back at later iterations (a "repeat") chains each iteration to the one
// before it with the same text. A lookup wants the first iteration with its text from a given one
// on; link by link, that takes as many steps as the text came back since. So each link also has a
// jump further back, set as in a skew-binary random-access list (Myers, "An applicative
// random-access stack", 1983): the jumps span 1, 3, 7, 15... links. Numbering the links of a
// chain by their depth, 0 for the text's first iteration, the jumps of depths 1 to 15 go to
//   depth  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15
//   jump   0  1  0  3  4  3  0  7  8  7 10 11 10  7  0
// From depth 14, looking for the first at or after depth 2: the jump to 7 stays at or after 2
// and is taken; 7's jump to 0 would pass 2, so the walk steps to 6; 6's jump to 3 is taken; 3's
// jump to 0 would pass 2, so it steps to 2, whose previous link (1) is before 2: found, in
// 14 -> 7 -> 6 -> 3 -> 2, four steps where link by link takes twelve. A walk takes at most about
// twice the logarithm of the chain's length. On BM_RemoveTags_RepeatChains (a tag that comes back
// 1,000 times, looked up by a million copies of it in front) tag removal takes 70 ms with the
// jumps and 4.5 s link by link, 63 times as long; at 100 times, 17 times as long. The test
// Pathological.LongRepeatChains times out link by link.
template <typename Index>
class TagHistory {
public:
    static constexpr Index kRepeat = Index{1} << (std::numeric_limits<Index>::digits - 1);

    // Each iteration removes for good at least its tag with its "<", so the texts of a
    // paragraph of size characters, each kept with a "<", take at most size characters: they
    // are never copied to a larger buffer. The table starts large enough for expectedTags at
    // most 7/8 full, and doubles when it is fuller.
    TagHistory(std::size_t size, std::size_t expectedTags) {
        texts_.reserve(size);
        entries_.reserve(expectedTags);
        Resize(std::max(1, static_cast<int>(std::bit_width(expectedTags * 8 / 7))));
    }

    std::size_t Iterations() const { return entries_.size(); }
    std::size_t Longest() const { return longest_; }

    // Adds the next iteration's tag, whose key is key.
    void Add(std::string_view tag, std::uint64_t key) {
        const std::size_t at = SlotOf(key, tag);
        if (marks_[at] == 0) {
            entries_.push_back(static_cast<Index>(texts_.size()));
            texts_.append(tag);
            texts_.push_back('<');
            marks_[at] = MarkOf(key);
            ++used_;
        } else {
            const Index previous = latest_[at];
            entries_.push_back(static_cast<Index>(kRepeat | repeats_.size()));
            repeats_.push_back({TextOffset(previous), previous, JumpAfter(previous), Depth(previous) + 1});
        }
        latest_[at] = static_cast<Index>(entries_.size());
        longest_ = std::max(longest_, tag.size());
        if (used_ * 8 > marks_.size() * 7) Grow();
    }

    // Returns the first iteration in [first, last] (first >= 1) whose tag is text (whose key
    // is key), or 0.
    std::size_t FirstOf(std::uint64_t key, std::string_view text, std::size_t first, std::size_t last) const {
        const std::size_t at = SlotOf(key, text);
        if (marks_[at] == 0 || latest_[at] < first) return 0;
        // Back along the chain, by jumps where they stay at or after first.
        std::size_t iteration = latest_[at];
        while (Previous(iteration) >= first) {
            iteration = Jump(iteration) >= first ? Jump(iteration) : Previous(iteration);
        }
        return iteration <= last ? iteration : 0;
    }

private:
    // What a repeat's iteration chains to; Previous is the latest iteration before it with the
    // same text, Depth the number of those.
    struct Repeat {
        Index textOffset, previous, jump, depth;
    };

    // Returns the slot holding text (whose key is key), or the free slot where it would go.
    std::size_t SlotOf(std::uint64_t key, std::string_view text) const {
        const std::size_t mask = marks_.size() - 1;
        const std::uint8_t mark = MarkOf(key);
        for (std::size_t at = key >> shift_;; at = (at + 1) & mask) {
            if (marks_[at] == 0 || (marks_[at] == mark && Holds(latest_[at], text))) return at;
        }
    }

    static std::uint8_t MarkOf(std::uint64_t key) { return static_cast<std::uint8_t>(key | 0x80); }

    bool Holds(std::size_t iteration, std::string_view text) const {
        const std::size_t offset = TextOffset(iteration);
        return texts_.compare(offset, text.size(), text) == 0 && texts_[offset + text.size()] == '<';
    }

    const Repeat* RepeatOf(std::size_t iteration) const {
        const Index entry = entries_[iteration - 1];
        return (entry & kRepeat) != 0 ? &repeats_[entry & ~kRepeat] : nullptr;
    }
    Index TextOffset(std::size_t iteration) const {
        const Repeat* repeat = RepeatOf(iteration);
        return repeat ? repeat->textOffset : entries_[iteration - 1];
    }
    // The first iteration of a text has no previous one (0) and jumps to itself.
    Index Previous(std::size_t iteration) const {
        const Repeat* repeat = RepeatOf(iteration);
        return repeat ? repeat->previous : 0;
    }
    Index Jump(std::size_t iteration) const {
        const Repeat* repeat = RepeatOf(iteration);
        return repeat ? repeat->jump : static_cast<Index>(iteration);
    }
    Index Depth(std::size_t iteration) const {
        const Repeat* repeat = RepeatOf(iteration);
        return repeat ? repeat->depth : 0;
    }

    // Returns the jump of a repeat that follows previous. As in a skew-binary list, when the
    // jumps of previous and of where it jumps to span as many links, the new jump spans both
    // and one link more; else it goes to previous.
    Index JumpAfter(Index previous) const {
        const Index jump = Jump(previous);
        return Depth(previous) - Depth(jump) == Depth(jump) - Depth(Jump(jump)) ? Jump(jump) : previous;
    }

    // Makes the table empty, with 2^bits slots.
    void Resize(int bits) {
        shift_ = 64 - bits;
        marks_.assign(std::size_t{1} << bits, 0);
        latest_ = std::make_unique_for_overwrite<Index[]>(marks_.size());
    }

    // Doubles the table and places every iteration again, in order, so that each slot ends
    // with its text's latest.
    void Grow() {
        Resize(64 - shift_ + 1);
        for (std::size_t iteration = 1; iteration <= Iterations(); ++iteration) {
            const std::size_t offset = TextOffset(iteration);
            const auto text = std::string_view(texts_).substr(offset, texts_.find('<', offset) - offset);
            const std::uint64_t key = KeyOf(text);
            const std::size_t at = SlotOf(key, text);
            marks_[at] = MarkOf(key);
            latest_[at] = static_cast<Index>(iteration);
        }
    }

    std::string texts_;
    // Per iteration: the offset of its text in texts_, or kRepeat and its place in repeats_.
    std::vector<Index> entries_;
    std::vector<Repeat> repeats_;
    // The table: per slot a mark (0 for a free slot) and the latest iteration, which is read
    // only once the mark is set (the pages of slots never used take no memory); a key's first
    // slot is given by its top bits.
    int shift_ = 64;
    std::size_t used_ = 0;  // slots in use
    std::vector<std::uint8_t> marks_;
    std::unique_ptr<Index[]> latest_;
    std::size_t longest_ = 0;
};

// What is left of a stretch that an iteration removed, ending at end: it joins the end of the
// stretch before it after that iteration.
struct Remnant {
    std::size_t end;
    std::size_t iteration;
};

// A start of a stretch that ends with ">": the only kind a tag can be.
struct Candidate {
    std::size_t length;
    std::uint64_t key;
};

// A candidate that is a known tag: the first iteration that has it, and its length.
struct KnownStart {
    std::size_t iteration = 0;
    std::size_t length = 0;
};

// The iteration that removes a stretch, and how much of what follows had joined it by then.
struct Removal {
    std::size_t iteration;
    std::size_t tagLength;
    std::size_t contentEnd;      // the stretch and the remnants joined, up to here
    std::size_t remnantsJoined;  // remnants_ from this index on are among them
};

template <typename Index>
class TagRemover {
public:
    TagRemover(std::span<char> text, std::size_t expectedTags)
        : text_(text),
          read_(text.size()),
          begin_(read_),
          final_(read_),
          history_(text.size(), expectedTags) {}

    // Returns what is left of the text, at its end.
    std::span<char> Run() {
        for (;;) {
            // The stretch that ends at read_ moves, without its "<", to end at begin_.
            const std::size_t open = FindLast(Text(), '<', read_);
            const std::size_t stretchStart = open == std::string::npos ? 0 : open + 1;
            const std::size_t length = read_ - stretchStart;
            begin_ -= length;
            std::memmove(text_.data() + begin_, text_.data() + stretchStart, length);
            if (open == std::string_view::npos) break;  // the rest has no "<": nothing to remove
            read_ = open;
            if (const std::optional<Removal> removal = EarlierIterationRemoving(begin_ + length)) {
                RemoveStart(*removal);
            } else {
                TakeNextTag();
            }
        }
        return text_.subspan(begin_);
    }

private:
    std::string_view Text() const { return {text_.data(), text_.size()}; }

    // Returns the first known iteration whose tag starts the stretch at [begin_, stretchEnd),
    // given the remnants that join it as iterations pass, if there is one.
    std::optional<Removal> EarlierIterationRemoving(std::size_t stretchEnd) {
        candidates_.clear();
        GrowingHash hash;
        std::size_t walked = begin_;
        std::size_t contentEnd = stretchEnd;
        std::size_t first = 1;
        for (std::size_t joined = remnants_.size();; --joined) {
            // The content up to contentEnd holds from iteration first to iteration last.
            const std::size_t last = joined > 0 ? remnants_[joined - 1].iteration : history_.Iterations();
            const std::size_t reach = begin_ + std::min(contentEnd - begin_, history_.Longest());
            for (; walked < reach; ++walked) {
                hash.Append(text_[walked]);
                if (text_[walked] == '>') candidates_.push_back({walked + 1 - begin_, hash.Key()});
            }
            if (first <= last) {
                const KnownStart start = FirstIterationStarting(first, last);
                if (start.iteration != 0) return Removal{start.iteration, start.length, contentEnd, joined};
            }
            if (joined == 0) return std::nullopt;
            contentEnd = remnants_[joined - 1].end;
            first = last + 1;
        }
    }

    // Returns the first iteration in [first, last] whose tag is a candidate (0 if none).
    KnownStart FirstIterationStarting(std::size_t first, std::size_t last) const {
        KnownStart earliest;
        for (const Candidate& candidate : candidates_) {
            const auto start = Text().substr(begin_, candidate.length);
            const std::size_t upTo = earliest.iteration == 0 ? last : earliest.iteration - 1;
            if (const std::size_t found = history_.FirstOf(candidate.key, start, first, upTo)) {
                earliest = {found, candidate.length};
            }
        }
        return earliest;
    }

    // Removes the tag that starts the stretch; what is left of the stretch and of the
    // remnants joined to it waits, as one remnant, for the stretch before it.
    void RemoveStart(const Removal& removal) {
        begin_ += removal.tagLength;
        remnants_.resize(removal.remnantsJoined);
        if (removal.contentEnd > begin_) remnants_.push_back({removal.contentEnd, removal.iteration});
    }

    // The stretch is the frontier: with every remnant joined it reaches final_. What follows
    // its last ">" is final; the rest is the next iteration's tag. A stretch with no ">" is
    // final whole, its "<" included.
    void TakeNextTag() {
        remnants_.clear();
        const auto content = Text().substr(begin_, final_ - begin_);
        const std::size_t close = FindLast(content, '>', content.size());
        if (close == std::string_view::npos) {
            text_[--begin_] = '<';
        } else {
            const std::string_view tag = content.substr(0, close + 1);
            history_.Add(tag, KeyOf(tag));
            begin_ += close + 1;
        }
        final_ = begin_;
    }

    // The text is compacted in place towards its end, the stretches read from its end.
    std::span<char> text_;
    // [0, read_) is not read yet; the "<" of the stretch being resolved stood at read_.
    std::size_t read_;
    // [begin_, final_) is the stretch being resolved (without its "<"), then the remnants
    // waiting for it; begin_ is above read_, so the "<" can be put back at begin_ - 1.
    std::size_t begin_;
    // [final_, size) is final: no later iteration changes it.
    std::size_t final_;
    TagHistory<Index> history_;
    // The remnants in [begin_, final_) after the stretch, the nearest at the back. Each joins
    // after its iteration, so the iterations fall from the front to the back.
    std::vector<Remnant> remnants_;
    // The starts of the stretch being resolved that could be a known tag.
    std::vector<Candidate> candidates_;
};

// What is left of a text after some of its tags went, at its end, and whether every tag that
// goes is gone.
struct PartialRemoval {
    std::span<char> left;
    bool done;
};

// Removes the tags of a text with few "<" by the rules themselves, tag by tag: each tag costs a
// look at every "<" and one move of what stays before its last occurrence. Most paragraphs hold
// a few tags, such as "<b>" and "</b>", that come back many times; TagRemover's stretches,
// hashes and history pay off only when tags are many. Removing the tags of a 20 MB document of
// ordinary paragraphs took 147 million instructions with TagRemover alone, 60 million with this
// first (valgrind --tool=callgrind, tvl2rtf -j 1). It stops, leaving the rest to TagRemover, when
// the text holds more than kFewOpenings "<" (it reads no further then) or still has tags after
// kFewTags of them went, which bounds its moves to that many passes over the text.
PartialRemoval RemoveFewTags(std::span<char> text) {
    constexpr std::size_t kFewOpenings = 256;
    constexpr std::size_t kFewTags = 8;
    const std::string_view view(text.data(), text.size());
    // Where the "<" of what is left stand, in order.
    std::array<std::size_t, kFewOpenings> openings;
    std::size_t count = 0;
    for (std::size_t at = view.find('<'); at != std::string_view::npos; at = view.find('<', at + 1)) {
        if (count == kFewOpenings) return {text, false};
        openings[count++] = at;
    }
    std::size_t begin = 0;            // what is left is text[begin, size)
    std::size_t final = text.size();  // from here on it never changes
    std::string tag;
    for (std::size_t tags = 0;; ++tags) {
        // A ">" before the first "<" has no "<" before it: the search ends there.
        if (count == 0) return {text.subspan(begin), true};
        const std::size_t lastClose = FindLast(view.substr(openings[0]), '>', final - openings[0]);
        if (lastClose == std::string_view::npos) return {text.subspan(begin), true};
        const std::size_t close = openings[0] + lastClose;
        while (openings[count - 1] > close) --count;  // a "<" after it stays as it is
        if (tags == kFewTags) return {text.subspan(begin), false};
        tag.assign(view.substr(openings[count - 1], close + 1 - openings[count - 1]));
        // Right to left, each occurrence goes and what stays after it moves up to end at to.
        // Every move lands at or after the end of the last occurrence found, so the text still
        // to be compared is as it was.
        std::size_t to = close + 1;
        std::size_t stayingEnd = close + 1;  // what stays after the occurrences found ends here
        // The openings that stay gather at the back, openings[kept, count): those of the text
        // not moved yet first, then from moved on those already at their new place.
        std::size_t kept = count;
        std::size_t moved = count;
        const auto moveStaying = [&](std::size_t from) {
            const std::size_t length = stayingEnd - from;
            to -= length;
            std::memmove(text.data() + to, text.data() + from, length);
            for (std::size_t i = kept; i < moved; ++i) openings[i] += to - from;
            moved = kept;
        };
        for (std::size_t i = count; i-- > 0;) {
            const std::size_t at = openings[i];
            // Most "<" start another tag, which its second character or the place of its ">" tells.
            const bool occurs = at + tag.size() <= view.size() && view[at + 1] == tag[1] &&
                                view[at + tag.size() - 1] == '>' && view.substr(at, tag.size()) == tag;
            if (!occurs) {
                openings[--kept] = at;
                continue;
            }
            moveStaying(at + tag.size());
            stayingEnd = at;
        }
        moveStaying(begin);
        begin = to;
        final = close + 1;
        std::copy(openings.begin() + kept, openings.begin() + count, openings.begin());
        count -= kept;
    }
}

}  // namespace

std::span<char> RemoveTagsFromContent(std::span<char> whole) {
    if (std::string_view(whole.data(), whole.size()).find('>') == std::string_view::npos) return whole;
    const auto [content, done] = RemoveFewTags(whole);
    if (done) return content;
    const std::string_view text(content.data(), content.size());
    // Each iteration removes a "<" and a ">". The paragraph is expected to hold tags at the
    // rate of its last megabyte (all of it, if shorter), which the removal reads first anyway:
    // counting them over the whole of a 50 MB paragraph took about 8% of its conversion.
    const std::string_view sample = text.substr(text.size() - std::min(text.size(), std::size_t{1} << 20));
    const auto [opening, closing] = CountAngleBrackets(sample);
    const std::size_t expectedTags = std::min(opening, closing) * (text.size() / sample.size());
    // The history keeps positions and iteration numbers, which are at most the paragraph's
    // size, with a bit to spare: 32 bits do below 2^31 characters.
    if (content.size() < TagHistory<std::uint32_t>::kRepeat)
        return TagRemover<std::uint32_t>(content, expectedTags).Run();
    return TagRemover<std::uint64_t>(content, expectedTags).Run();
}

}  // namespace tarvel
