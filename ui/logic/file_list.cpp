#include "file_list.h"

#include <algorithm>
#include <utility>

#include "conversion/conversion_run.h"
#include "conversion/file_name.h"

namespace tarvel {

std::vector<ConversionFailure> ConvertSelectedFiles(const std::filesystem::path& folder,
                                                    const std::vector<FileEntry>& entries, int width,
                                                    const RunProgress& progress) {
    const auto end = std::find_if(entries.begin(), entries.end(),
                                  [](const FileEntry& entry) { return entry.name.empty(); });
    std::vector<std::filesystem::path> inputs;
    for (auto entry = entries.begin(); entry != end; ++entry) {
        if (entry->selected) inputs.push_back(folder / PathFromName(entry->name));
    }
    const RunInputs runInputs = InputsOf(inputs);
    std::vector<ConversionFailure> failures;
    std::size_t done = 0;
    for (auto entry = entries.begin(); entry != end; ++entry) {
        if (!entry->selected) continue;
        if (progress && !progress(*entry, done, inputs.size())) break;
        if (auto result = ConvertFile(inputs[done], {.width = width}, runInputs); result.failure) {
            failures.push_back({entry->name, std::move(*result.failure)});
        }
        ++done;
    }
    return failures;
}

}  // namespace tarvel
