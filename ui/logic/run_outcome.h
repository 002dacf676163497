// What a window's run takes and what it comes to, as plain values: a file list's entries, the
// documents a list shows, and the failures and counts of one run.
#pragma once

#include <cstddef>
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

// The documents selected in a file list, as the conversion takes them and as the list shows them
// (UTF-8, each on one line), row for row.
struct SelectedDocuments {
    std::vector<FileEntry> entries;
    std::vector<std::string> shownNames;
};

// What one run did.
struct RunOutcome {
    std::vector<ConversionFailure> failures;
    std::size_t selected = 0;   // selected entries the run held
    std::size_t attempted = 0;  // selected entries converted or failed before the run ended
    bool stopped = false;       // the user stopped the run before its end
};

}  // namespace tarvel
