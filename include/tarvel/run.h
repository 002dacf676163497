// Tarvel documents on disk, or from a stream, converted into RTF documents: one at a time, or a
// run over many on every core. Nothing here throws: a document's failure is part of its result.
// Nothing process-wide happens on its own either: a host that ends on a signal calls
// CleanUpTemporaryFiles from its own handler.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "tarvel/document.h"

namespace tarvel {

// The step at which converting a document failed.
enum class Stage {
    kOptions,    // the options were refused, before any file was touched
    kReading,    // reading the document
    kCreating,   // making its output, where there was none
    kWriting,    // writing its output
    kReplacing,  // putting its output in place of an earlier one
    kMemory,     // memory ran out
};

// Why converting a document failed.
struct Failure {
    Stage stage = Stage::kReading;
    // The file: the document read, or the output as the system reached it (the path given, or
    // where links led); empty for a stream and for options.
    std::filesystem::path path{};
    // The system's error, when the system refused; empty when the library refused on its own
    // (an output that is an input, say).
    std::error_code code{};
    // In words: the system's message for code, or the library's refusal.
    std::string reason{};
    // Whether the file is a stream (a document read from standard input, its RTF written to
    // standard output), which path leaves empty.
    bool stream = false;

    bool operator==(const Failure&) const = default;
};

// Why a document failed when memory ran out. Short enough for a std::string to hold in place
// (every standard library keeps up to 15 characters there), so that telling it needs no memory.
inline constexpr const char* kOutOfMemory = "out of memory";

// Returns the words for failure, the same in every front: "cannot write NAME: reason" for an
// output, the reason alone for the document read (which the front names), "cannot read standard
// input: reason" for a stream; NAME is shownName, which a front may quote or spell as it shows
// names.
std::string MessageOf(const Failure& failure, std::string_view shownName);

// Returns the words for failure, its file named as its path spells it (UTF-8 on Windows).
std::string MessageOf(const Failure& failure);

// What converting one document came to: why it failed, or what it held.
struct ConversionResult {
    std::optional<Failure> failure;
    DocumentSummary document{};  // once converted
    bool upToDate = false;       // left alone: its output was newer (RunOptions::update)
};

// Converts input into input + ".rtf" with options. The output is replaced only once complete; on
// failure an earlier one stays as it was; options that OptionsProblem refuses fail before any file
// is touched. An output that is the input is refused. Running out of memory fails the document
// with kOutOfMemory.
ConversionResult ConvertFile(const std::filesystem::path& input, const ConversionOptions& options);

// Converts the document read from in into RTF written to out as it is read, a block at a time,
// as ConvertFile converts a file. A failure leaves what was written before it on out.
ConversionResult ConvertStream(std::istream& in, std::ostream& out, const ConversionOptions& options);

// A document of a run read from in, its RTF written to out.
struct StreamDocument {
    std::istream* in;
    std::ostream* out;
};

// A document of a run: a file, or a stream.
using RunDocument = std::variant<std::filesystem::path, StreamDocument>;

// How a run converts its documents.
struct RunOptions {
    // Its jobs are the run's: documents side by side, and a document alone, or one of a few, gets
    // the jobs left over.
    ConversionOptions conversion;
    // Where each NAME gets its NAME.rtf; empty: beside it.
    std::filesystem::path outputFolder{};
    // Only documents newer than their output are converted, as make and cp -u decide.
    bool update = false;
};

// Told on the thread that called RunDocuments, in document order, as each document ends.
using DocumentDone = std::function<void(std::size_t index, const ConversionResult& result)>;

// Converts documents with options on up to options.conversion.jobs threads, the calling one among
// them, and tells done of each. No output replaces a document of the run, and documents whose
// outputs would share a name fail before any is written. Once stop is requested, no document
// begins; those begun end. Returns how many documents ended (all of them, unless stopped); what
// done throws reaches the caller once the documents begun have ended.
std::size_t RunDocuments(std::span<const RunDocument> documents, const RunOptions& options,
                         const DocumentDone& done, std::stop_token stop = {});

// Returns how many cores this process may run on, at most kMostJobs: a run's jobs by default.
unsigned UsableJobs();

// Removes the temporary files of the outputs being written, for a host about to end (from its
// handler of SIGINT or the like, or of Ctrl-C on Windows): they are never left behind, and outputs
// being written fail. Safe in a signal handler.
void CleanUpTemporaryFiles();

}  // namespace tarvel
