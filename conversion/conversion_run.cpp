#include "conversion_run.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "document.h"
#include "file_name.h"
#include "file_system.h"

namespace tarvel {

std::optional<std::string> ConvertFile(const std::filesystem::path& input, int width, unsigned jobs,
                                       bool escape, std::size_t* paragraphs) {
    try {
        InputFile document(input);
        std::filesystem::path outputPath = input;
        outputPath += ".rtf";
        OutputFile output(outputPath);
        const std::size_t found = ConvertDocument(
            [&document](std::span<char> room) { return document.Read(room); }, document.Size(), width,
            [&output](std::string_view piece) { output.Write(piece); }, jobs, escape);
        output.Commit();
        if (paragraphs) *paragraphs = found;
        return std::nullopt;
    } catch (const std::runtime_error& error) {
        return error.what();
    } catch (const std::bad_alloc&) {
        return "not enough memory";
    }
}

std::vector<ConversionFailure> ConvertSelectedFiles(const std::filesystem::path& folder,
                                                    const std::vector<FileEntry>& entries, int width,
                                                    const RunProgress& progress) {
    const auto end = std::find_if(entries.begin(), entries.end(),
                                  [](const FileEntry& entry) { return entry.name.empty(); });
    const auto total = static_cast<std::size_t>(
        std::count_if(entries.begin(), end, [](const FileEntry& entry) { return entry.selected; }));
    std::vector<ConversionFailure> failures;
    std::size_t done = 0;
    for (auto entry = entries.begin(); entry != end; ++entry) {
        if (!entry->selected) continue;
        if (progress && !progress(*entry, done, total)) break;
        if (auto reason = ConvertFile(folder / PathFromName(entry->name), width)) {
            failures.push_back({entry->name, std::move(*reason)});
        }
        ++done;
    }
    return failures;
}

}  // namespace tarvel
