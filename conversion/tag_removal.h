// Removal of mark-up tags from a reversed paragraph.
#pragma once

#include <string>

namespace tarvel {

// Removes the tags from a reversed paragraph: while a ">" has a "<" after it, every
// occurrence of the text from the first ">" up to and including the next "<" goes.
// A ">" with no "<" after it ends the removal and keeps the rest as it is.
void RemoveTags(std::string& reversed);

}  // namespace tarvel
