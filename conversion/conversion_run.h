// The conversion run: Tarvel documents on disk to RTF documents beside them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file_system.h"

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

// The documents a run reads, known before it writes anything, so that no output replaces one:
// the files they are, and their names (one may not exist yet), each sorted so that a run of many
// documents looks each output up in them in logarithmic time.
struct RunInputs {
    std::vector<FileIdentity> files;
    std::vector<std::filesystem::path> names;  // absolute, lexically normal
    // The file the run writes to standard output, when it does and that is a file.
    std::optional<FileIdentity> standardOutput;
};

// Returns what a run over inputs reads.
RunInputs InputsOf(const std::vector<std::filesystem::path>& inputs);

// Why a document failed when memory ran out. Short enough for a std::string to hold in place
// (every standard library keeps up to 15 characters there), so that telling it needs no memory.
inline constexpr const char* kOutOfMemory = "out of memory";

// Converts input into input + ".rtf" at width, its paragraphs prepared on up to jobs threads,
// their text escaped with escape (as WriteRecordText does). Returns why it failed, or nothing;
// once converted, the number of paragraphs goes to paragraphs when given. The output is replaced
// only once complete; on failure an earlier one stays as it was. An output that is the input, or
// one of runInputs, is refused. Running out of memory fails the document with kOutOfMemory.
std::optional<std::string> ConvertFile(const std::filesystem::path& input, int width, unsigned jobs = 1,
                                       const RunInputs& runInputs = {}, bool escape = false,
                                       std::size_t* paragraphs = nullptr);

// Told before each selected entry is converted: the entry, how many selected entries came
// before it, and how many the run holds. Returning false ends the run before that entry.
using RunProgress = std::function<bool(const FileEntry& entry, std::size_t done, std::size_t total)>;

// Converts every selected entry of folder, in list order, stopping at the first entry with
// an empty name. Returns the selected entries that could not be converted; the others are
// converted all the same.
std::vector<ConversionFailure> ConvertSelectedFiles(const std::filesystem::path& folder,
                                                    const std::vector<FileEntry>& entries, int width,
                                                    const RunProgress& progress = {});

}  // namespace tarvel
