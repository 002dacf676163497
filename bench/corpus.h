// Generated Tarvel text for the benchmarks: ordinary documents and paragraphs, and tag-heavy
// paragraphs. The same seed always gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvel::bench {

// Returns a document of ordinary paragraphs, "<P>" and "</P>" around each, of 50 to 800
// words of 8-bit letters with a few <b>/<i> tags and some tabs, its lines ending in CR LF;
// at least size bytes.
std::string OrdinaryDocument(std::size_t size, std::uint32_t seed);

// Returns the content of one ordinary paragraph (no markers) of at least size bytes.
std::string OrdinaryParagraphContent(std::size_t size, std::uint32_t seed);

// Returns the content of one paragraph of at least size bytes made of thousands of distinct
// tags and of tags nested in tags ("<t123>", "<a<b>c>"): every distinct tag is one more pass
// of tag removal.
std::string TagHeavyContent(std::size_t size);

}  // namespace tarvel::bench
