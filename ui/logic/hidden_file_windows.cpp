/*
 * Reads an entry's attributes: one whose attributes cannot be read counts as visible, else hidden
 * or system hides it.
 */
#include <windows.h>

#include "hidden_file.h"

namespace tarvel {

bool IsHidden(const std::filesystem::directory_entry& entry) {
    const DWORD attributes = GetFileAttributesW(entry.path().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

}  // namespace tarvel
