#include "conversion_run.h"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <istream>
#include <new>
#include <ostream>
#include <span>
#include <stdexcept>
#include <system_error>

#include "document.h"
#include "file_name.h"
#include "ordered_jobs.h"

namespace tarvel {
namespace {

// Why an output that two documents of a run would write is written by neither.
constexpr std::string_view kOutputOfAnotherDocument = "another document of the run has the same output";

// Returns path as runs compare names: absolute and normal. A ".." is taken from where the links
// before it lead, as the system takes it, so its folder is resolved; other names lexically.
std::filesystem::path ComparableName(const std::filesystem::path& path) {
    std::error_code error;  // no current folder: the name as given
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return path.lexically_normal();
    if (std::ranges::find(absolute, "..") == absolute.end()) return absolute.lexically_normal();
    const std::filesystem::path folder = std::filesystem::weakly_canonical(absolute.parent_path(), error);
    return error ? absolute.lexically_normal() : (folder / absolute.filename()).lexically_normal();
}

// Converts input into output and returns what it held; failures throw std::runtime_error or
// std::bad_alloc.
DocumentSummary Convert(const std::filesystem::path& input, const std::filesystem::path& output,
                        const ConversionOptions& options, const RunInputs& runInputs) {
    InputFile document(input);
    if (std::ranges::binary_search(runInputs.names, ComparableName(output)))
        FailOutput(Stage::kWriting, NameOfPath(output.filename()), kSameFileAsInput);
    // The document itself is among the inputs, also when it took its name after the run began.
    std::span<const FileIdentity> inputs = runInputs.files;
    std::vector<FileIdentity> withDocument;
    if (const FileIdentity identity = document.Identity(); !std::ranges::binary_search(inputs, identity)) {
        withDocument.assign(inputs.begin(), inputs.end());
        withDocument.insert(std::ranges::upper_bound(withDocument, identity), identity);
        inputs = withDocument;
    }
    OutputFile rtf(output, inputs, runInputs.standardOutput);
    const DocumentSummary converted =
        ConvertDocument([&document](std::span<char> room) { return document.Read(room); }, document.Size(),
                        [&rtf](std::string_view piece) { rtf.Write(piece); }, options);
    rtf.Commit();
    return converted;
}

// Returns the failure of a stream at stage, from the system's reason that errno holds, if any.
Failure StreamFailure(Stage stage) {
    const int error = errno;
    return {stage,
            {},
            error == 0 ? std::error_code() : std::error_code(error, std::generic_category()),
            error == 0 ? "" : std::generic_category().message(error),
            true};
}

// Returns the failure that running out of memory gives: told without taking any.
ConversionResult OutOfMemory() {
    return {Failure{Stage::kMemory, {}, std::make_error_code(std::errc::not_enough_memory), {}}};
}

// Returns the result of convert, which throws FailureError, SystemError or std::runtime_error
// (for reading document) or std::bad_alloc on failure.
template <typename Convert>
ConversionResult ResultOf(const std::filesystem::path& document, const Convert& convert) {
    try {
        try {
            return {std::nullopt, convert()};
        } catch (const FailureError& error) {
            return {error.Value()};  // which may run out of memory too
        } catch (const SystemError& error) {
            return {Failure{Stage::kReading, document, error.Code(), error.what()}};
        } catch (const std::runtime_error& error) {
            return {Failure{Stage::kReading, document, {}, error.what()}};
        }
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
}

// Returns the failure of options that OptionsProblem refuses, if they are.
std::optional<Failure> OptionsFailure(const ConversionOptions& options) {
    auto problem = OptionsProblem(options);
    if (!problem) return std::nullopt;
    return Failure{
        Stage::kOptions, {}, std::make_error_code(std::errc::invalid_argument), std::move(*problem)};
}

// Returns whether output is at least as new as input, both there: a run that updates leaves input.
bool IsUpToDate(const std::filesystem::path& input, const std::filesystem::path& output) {
    std::error_code inputError;
    std::error_code outputError;
    const auto inputTime = std::filesystem::last_write_time(input, inputError);
    const auto outputTime = std::filesystem::last_write_time(output, outputError);
    return !inputError && !outputError && outputTime >= inputTime;
}

// Returns, for each document, whether its output is also that of another document of the run (not
// the same one given twice).
std::vector<bool> SharedOutputs(std::span<const RunDocument> documents,
                                const std::filesystem::path& outputFolder) {
    struct Named {
        std::filesystem::path output;
        std::filesystem::path input;
        std::size_t index;
        auto operator<=>(const Named&) const = default;
    };
    std::vector<Named> named;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        if (const auto* path = std::get_if<std::filesystem::path>(&documents[i]))
            named.push_back({ComparableName(OutputOf(*path, outputFolder)), ComparableName(*path), i});
    }
    std::ranges::sort(named);
    std::vector<bool> shared(documents.size());
    for (auto group = named.begin(); group != named.end();) {
        const auto end =
            std::find_if(group, named.end(), [&](const Named& n) { return n.output != group->output; });
        const bool others = std::any_of(group, end, [&](const Named& n) { return n.input != group->input; });
        for (auto n = group; n != end; ++n) shared[n->index] = others;
        group = end;
    }
    return shared;
}

// The run's choices for each of its documents.
struct EachDocument {
    const RunOptions& options;
    ConversionOptions conversion;  // with the jobs of one document
    const RunInputs& inputs;
};

// Converts document of a run, whose output another document's shares when shared.
ConversionResult ConvertInRun(const RunDocument& document, bool shared, const EachDocument& each) {
    if (const auto* streams = std::get_if<StreamDocument>(&document))
        return ConvertStream(*streams->in, *streams->out, each.conversion);
    const auto& input = std::get<std::filesystem::path>(document);
    try {
        const std::filesystem::path output = OutputOf(input, each.options.outputFolder);
        if (each.options.update && !shared && IsUpToDate(input, output)) return {std::nullopt, {}, true};
        return ResultOf(input, [&] {
            if (shared) FailOutput(Stage::kWriting, NameOfPath(output), kOutputOfAnotherDocument);
            return Convert(input, output, each.conversion, each.inputs);
        });
    } catch (const std::bad_alloc&) {  // making the output's name
        return OutOfMemory();
    }
}

// Tells done that every one of count documents failed as result says.
void FailEvery(std::size_t count, const ConversionResult& result, const DocumentDone& done) {
    for (std::size_t i = 0; i < count; ++i) done(i, result);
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

unsigned JobsPerDocument(unsigned jobs, std::size_t documents) {
    return static_cast<unsigned>(std::max<std::size_t>(1, jobs / std::max<std::size_t>(1, documents)));
}

std::filesystem::path OutputOf(const std::filesystem::path& input,
                               const std::filesystem::path& outputFolder) {
    std::filesystem::path output = outputFolder.empty() ? input : outputFolder / input.filename();
    output += ".rtf";
    return output;
}

unsigned UsableJobs() { return std::min(UsableCores(), kMostJobs); }

ConversionResult ConvertFile(const std::filesystem::path& input, const ConversionOptions& options) {
    if (auto failure = OptionsFailure(options)) return {std::move(failure)};
    return ResultOf(input, [&] { return Convert(input, OutputOf(input, {}), options, {}); });
}

std::size_t RunDocuments(std::span<const RunDocument> documents, const RunOptions& options,
                         const DocumentDone& done, std::stop_token stop) {
    if (auto failure = OptionsFailure(options.conversion)) {
        FailEvery(documents.size(), {std::move(failure)}, done);
        return documents.size();
    }
    RunInputs runInputs;
    std::vector<bool> shared;
    try {
        // Every input is known before any output is written, so that none is replaced, whatever the jobs.
        std::vector<std::filesystem::path> inputs;
        for (const RunDocument& document : documents) {
            if (const auto* path = std::get_if<std::filesystem::path>(&document)) inputs.push_back(*path);
            // Standard output's file is no output to replace as well.
            else if (std::get<StreamDocument>(document).out == &std::cout)
                runInputs.standardOutput = IdentityOfStandardOutput();
        }
        const auto standardOutput = runInputs.standardOutput;
        runInputs = InputsOf(inputs);
        runInputs.standardOutput = standardOutput;
        shared = SharedOutputs(documents, options.outputFolder);
    } catch (const std::bad_alloc&) {
        FailEvery(documents.size(), OutOfMemory(), done);
        return documents.size();
    }
    const EachDocument each{options,
                            {options.conversion.width, options.conversion.escape,
                             JobsPerDocument(options.conversion.jobs, documents.size())},
                            runInputs};
    std::size_t ended = 0;
    RunInOrder(
        documents.size(), JobsWithinFileLimit(options.conversion.jobs),
        [&](std::size_t i) -> std::optional<ConversionResult> {
            if (stop.stop_requested()) return std::nullopt;
            return ConvertInRun(documents[i], shared[i], each);
        },
        [&](std::size_t i, const std::optional<ConversionResult>& result) {
            if (!result) return;
            ++ended;
            done(i, *result);
        });
    return ended;
}

void FailOutput(Stage stage, const std::string& name, std::string_view reason, std::error_code code) {
    throw FailureError({stage, PathFromName(name), code, std::string(reason)});
}

std::string MessageOf(const Failure& failure, std::string_view shownName) {
    const bool stream = failure.stream;
    const std::string_view verb = failure.stage == Stage::kCreating    ? "cannot create "
                                  : failure.stage == Stage::kReplacing ? "cannot replace "
                                                                       : "cannot write ";
    switch (failure.stage) {
        case Stage::kOptions:
            return failure.reason;
        case Stage::kMemory:
            return kOutOfMemory;
        case Stage::kReading:
            if (!stream) return failure.reason;  // the front names the document
            return failure.reason.empty() ? "cannot read standard input"
                                          : "cannot read standard input: " + failure.reason;
        case Stage::kCreating:
        case Stage::kWriting:
        case Stage::kReplacing:
            break;
    }
    const std::string what = std::string(verb) + std::string(stream ? "standard output" : shownName);
    return failure.reason.empty() ? what : what + ": " + failure.reason;
}

std::string MessageOf(const Failure& failure) { return MessageOf(failure, NameOfPath(failure.path)); }

ConversionResult ConvertStream(std::istream& in, std::ostream& out, const ConversionOptions& options) {
    if (auto failure = OptionsFailure(options)) return {std::move(failure)};
    // The next block may be read on another thread while this one is written.
    const Untied untied(in);
    const DocumentReader read = [&in](std::span<char> room) {
        errno = 0;
        in.read(room.data(), static_cast<std::streamsize>(room.size()));
        if (in.bad()) throw FailureError(StreamFailure(Stage::kReading));
        return static_cast<std::size_t>(in.gcount());
    };
    // The document goes out kWriteBytes at a time, as outputs are written, and a longer piece
    // straight from where it stands. Through the stream's own buffer it went a few kilobytes at a
    // time, and a 100 MB document took 305 to 320 ms from standard input into a file instead of
    // 160 to 167 (hyperfine, two rounds of 15 runs each).
    std::string pending;
    // Writes text out; returns whether the stream took it.
    const auto writeOut = [&out](std::string_view text) {
        errno = 0;
        return static_cast<bool>(out.write(text.data(), static_cast<std::streamsize>(text.size())));
    };
    // Writes out what is pending; returns whether the stream took it.
    const auto writePending = [&] {
        const bool written = writeOut(pending);
        pending.clear();
        return written;
    };
    ConversionResult result = ResultOf({}, [&] {
        return ConvertDocument(
            read, 0,
            [&](std::string_view piece) {
                if (pending.size() + piece.size() < kWriteBytes) {
                    pending.append(piece);
                } else if (!writePending() || !writeOut(piece)) {
                    throw FailureError(StreamFailure(Stage::kWriting));
                }
            },
            options);
    });
    // What was converted before a failure still goes out.
    const bool written = writePending() && out.flush();
    if (!result.failure && !written) result.failure = StreamFailure(Stage::kWriting);
    return result;
}

}  // namespace tarvel
