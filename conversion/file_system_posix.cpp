#include <cerrno>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <system_error>

#include "document.h"
#include "file_system.h"

namespace tarvel {
namespace fs = std::filesystem;
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void ThrowError(int error, const std::string& what = {}) {
    const std::error_code code(error, std::generic_category());
    if (what.empty()) throw std::system_error(code);
    throw std::system_error(code, what);
}

}  // namespace

std::string ReadDocument(const fs::path& path) {
    std::error_code error;
    if (fs::is_directory(path, error))
        throw std::system_error(std::make_error_code(std::errc::is_a_directory));
    const FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) ThrowError(errno);
    // Read straight into the string, with room for the line end the text buffer may add; a
    // file that grows meanwhile is read to its end all the same.
    std::string bytes;
    std::size_t size = 0;
    std::size_t room = fs::file_size(path, error);
    if (error) room = 0;
    bytes.reserve(room + kLineEnd.size());
    for (;;) {
        bytes.resize(size + room + 1);
        const std::size_t got = std::fread(bytes.data() + size, 1, room + 1, file.get());
        size += got;
        if (got <= room) break;
        room = 1 << 16;
    }
    bytes.resize(size);
    if (std::ferror(file.get())) ThrowError(errno);
    return bytes;
}

struct OutputFile::State {
    fs::path target;
    fs::path path;
    FileHandle file;
    bool committed = false;

    [[noreturn]] void Fail() {
        const int error = errno;
        ThrowError(error, "cannot write " + target.filename().string());
    }
};

OutputFile::OutputFile(const fs::path& target) : state_(std::make_unique<State>()) {
    state_->target = target;
    std::random_device seed;
    std::mt19937 random(seed());
    int error = EEXIST;
    // Another file may hold a chosen name: try others.
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        // A name of its own length, so that it is legal wherever the target's name is.
        char name[32];
        std::snprintf(name, sizeof name, ".tvl2rtf-%08x.tmp", static_cast<unsigned>(random()));
        state_->path = target;
        state_->path.replace_filename(name);
        state_->file.reset(std::fopen(state_->path.c_str(), "wbx"));
        error = state_->file ? 0 : errno;
    }
    if (!state_->file) ThrowError(error, "cannot create " + target.filename().string());
    std::setvbuf(state_->file.get(), nullptr, _IOFBF, 1 << 16);
}

OutputFile::~OutputFile() {
    if (state_->committed) return;
    state_->file.reset();
    std::error_code ignored;
    fs::remove(state_->path, ignored);
}

void OutputFile::Write(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), state_->file.get()) != bytes.size()) state_->Fail();
}

void OutputFile::Commit() {
    if (std::fflush(state_->file.get()) != 0) state_->Fail();
    if (std::fclose(state_->file.release()) != 0) state_->Fail();
    std::error_code error;
    fs::rename(state_->path, state_->target, error);
    if (error) throw std::system_error(error, "cannot replace " + state_->target.filename().string());
    state_->committed = true;
}

void RemoveTemporaryFilesOnSignals() {}

}  // namespace tarvel
