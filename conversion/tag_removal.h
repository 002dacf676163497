// Removal of mark-up tags from a paragraph.
#pragma once

#include <span>

namespace tarvel {

// Removes from a paragraph's content, before it is reversed, the tags that the rules remove
// from its reversed text. On the reversed text the rules are: while a ">" has a "<" after it,
// every occurrence of the text from the first ">" up to and including the next "<" goes; a ">"
// with no "<" after it ends the removal. Reversal maps occurrences to occurrences, so on the
// content itself that is: while the last ">" has a "<" before it, every occurrence of the text
// from the nearest "<" before it up to and including it goes. The removal works in place and
// returns what is left, which ends where content ends.
std::span<char> RemoveTagsFromContent(std::span<char> content);

}  // namespace tarvel
