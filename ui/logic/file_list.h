// The window's file list as a run converts it: its entries, and the conversion of the selected
// ones.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvel {

// One entry of a file list: a file name without folder and whether it is selected.
struct FileEntry {
    std::string name;
    bool selected = false;
};

// A selected entry that could not be converted, and why.
struct ConversionFailure {
    std::string name;
    std::string reason;

    bool operator==(const ConversionFailure&) const = default;
};

// Told on the run's thread as each selected entry ends, converted or not: how many have ended,
// and how many the run holds.
using RunProgress = std::function<void(std::size_t done, std::size_t total)>;

// Converts every selected entry of folder at width, on every core, up to the first entry with an
// empty name (the end of a list that ends in blank rows). Returns the selected entries that could
// not be converted, in list order; the others are converted all the same. Once stop is
// requested, no entry begins.
std::vector<ConversionFailure> ConvertSelectedFiles(const std::filesystem::path& folder,
                                                    const std::vector<FileEntry>& entries, int width,
                                                    const RunProgress& progress = {},
                                                    std::stop_token stop = {});

}  // namespace tarvel
