#include "conversion_run.h"

#include <algorithm>
#include <cerrno>
#include <istream>
#include <new>
#include <ostream>
#include <span>
#include <stdexcept>
#include <system_error>

#include "document.h"
#include "file_name.h"

namespace tarvel {
namespace {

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
        throw OutputError("cannot write", NameOfPath(output.filename()), kSameFileAsInput);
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

// Returns the result of convert, which throws std::runtime_error or std::bad_alloc on failure.
template <typename Convert>
ConversionResult ResultOf(const Convert& convert) {
    try {
        try {
            return {std::nullopt, convert(), {}};
        } catch (const OutputError& error) {
            return {error.what(), {}, error.Name()};  // which may run out of memory too
        } catch (const std::runtime_error& error) {
            return {error.what(), {}, {}};
        }
    } catch (const std::bad_alloc&) {
        return {kOutOfMemory, {}, {}};
    }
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

ConversionResult ConvertFile(const std::filesystem::path& input, const ConversionOptions& options,
                             const RunInputs& runInputs) {
    return ResultOf([&] {
        std::filesystem::path output = input;
        output += ".rtf";
        return Convert(input, output, options, runInputs);
    });
}

std::string FailureWithReason(const std::string& what) {
    return errno == 0 ? what : what + ": " + std::generic_category().message(errno);
}

ConversionResult ConvertStream(std::istream& in, std::ostream& out, const ConversionOptions& options) {
    // The next block may be read on another thread while this one is written.
    const Untied untied(in);
    const DocumentReader read = [&in](std::span<char> room) {
        errno = 0;
        in.read(room.data(), static_cast<std::streamsize>(room.size()));
        if (in.bad()) throw std::runtime_error(FailureWithReason("cannot read standard input"));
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
    ConversionResult result = ResultOf([&] {
        return ConvertDocument(
            read, 0,
            [&](std::string_view piece) {
                if (pending.size() + piece.size() < kWriteBytes) {
                    pending.append(piece);
                } else if (!writePending() || !writeOut(piece)) {
                    throw std::runtime_error(FailureWithReason("cannot write standard output"));
                }
            },
            options);
    });
    // What was converted before a failure still goes out.
    const bool written = writePending() && out.flush();
    if (!result.failure && !written) result.failure = FailureWithReason("cannot write standard output");
    return result;
}

}  // namespace tarvel
