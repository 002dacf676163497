#include "tag_removal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

// The rules remove tags one at a time: take the last ">" and the nearest "<" before it, and
// remove every occurrence of the text between them. Done literally that costs one pass over
// the paragraph per tag. The same result comes from one pass over the "stretches" that start
// at each "<" (the "<" and the text up to the next one):
// - a tag has no "<" but its first character, so an occurrence of it is always the start of
//   a stretch; removing it also removes that "<" and joins what is left of the stretch to
//   the end of the stretch before it;
// - the text after the last ">" never changes again, and the last ">" lies in the last
//   stretch that still holds one: that stretch gives the next tag (the "frontier").
// Stretches are resolved right to left. Each removal is an "iteration" numbered from 1; a
// stretch before the frontier goes at the first iteration whose tag starts it, given what
// had joined its end by then; if none does before the frontier reaches it, it either holds
// a ">" and gives the next tag, or is final as it stands.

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
// a time: a backward search is on the hot path and the standard one goes one by one.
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

// What is left of a stretch removed before the frontier, ending at end: it joins the end of
// the stretch before it after the iteration that removed it.
struct Remnant {
    std::size_t end;
    std::size_t iteration;
};

// A start of a stretch that ends with ">": the only kind a tag can be.
struct Candidate {
    std::size_t length;
    std::uint64_t key;
};

class TagRemover {
public:
    explicit TagRemover(std::string& text) : text_(text), read_(text.size()), begin_(read_), final_(read_) {}

    void Run() {
        // The text is compacted in place towards its end: [final_, size) is final,
        // [begin_, final_) the remnants waiting behind the next stretch, [0, read_) unread.
        for (;;) {
            const std::size_t open = FindLast(text_, '<', read_);
            const std::size_t stretchStart = open == std::string::npos ? 0 : open + 1;
            const std::size_t length = read_ - stretchStart;
            begin_ -= length;
            std::memmove(text_.data() + begin_, text_.data() + stretchStart, length);
            if (open == std::string::npos) break;  // the rest has no "<": nothing to remove
            read_ = open;
            Resolve(begin_ + length);
        }
        text_.erase(0, begin_);
    }

private:
    // Decides the fate of the stretch now at [begin_, stretchEnd), whose "<" precedes it.
    void Resolve(std::size_t stretchEnd) {
        candidates_.clear();
        GrowingHash hash;
        std::size_t walked = begin_;
        std::size_t contentEnd = stretchEnd;
        std::size_t first = 1;
        // remnants_[waiting..] have joined the stretch; each earlier one joins after its iteration.
        for (std::size_t waiting = remnants_.size();; --waiting) {
            const std::size_t last = waiting > 0 ? remnants_[waiting - 1].iteration : history_.Iterations();
            const std::size_t reach = begin_ + std::min(contentEnd - begin_, history_.Longest());
            for (; walked < reach; ++walked) {
                hash.Append(text_[walked]);
                if (text_[walked] == '>') candidates_.push_back({walked + 1 - begin_, hash.Key()});
            }
            if (first <= last) {
                if (const std::size_t iteration = FirstRemoving(first, last)) {
                    begin_ += history_.Length(iteration);
                    remnants_.resize(waiting);
                    if (contentEnd > begin_) remnants_.push_back({contentEnd, iteration});
                    return;
                }
            }
            if (waiting == 0) break;
            contentEnd = remnants_[waiting - 1].end;
            first = last + 1;
        }
        // The frontier: everything after the last ">" is final, the rest is the next tag.
        remnants_.clear();
        const auto content = std::string_view(text_).substr(begin_, final_ - begin_);
        const std::size_t close = FindLast(content, '>', content.size());
        if (close == std::string_view::npos) {
            text_[--begin_] = '<';
        } else {
            history_.Add(content.substr(0, close + 1));
            begin_ += close + 1;
        }
        final_ = begin_;
    }

    // Returns the first iteration in [first, last] whose tag starts the stretch, or 0.
    std::size_t FirstRemoving(std::size_t first, std::size_t last) const {
        std::size_t earliest = 0;
        for (const Candidate& candidate : candidates_) {
            const auto start = std::string_view(text_).substr(begin_, candidate.length);
            const std::size_t upTo = earliest == 0 ? last : earliest - 1;
            if (const std::size_t found = history_.FirstOf(candidate.key, start, first, upTo))
                earliest = found;
        }
        return earliest;
    }

    std::string& text_;
    std::size_t read_;
    std::size_t begin_;
    std::size_t final_;
    TagHistory history_;
    std::vector<Remnant> remnants_;
    std::vector<Candidate> candidates_;
};

}  // namespace

void RemoveTags(std::string& content) {
    if (content.find('>') == std::string::npos) return;
    TagRemover(content).Run();
}

}  // namespace tarvel
