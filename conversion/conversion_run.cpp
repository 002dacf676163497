#include "conversion_run.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <system_error>

#include "document.h"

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

// Returns the whole content of a regular file.
std::string ReadFileBytes(const fs::path& path) {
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

// A new file beside a target that replaces the target only when committed, and is
// removed otherwise.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path& target) : target_(target) {
        std::random_device seed;
        std::mt19937 random(seed());
        int error = EEXIST;
        // Another file may hold a chosen name: try others.
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            // A name of its own length, so that it is legal wherever the target's name is.
            char name[32];
            std::snprintf(name, sizeof name, ".tvl2rtf-%08x.tmp", static_cast<unsigned>(random()));
            path_ = target;
            path_.replace_filename(name);
            file_.reset(std::fopen(path_.c_str(), "wbx"));
            error = file_ ? 0 : errno;
        }
        if (!file_) ThrowError(error, "cannot create " + target_.filename().string());
        std::setvbuf(file_.get(), nullptr, _IOFBF, 1 << 16);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (committed_) return;
        file_.reset();
        std::error_code ignored;
        fs::remove(path_, ignored);
    }

    void Write(std::string_view bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) Fail();
    }

    // Flushes and closes the file, then renames it over the target.
    void Commit() {
        if (std::fflush(file_.get()) != 0) Fail();
        if (std::fclose(file_.release()) != 0) Fail();
        std::error_code error;
        fs::rename(path_, target_, error);
        if (error) throw std::system_error(error, "cannot replace " + target_.filename().string());
        committed_ = true;
    }

private:
    [[noreturn]] void Fail() {
        const int error = errno;
        ThrowError(error, "cannot write " + target_.filename().string());
    }

    fs::path target_;
    fs::path path_;
    FileHandle file_;
    bool committed_ = false;
};

}  // namespace

std::optional<std::string> ConvertFile(const fs::path& input, int width) {
    try {
        std::string bytes = ReadFileBytes(input);
        fs::path output = input;
        output += ".rtf";
        TemporaryFile temporary(output);
        ConvertDocument(std::move(bytes), width, [&temporary](std::string_view piece) { temporary.Write(piece); });
        temporary.Commit();
        return std::nullopt;
    } catch (const std::system_error& error) {
        return error.what();
    } catch (const std::bad_alloc&) {
        return "not enough memory";
    }
}

std::vector<ConversionFailure> ConvertSelectedFiles(const fs::path& folder,
                                                    const std::vector<FileEntry>& entries, int width) {
    std::vector<ConversionFailure> failures;
    for (const FileEntry& entry : entries) {
        if (entry.name.empty()) break;
        if (!entry.selected) continue;
        if (auto reason = ConvertFile(folder / entry.name, width)) {
            failures.push_back({entry.name, std::move(*reason)});
        }
    }
    return failures;
}

}  // namespace tarvel
