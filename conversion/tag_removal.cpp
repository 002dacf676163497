#include "tag_removal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

// The rules remove tags one at a time: find the first ">" and the next "<" after it, and
// remove every occurrence of the text between them. Done literally that costs one pass over
// the paragraph per tag. The same result comes from one pass over the "stretches" that end
// at each "<" (the text between one "<" and the next, with the "<" itself):
// - a tag has no "<" but its last character, so an occurrence of it is always the end of a
//   stretch; removing it also removes that "<" and joins what is left of the stretch to the
//   front of the next one;
// - the text before the first ">" never changes again, and the first ">" lies in the first
//   stretch that still holds one: that stretch gives the next tag (the "frontier").
// Stretches are resolved left to right. Each removal is an "iteration" numbered from 1; a
// stretch ahead of the frontier goes at the first iteration whose tag ends it, given what
// had joined its front by then; if none does before the frontier reaches it, it either holds
// a ">" and gives the next tag, or is final as it stands.

namespace tarvel {
namespace {

// Hashes of texts read from their end, so that a suffix's hash grows as the walk goes back.
class SuffixHash {
public:
    void Prepend(char c) {
        hash_ += (static_cast<unsigned char>(c) + 1) * power_;
        power_ *= 0x100000001b3ULL;
        ++length_;
    }
    std::uint64_t Key() const { return hash_ ^ (length_ * 0x9e3779b97f4a7c15ULL); }

private:
    std::uint64_t hash_ = 0;
    std::uint64_t power_ = 1;
    std::uint64_t length_ = 0;
};

std::uint64_t KeyOf(std::string_view text) {
    SuffixHash hash;
    for (auto c = text.rbegin(); c != text.rend(); ++c) hash.Prepend(*c);
    return hash.Key();
}

// The tags removed so far (without their closing "<"), one per iteration.
class TagHistory {
public:
    std::size_t Iterations() const { return tags_.size(); }
    std::size_t Longest() const { return longest_; }

    void Add(std::string_view tag) {
        auto& iterations = iterationsByKey_[KeyOf(tag)];
        if (iterations.empty() || Text(iterations.back()) != tag) {
            tags_.push_back({texts_.size(), tag.size()});
            texts_.append(tag);
        } else {
            tags_.push_back(tags_[iterations.back() - 1]);  // the same text again
        }
        iterations.push_back(tags_.size());
        longest_ = std::max(longest_, tag.size());
    }

    // Returns the first iteration in [first, last] whose tag is suffix, or 0.
    std::size_t FirstRemoving(std::uint64_t key, std::string_view suffix, std::size_t first,
                              std::size_t last) const {
        const auto found = iterationsByKey_.find(key);
        if (found == iterationsByKey_.end()) return 0;
        const auto& iterations = found->second;
        for (auto it = std::lower_bound(iterations.begin(), iterations.end(), first);
             it != iterations.end() && *it <= last; ++it) {
            if (Text(*it) == suffix) return *it;
        }
        return 0;
    }

    std::size_t Length(std::size_t iteration) const { return tags_[iteration - 1].length; }

private:
    struct Span {
        std::size_t offset, length;
    };
    std::string_view Text(std::size_t iteration) const {
        const Span span = tags_[iteration - 1];
        return std::string_view(texts_).substr(span.offset, span.length);
    }

    std::string texts_;
    std::vector<Span> tags_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> iterationsByKey_;
    std::size_t longest_ = 0;
};

// What is left of a stretch removed ahead of the frontier: it joins the front of the next
// stretch after the iteration that removed it.
struct Remnant {
    std::size_t start;
    std::size_t iteration;
};

// A suffix that starts with ">": the only kind a tag can be.
struct Candidate {
    std::size_t length;
    std::uint64_t key;
};

class TagRemover {
public:
    explicit TagRemover(std::string& text) : text_(text) {}

    void Run() {
        // The text is compacted in place: [0, final_) is final, [final_, end_) the remnants
        // waiting in front of the next stretch, read_ the next original character.
        for (;;) {
            const std::size_t close = text_.find('<', read_);
            const std::size_t stretchEnd = close == std::string::npos ? text_.size() : close;
            const std::size_t start = end_;
            std::memmove(text_.data() + end_, text_.data() + read_, stretchEnd - read_);
            end_ += stretchEnd - read_;
            if (close == std::string::npos) break;  // the rest has no "<": nothing to remove
            read_ = close + 1;
            Resolve(start);
        }
        text_.resize(end_);
    }

private:
    // Decides the fate of the stretch now at [start, end_), whose "<" follows it.
    void Resolve(std::size_t start) {
        candidates_.clear();
        SuffixHash hash;
        std::size_t walked = end_;
        std::size_t contentStart = start;
        std::size_t first = 1;
        // remnants_[waiting..] have joined the stretch; each earlier one joins after its iteration.
        for (std::size_t waiting = remnants_.size();; --waiting) {
            const std::size_t last = waiting > 0 ? remnants_[waiting - 1].iteration : history_.Iterations();
            const std::size_t reach = std::max(contentStart, end_ - std::min(end_, history_.Longest()));
            while (walked > reach) {
                hash.Prepend(text_[--walked]);
                if (text_[walked] == '>') candidates_.push_back({end_ - walked, hash.Key()});
            }
            if (first <= last) {
                if (const std::size_t iteration = FirstRemoving(first, last)) {
                    end_ -= history_.Length(iteration);
                    remnants_.resize(waiting);
                    if (end_ > contentStart) remnants_.push_back({contentStart, iteration});
                    return;
                }
            }
            if (waiting == 0) break;
            contentStart = remnants_[waiting - 1].start;
            first = last + 1;
        }
        // The frontier: everything before the first ">" is final, the rest is the next tag.
        remnants_.clear();
        const auto content = std::string_view(text_).substr(final_, end_ - final_);
        const std::size_t open = content.find('>');
        if (open == std::string_view::npos) {
            text_[end_++] = '<';
        } else {
            history_.Add(content.substr(open));
            end_ = final_ + open;
        }
        final_ = end_;
    }

    // Returns the first iteration in [first, last] that removes the stretch's end, or 0.
    std::size_t FirstRemoving(std::size_t first, std::size_t last) const {
        std::size_t earliest = 0;
        for (const Candidate& candidate : candidates_) {
            const auto suffix = std::string_view(text_).substr(end_ - candidate.length, candidate.length);
            const std::size_t upTo = earliest == 0 ? last : earliest - 1;
            if (const std::size_t found = history_.FirstRemoving(candidate.key, suffix, first, upTo)) {
                earliest = found;
            }
        }
        return earliest;
    }

    std::string& text_;
    std::size_t final_ = 0;
    std::size_t end_ = 0;
    std::size_t read_ = 0;
    TagHistory history_;
    std::vector<Remnant> remnants_;
    std::vector<Candidate> candidates_;
};

}  // namespace

void RemoveTags(std::string& reversed) {
    if (reversed.find('>') == std::string::npos) return;
    TagRemover(reversed).Run();
}

}  // namespace tarvel
