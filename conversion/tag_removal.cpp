#include "tag_removal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Why this file: the rules remove tags one at a time, each removal one pass over the whole
// paragraph, so a paragraph of many distinct tags takes time quadratic in its length. On the
// benchmarks' tag-heavy paragraph of 100 KB the rules applied step by step take about 0.23 s,
// this file about 0.5 ms (bench/conversion_bench.cpp, the two TagHeavy benchmarks).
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
    std::uint64_t Key() const { return hash_ ^ (length_ * 0x9e3779b97f4a7c15ULL); }

private:
    std::uint64_t hash_ = 0;
    std::uint64_t length_ = 0;
};

// Returns the position of the last c in text before end, or npos. Reads eight characters at
// a time, where string_view::rfind reads one: with rfind, ordinary paragraphs convert about
// 1.15 times slower (BM_TransformParagraph_Ordinary).
std::size_t FindLast(std::string_view text, char c, std::size_t end) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
    for (; end >= 8; end -= 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + end - 8, 8);
        const std::uint64_t matches = word ^ pattern;  // a zero byte where c stands
        if (((matches - kOnes) & ~matches & kHighBits) != 0) break;
    }
    while (end > 0) {
        if (text[--end] == c) return end;
    }
    return std::string_view::npos;
}

std::uint64_t KeyOf(std::string_view text) {
    GrowingHash hash;
    for (const char c : text) hash.Append(c);
    return hash.Key();
}

// The tags removed so far (without their opening "<"), one per iteration. They are found by
// key in a table with open addressing, so that looking up a start that is no tag (the usual
// case) costs one probe; the few keys that come back at later iterations keep the later ones
// on the side.
class TagHistory {
public:
    std::size_t Iterations() const { return tags_.size(); }
    std::size_t Longest() const { return longest_; }
    std::size_t Length(std::size_t iteration) const { return tags_[iteration - 1].length; }

    void Add(std::string_view tag) {
        const std::uint64_t key = KeyOf(tag);
        Slot& slot = SlotOf(key);
        const std::size_t latest = slot.first == 0 ? 0 : slot.repeated ? later_[key].back() : slot.first;
        if (latest != 0 && Text(latest) == tag) {
            tags_.push_back(tags_[latest - 1]);  // the same text again
        } else {
            tags_.push_back({texts_.size(), tag.size()});
            texts_.append(tag);
        }
        const std::size_t iteration = tags_.size();
        if (slot.first == 0) {
            slot = {key, iteration, false};
            if (++used_ * 2 > slots_.size()) Grow();
        } else {
            slot.repeated = true;
            later_[key].push_back(iteration);
        }
        longest_ = std::max(longest_, tag.size());
    }

    // Returns the first iteration in [first, last] whose tag is text (whose key is key), or 0.
    std::size_t FirstOf(std::uint64_t key, std::string_view text, std::size_t first, std::size_t last) const {
        const Slot& slot = slots_[SlotIndex(key)];
        if (slot.first == 0 || slot.first > last) return 0;
        if (slot.first >= first && Text(slot.first) == text) return slot.first;
        if (!slot.repeated) return 0;
        const std::vector<std::size_t>& iterations = later_.at(key);
        for (auto it = std::lower_bound(iterations.begin(), iterations.end(), first);
             it != iterations.end() && *it <= last; ++it) {
            if (Text(*it) == text) return *it;
        }
        return 0;
    }

private:
    struct Span {
        std::size_t offset, length;
    };
    // A key and the first iteration with it (0 for a free slot).
    struct Slot {
        std::uint64_t key = 0;
        std::size_t first = 0;
        bool repeated = false;
    };

    std::string_view Text(std::size_t iteration) const {
        const Span span = tags_[iteration - 1];
        return std::string_view(texts_).substr(span.offset, span.length);
    }

    // Returns where key is, or the free slot where it would go.
    std::size_t SlotIndex(std::uint64_t key) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = (key * 0x9e3779b97f4a7c15ULL) >> 32;; ++at) {
            const Slot& slot = slots_[at & mask];
            if (slot.first == 0 || slot.key == key) return at & mask;
        }
    }
    Slot& SlotOf(std::uint64_t key) { return slots_[SlotIndex(key)]; }

    void Grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.first != 0) SlotOf(slot.key) = slot;
        }
    }

    std::string texts_;
    std::vector<Span> tags_;
    std::vector<Slot> slots_ = std::vector<Slot>(16);
    std::size_t used_ = 0;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> later_;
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

// The iteration that removes a stretch, and how much of what follows had joined it by then.
struct Removal {
    std::size_t iteration;
    std::size_t contentEnd;      // the stretch and the remnants joined, up to here
    std::size_t remnantsJoined;  // remnants_ from this index on are among them
};

class TagRemover {
public:
    explicit TagRemover(std::span<char> text)
        : text_(text), read_(text.size()), begin_(read_), final_(read_) {}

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
                if (const std::size_t iteration = FirstIterationStarting(first, last)) {
                    return Removal{iteration, contentEnd, joined};
                }
            }
            if (joined == 0) return std::nullopt;
            contentEnd = remnants_[joined - 1].end;
            first = last + 1;
        }
    }

    // Returns the first iteration in [first, last] whose tag is a candidate, or 0.
    std::size_t FirstIterationStarting(std::size_t first, std::size_t last) const {
        std::size_t earliest = 0;
        for (const Candidate& candidate : candidates_) {
            const auto start = Text().substr(begin_, candidate.length);
            const std::size_t upTo = earliest == 0 ? last : earliest - 1;
            if (const std::size_t found = history_.FirstOf(candidate.key, start, first, upTo))
                earliest = found;
        }
        return earliest;
    }

    // Removes the tag that starts the stretch; what is left of the stretch and of the
    // remnants joined to it waits, as one remnant, for the stretch before it.
    void RemoveStart(const Removal& removal) {
        begin_ += history_.Length(removal.iteration);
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
            history_.Add(content.substr(0, close + 1));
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
    TagHistory history_;
    // The remnants in [begin_, final_) after the stretch, the nearest at the back. Each joins
    // after its iteration, so the iterations fall from the front to the back.
    std::vector<Remnant> remnants_;
    // The starts of the stretch being resolved that could be a known tag.
    std::vector<Candidate> candidates_;
};

}  // namespace

std::span<char> RemoveTagsFromContent(std::span<char> content) {
    if (std::string_view(content.data(), content.size()).find('>') == std::string_view::npos) return content;
    return TagRemover(content).Run();
}

}  // namespace tarvel
