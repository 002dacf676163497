/*
 * Remembers the last folder entered on each drive root; folderOf falls back to the root for a
 * drive never entered.
 */
#include "drive_folders.h"

#include "listing.h"

namespace tarvel {

void DriveFolders::enter(const std::filesystem::path& folder,
                         const std::vector<std::filesystem::path>& roots) {
    // A folder on none of the given roots is not remembered.
    if (const std::optional<std::size_t> drive = DriveOf(folder, roots)) folders_[roots[*drive]] = folder;
}

std::filesystem::path DriveFolders::folderOf(const std::filesystem::path& root) const {
    const auto found = folders_.find(root);
    return found != folders_.end() ? found->second : root;
}

}  // namespace tarvel
