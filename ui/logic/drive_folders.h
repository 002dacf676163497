// The folder each drive was left in, for as long as the program runs: choosing a drive goes
// back to it, and the first visit to a drive goes to its root. Nothing is saved.
#pragma once

#include <filesystem>
#include <map>
#include <vector>

namespace tarvel {

class DriveFolders {
public:
    // Remembers folder as the folder of the drive among roots that holds it.
    void enter(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& roots);

    // Returns the folder last entered on the drive of root, or root itself.
    std::filesystem::path folderOf(const std::filesystem::path& root) const;

private:
    std::map<std::filesystem::path, std::filesystem::path> folders_;  // by root
};

}  // namespace tarvel
