/*
 * Converts a list's selected entries through RunDocuments, turning its per-document results into
 * named failures and progress counts.
 */
#include "file_list.h"

#include <algorithm>

#include "conversion/file_name.h"
#include "tarvel/run.h"

namespace tarvel {

std::vector<ConversionFailure> ConvertSelectedFiles(const std::filesystem::path& folder,
                                                    const std::vector<FileEntry>& entries, int width,
                                                    const RunProgress& progress, std::stop_token stop) {
    // Entries from the first empty name on are blank rows and are never looked at.
    const auto end = std::find_if(entries.begin(), entries.end(),
                                  [](const FileEntry& entry) { return entry.name.empty(); });
    std::vector<RunDocument> documents;
    std::vector<const FileEntry*> selected;
    for (auto entry = entries.begin(); entry != end; ++entry) {
        if (!entry->selected) continue;
        documents.emplace_back(folder / PathFromName(entry->name));
        // selected keeps the pairing: result i of RunDocuments belongs to selected[i], so each
        // failure carries the list's own name.
        selected.push_back(&*entry);
    }
    std::vector<ConversionFailure> failures;
    std::size_t done = 0;
    RunDocuments(
        documents, {.conversion = {.width = width, .jobs = UsableJobs()}},
        [&](std::size_t i, const ConversionResult& result) {
            if (result.failure) failures.push_back({selected[i]->name, MessageOf(*result.failure)});
            // done counts every ended document, failed or not: three selected give progress(1, 3),
            // (2, 3), then (3, 3).
            if (progress) progress(++done, documents.size());
        },
        std::move(stop));
    return failures;
}

}  // namespace tarvel
