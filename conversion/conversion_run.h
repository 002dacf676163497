// The conversion run: Tarvel documents on disk, or from a stream, to RTF documents.
//
// How the library tells of errors: a failure is thrown as a std::runtime_error whose text is the
// system's reason, led by what failed and the file's name where that is not the document's own
// (an output's failure is an OutputError, which also holds the output's name), or as
// std::bad_alloc when memory runs out. ConvertFile and ConvertStream, which convert one document
// each, catch them and return the failure in their ConversionResult; they throw nothing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <ios>
#include <optional>
#include <string>
#include <vector>

#include "document.h"
#include "file_system.h"

namespace tarvel {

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

// What converting one document came to: why it failed (what failed and the system's reason), or
// what it held.
struct ConversionResult {
    std::optional<std::string> failure;
    DocumentSummary document;  // once converted
    std::string failedOutput;  // the output's name as failure holds it, when it is the output that failed
};

// Converts input into input + ".rtf" with options. The output is replaced only once complete; on
// failure an earlier one stays as it was. An output that is the input, or one of runInputs, is
// refused. Running out of memory fails the document with kOutOfMemory.
ConversionResult ConvertFile(const std::filesystem::path& input, const ConversionOptions& options,
                             const RunInputs& runInputs = {});

// Converts the document read from in into RTF written to out as it is read, a block at a time,
// as ConvertFile converts a file. A failure leaves what was written before it on out.
ConversionResult ConvertStream(std::istream& in, std::ostream& out, const ConversionOptions& options);

// Unties a stream from the output stream that it flushes before each use of its own, for as long
// as it lives: a flush from this thread would race with writes from another.
class Untied {
public:
    explicit Untied(std::ios& stream) : stream_(stream), tied_(stream.tie(nullptr)) {}
    Untied(const Untied&) = delete;
    Untied& operator=(const Untied&) = delete;
    ~Untied() { stream_.tie(tied_); }

private:
    std::ios& stream_;
    std::ostream* const tied_;
};

// Returns what failed, with the system's reason when a stream's failure left one in errno.
std::string FailureWithReason(const std::string& what);

}  // namespace tarvel
