// What the conversion needs of the file system, beyond what the standard library gives: reading
// a document and replacing an output safely. One implementation per platform.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tarvel {

// A document being read: a regular file (links followed). Failures throw std::runtime_error
// with the system's reason.
class InputFile {
public:
    explicit InputFile(const std::filesystem::path& path);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // The file's size when it was opened; it may grow or shrink while it is read.
    std::size_t Size() const;
    // Reads into the start of room; returns how many bytes it put there, 0 at the end.
    std::size_t Read(std::span<char> room);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// An output document being written. It replaces the file at its path only when committed;
// until then, and when it is dropped uncommitted, an earlier file stays as it was and no
// temporary file is left. Failures throw std::runtime_error naming the file that failed.
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& path);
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

// Has SIGINT, SIGTERM and SIGHUP (or the platform's like) remove an output's temporary
// file before the process ends as the signal says.
void RemoveTemporaryFilesOnSignals();

}  // namespace tarvel
