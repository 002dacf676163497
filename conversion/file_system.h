// What the conversion needs of the file system, beyond what the standard library gives: reading
// a document and replacing an output safely. One implementation per platform.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "tarvel/run.h"

namespace tarvel {

// Which file a name stands for: every name of one file (its hard links, links to it) gives the
// same identity.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;

    auto operator<=>(const FileIdentity&) const = default;
};

// Returns the identity of the file that reading path would read, or nothing when there is none.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

// Outputs are written this many bytes at a time. With 64 KB at a time instead, a 100 MB document
// converted on all cores took 96 ms of system time instead of 65, and 170 to 186 ms in all
// instead of 152 to 156 (Linux, ext4; hyperfine, medians of two rounds of 15 runs each).
inline constexpr std::size_t kWriteBytes = 1 << 20;

// Why an output that is one of the run's inputs is not written.
inline constexpr std::string_view kSameFileAsInput = "it is the same file as an input";

// A failure of the system, with its code and its message in words.
class SystemError : public std::runtime_error {
public:
    SystemError(std::error_code code, const std::string& reason) : std::runtime_error(reason), code_(code) {}

    std::error_code Code() const { return code_; }

private:
    std::error_code code_;
};

// A failure of a document, thrown inside the library and returned as a value at its interface.
class FailureError : public std::runtime_error {
public:
    explicit FailureError(Failure failure)
        : std::runtime_error(MessageOf(failure)), failure_(std::move(failure)) {}

    const Failure& Value() const { return failure_; }

private:
    Failure failure_;
};

// Throws the failure of an output at stage: its name as messages show it (the path given, or where
// links led), the system's error when it refused, and the reason in words.
[[noreturn]] void FailOutput(Stage stage, const std::string& name, std::string_view reason,
                             std::error_code code = {});

// A document being read: a regular file (links followed). Failures throw SystemError with the
// system's reason, or std::runtime_error with the library's ("not a regular file").
class InputFile {
public:
    explicit InputFile(const std::filesystem::path& path);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // The file's size when it was opened.
    std::size_t Size() const;
    FileIdentity Identity() const;
    // Reads into the start of room; returns how many bytes it put there, 0 at the end. At the
    // end, throws when the file's size or change time differs from when it was opened.
    std::size_t Read(std::span<char> room);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Returns the identity of the file standard output writes to, when it is a regular file.
std::optional<FileIdentity> IdentityOfStandardOutput();

// An output document being written. It replaces the file at its path only when committed;
// until then, and when it is dropped uncommitted, an earlier file stays as it was and no
// temporary file is left (output_file.cpp tells how). An existing file that is one of inputs
// (sorted), or standardOutput, is refused before anything is written. Failures throw
// FailureError.
class OutputFile {
public:
    OutputFile(const std::filesystem::path& path, std::span<const FileIdentity> inputs,
               std::optional<FileIdentity> standardOutput = std::nullopt);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    void Write(std::string_view bytes);
    // Finishes the file and puts it in place.
    void Commit();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Returns how many documents may be converted at once, at most jobs, so that their files fit
// in the descriptors the process may still open (at least one).
unsigned JobsWithinFileLimit(unsigned jobs);

// Readies the process for writing outputs, before it opens anything (our programs call it from
// their entry points; a host of the library keeps its own handlers): every signal that ends
// the process and may be caught (SIGINT, SIGTERM, SIGPIPE..., or the platform's like) removes
// the temporary files before the process ends as the signal says. On POSIX also: closed
// standard descriptors 0 to 2 are opened on /dev/null, so that no output takes their number and
// receives messages; SIGXFSZ is ignored, so that a file over the size limit fails with the
// system's reason instead of ending the process.
void PrepareProcessForOutputs();

// Where the system ends the process outright when it takes more memory than its control group
// allows (Linux cgroups: containers, systemd's MemoryMax), limits its address space to what is
// left there, as ulimit -v does: a document that cannot fit fails with kOutOfMemory instead, and
// the run goes on. Elsewhere, and with no such limit, does nothing.
void KeepWithinMemoryLimit();

}  // namespace tarvel
