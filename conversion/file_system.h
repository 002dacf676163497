// What the conversion needs of the file system, beyond what the standard library gives: reading
// a document and replacing an output safely. One implementation per platform.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tarvel {

// Returns the whole content of a regular file (links followed). Throws std::runtime_error
// with the reason when the file cannot be read or is not a regular file.
std::string ReadDocument(const std::filesystem::path& path);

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
