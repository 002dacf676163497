#include "conversion_run.h"

#include <algorithm>
#include <new>
#include <span>
#include <stdexcept>

#include "document.h"
#include "file_name.h"

namespace tarvel {
namespace {

// Returns path as runs compare names: absolute and lexically normal.
std::filesystem::path ComparableName(const std::filesystem::path& path) {
    std::error_code error;  // no current folder: the name as given
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

// Converts input into output and returns its number of paragraphs; failures throw
// std::runtime_error or std::bad_alloc.
std::size_t Convert(const std::filesystem::path& input, const std::filesystem::path& output, int width,
                    unsigned jobs, const RunInputs& runInputs, bool escape) {
    InputFile document(input);
    if (std::ranges::binary_search(runInputs.names, ComparableName(output)))
        throw std::runtime_error("cannot write " + NameOfPath(output.filename()) + ": " +
                                 std::string(kSameFileAsInput));
    // The document itself is among the inputs, also when it took its name after the run began.
    std::span<const FileIdentity> inputs = runInputs.files;
    std::vector<FileIdentity> withDocument;
    if (const FileIdentity identity = document.Identity(); !std::ranges::binary_search(inputs, identity)) {
        withDocument.assign(inputs.begin(), inputs.end());
        withDocument.insert(std::ranges::upper_bound(withDocument, identity), identity);
        inputs = withDocument;
    }
    OutputFile rtf(output, inputs, runInputs.standardOutput);
    const std::size_t paragraphs =
        ConvertDocument([&document](std::span<char> room) { return document.Read(room); }, document.Size(),
                        width, [&rtf](std::string_view piece) { rtf.Write(piece); }, jobs, escape);
    rtf.Commit();
    return paragraphs;
}

}  // namespace

RunInputs InputsOf(const std::vector<std::filesystem::path>& inputs) {
    RunInputs run;
    for (const std::filesystem::path& input : inputs) {
        if (const auto identity = IdentityOf(input)) run.files.push_back(*identity);
        run.names.push_back(ComparableName(input));
    }
    std::ranges::sort(run.files);
    std::ranges::sort(run.names);
    return run;
}

std::optional<std::string> ConvertFile(const std::filesystem::path& input, int width, unsigned jobs,
                                       const RunInputs& runInputs, bool escape, std::size_t* paragraphs) {
    try {
        try {
            std::filesystem::path output = input;
            output += ".rtf";
            const std::size_t found = Convert(input, output, width, jobs, runInputs, escape);
            if (paragraphs) *paragraphs = found;
            return std::nullopt;
        } catch (const std::runtime_error& error) {
            return error.what();  // which may run out of memory too
        }
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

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
        if (auto reason = ConvertFile(inputs[done], width, 1, runInputs)) {
            failures.push_back({entry->name, std::move(*reason)});
        }
        ++done;
    }
    return failures;
}

}  // namespace tarvel
