// The conversion run's inner parts: what a run knows of its documents before it writes anything,
// and the helpers that the command shares with it.
//
// How the run tells of errors inside: a failure is thrown as a FailureError holding its value
// (an output's, a stream's), a SystemError or a std::runtime_error (reading the document: the
// system's reason, or the library's), or as std::bad_alloc when memory runs out. The calls of
// tarvel/run.h catch them and return the failure as a value in their ConversionResult.
#pragma once

#include <cstddef>
#include <filesystem>
#include <ios>
#include <optional>
#include <string>
#include <vector>

#include "file_system.h"
#include "tarvel/run.h"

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

// Returns the threads each of documents gets out of a run's jobs: documents side by side, and a
// document alone, or one of a few, the jobs left over.
unsigned JobsPerDocument(unsigned jobs, std::size_t documents);

// Returns the output of input: input + ".rtf", in outputFolder when it is not empty.
std::filesystem::path OutputOf(const std::filesystem::path& input, const std::filesystem::path& outputFolder);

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

}  // namespace tarvel
