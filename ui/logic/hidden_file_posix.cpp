/*
 * Treats a POSIX entry as hidden when its name starts with a dot.
 */
#include "hidden_file.h"

namespace tarvel {

bool IsHidden(const std::filesystem::directory_entry& entry) {
    return entry.path().filename().native().starts_with('.');
}

}  // namespace tarvel
