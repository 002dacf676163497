#include "tag_removal.h"

#include "text_operations.h"

namespace tarvel {

void RemoveTags(std::string& reversed) {
    for (;;) {
        const Position open = FindForward(1, reversed, ">");
        if (open == 0) return;
        const Position close = FindForward(open, reversed, "<");
        if (close == 0) return;
        const std::string tag(Slice(reversed, open, close + 1 - open));
        reversed = ReplaceAll(reversed, tag, "");
    }
}

}  // namespace tarvel
