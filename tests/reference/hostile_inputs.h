// Paragraphs made hard for tag removal, shared by the time-bounded tests and the benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace tarvel::hostile {

// Returns "y", copies of "<a>", then blocks "<a<a...>>" of levels down to 1 "<a", then "z".
// The block of j "<a" becomes "<a>" once j - 1 removals have joined it, so the tag "<a>" comes
// back at iterations 1 to levels: a repeat chain that long. Each copy in front starts with a tag
// of that chain, and the first iteration that removes it is the chain's first. Tag removal
// leaves "yz".
std::string RepeatChains(std::size_t levels, std::size_t copies);

// Returns "y", levels blocks from levels down to 1, each nesting its number's tags ("<3<2<1>>>"),
// then "z". Iteration i removes the tag "<i>", which the removals before it have just formed in
// every block from i on: the blocks make a pyramid of iterations, the first one levels deep.
// Tag removal leaves "yz".
std::string TagPyramid(std::size_t levels);

// Returns unit i of a tag storm: distinct tags, one nested in another, "<t7>word <a7<b7>c7> ".
// Tag removal leaves "word <a7 " of it, in two iterations of its own.
std::string TagStormUnit(std::size_t i);

}  // namespace tarvel::hostile
