#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "file_system.h"
#include "ordered_jobs.h"

namespace tarvel {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kBlockSize = 1 << 16;
// Links followed from an output before giving up, as the system does for a path.
constexpr int kMostLinks = 40;

// Returns the system's reason for error.
std::string Reason(int error) { return std::generic_category().message(error); }

[[noreturn]] void Fail(const std::string& what, int error) {
    throw std::runtime_error(what + ": " + Reason(error));
}

// A file descriptor, closed when dropped.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        Reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    ~Descriptor() { Reset(); }

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes the file; returns the error that closing it gave, or 0.
    int Close() {
        const int result = ::close(std::exchange(fd_, -1));
        return result == 0 ? 0 : errno;
    }
    void Reset() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

private:
    int fd_ = -1;
};

// Writes all of bytes to fd; returns the error that stopped it, or 0.
int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// The temporary files a signal must remove before the process ends: one slot for each output
// being written at once. A slot's path is written while the slot is kFilling and read by the
// handler only while it is kListed; the handler takes the slots it removes for good.
enum SlotState : int { kFree, kFilling, kListed, kRemoving };
constexpr std::size_t kTemporarySlots = kMostJobs;
std::atomic<int> slotStates[kTemporarySlots];
// Apart from the states, so that a slot's page is touched only once it is used.
char slotPaths[kTemporarySlots][PATH_MAX];
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may use only lock-free atomics");

// Returns the slot that now lists path, or kTemporarySlots when none is free or the path is too
// long to keep: a signal then leaves that file.
std::size_t ListTemporary(const fs::path& path) {
    const std::string& name = path.native();
    if (name.size() >= PATH_MAX) return kTemporarySlots;
    for (std::size_t slot = 0; slot < kTemporarySlots; ++slot) {
        int free = kFree;
        if (slotStates[slot].compare_exchange_strong(free, kFilling)) {
            std::memcpy(slotPaths[slot], name.c_str(), name.size() + 1);
            slotStates[slot] = kListed;
            return slot;
        }
    }
    return kTemporarySlots;
}

void UnlistTemporary(std::size_t slot) {
    if (slot == kTemporarySlots) return;
    // A slot the handler took stays taken: the process is ending.
    int listed = kListed;
    slotStates[slot].compare_exchange_strong(listed, kFree);
}

extern "C" void RemoveTemporariesAndEnd(int signal) {
    for (std::size_t slot = 0; slot < kTemporarySlots; ++slot) {
        int listed = kListed;
        if (slotStates[slot].compare_exchange_strong(listed, kRemoving)) ::unlink(slotPaths[slot]);
    }
    // The handler was reset on entry: once it returns, the signal ends the process as usual.
    ::raise(signal);
}

// Returns path with every link followed to the file it finally names (which need not exist).
fs::path FollowLinks(fs::path path) {
    for (int links = 0;; ++links) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        if (links == kMostLinks) Fail("cannot write " + path.filename().string(), ELOOP);
        std::error_code error;
        const fs::path to = fs::read_symlink(path, error);
        if (error) Fail("cannot write " + path.filename().string(), error.value());
        path = path.parent_path() / to;
    }
}

// Gives the file fd the owner, group and permission bits of status, as far as the system
// lets the process: a user may give a file to a group of theirs but not to another user.
void KeepOwnerAndMode(int fd, const struct stat& status) {
    // The owner first: changing it may clear the set-user-ID and set-group-ID bits.
    static_cast<void>(::fchown(fd, status.st_uid, status.st_gid) == 0 ||
                      ::fchown(fd, static_cast<uid_t>(-1), status.st_gid) == 0);
    static_cast<void>(::fchmod(fd, status.st_mode & 07777));
}

// Returns a new file beside target, opened for reading and writing, and its path, listed in
// slot for signals; an empty descriptor and the error when none can be made.
std::pair<Descriptor, fs::path> CreateTemporaryBeside(const fs::path& target, std::size_t& slot, int& error) {
    // Seeded once for each thread: seeding for each file took about 7% of a batch of small
    // documents (perf).
    thread_local std::mt19937 random(std::random_device{}());
    fs::path path = target;
    error = EEXIST;
    // Another file may hold a chosen name: try others.
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        // A name of its own length, so that it is legal wherever the target's name is.
        char name[32];
        std::snprintf(name, sizeof name, ".tvl2rtf-%08x.tmp", static_cast<unsigned>(random()));
        path.replace_filename(name);
        // Listed before it exists, so that no signal finds it unlisted.
        slot = ListTemporary(path);
        Descriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
        if (file) {
            error = 0;
            return {std::move(file), path};
        }
        error = errno;
        // The name may be another program's file.
        UnlistTemporary(slot);
        slot = kTemporarySlots;
    }
    return {};
}

}  // namespace

struct InputFile::State {
    Descriptor file;
    std::size_t size = 0;
};

InputFile::InputFile(const fs::path& path) : state_(std::make_unique<State>()) {
    // Looked at before it is opened: opening a FIFO waits for a writer, and a device may act.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw std::runtime_error(Reason(errno));
    if (S_ISDIR(status.st_mode)) throw std::runtime_error(Reason(EISDIR));
    if (!S_ISREG(status.st_mode)) throw std::runtime_error("not a regular file");
    // Without waiting, should the name have become a FIFO since.
    state_->file = Descriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!state_->file) throw std::runtime_error(Reason(errno));
    if (::fstat(state_->file.Get(), &status) != 0) throw std::runtime_error(Reason(errno));
    if (!S_ISREG(status.st_mode)) throw std::runtime_error("not a regular file");
    state_->size = static_cast<std::size_t>(status.st_size);
}

InputFile::~InputFile() = default;

std::size_t InputFile::Size() const { return state_->size; }

std::size_t InputFile::Read(std::span<char> room) {
    for (;;) {
        const ssize_t got = ::read(state_->file.Get(), room.data(), room.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw std::runtime_error(Reason(errno));
    }
}

// An output goes to a temporary file beside the file it replaces, which takes that file's
// place once complete. Where no temporary file can be made, an existing output is written in
// place, as plain writing would. An output with other hard links is rewritten in place once
// complete, so that every link sees the new document.
struct OutputFile::State {
    fs::path target;      // the file that receives the document, links followed
    std::string name;     // how messages name it
    Descriptor existing;  // an existing target, opened for writing: it is writable
    bool copyBack = false;
    fs::path temporary;                  // empty when writing in place
    std::size_t slot = kTemporarySlots;  // where signals find the temporary file
    Descriptor out;
    std::string buffer;
    bool renamed = false;

    [[noreturn]] void Fail(const std::string& what, int error) const {
        tarvel::Fail(what + " " + name, error);
    }

    void Flush() {
        if (const int error = WriteAll(out.Get(), buffer)) Fail("cannot write", error);
        buffer.clear();
    }

    // Rewrites the existing target with the complete temporary file.
    void CopyTemporaryIntoTarget() {
        if (::lseek(out.Get(), 0, SEEK_SET) != 0 || ::ftruncate(existing.Get(), 0) != 0)
            Fail("cannot write", errno);
        char block[kBlockSize];
        for (;;) {
            const ssize_t got = ::read(out.Get(), block, sizeof block);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) Fail("cannot write", errno);
            if (got == 0) break;
            if (const int error = WriteAll(existing.Get(), {block, static_cast<std::size_t>(got)}))
                Fail("cannot write", error);
        }
        if (const int error = existing.Close()) Fail("cannot write", error);
    }
};

OutputFile::OutputFile(const fs::path& path) : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.target = FollowLinks(path);
    state.name = state.target == path ? path.filename().string() : state.target.string();

    struct stat status {};
    const bool exists = ::stat(state.target.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) state.Fail("cannot write", errno);
    if (exists) {
        if (S_ISDIR(status.st_mode)) state.Fail("cannot write", EISDIR);
        if (!S_ISREG(status.st_mode))
            throw std::runtime_error("cannot write " + state.name + ": not a regular file");
        // Opened as writing in place would open it, so that a read-only output is refused.
        state.existing =
            Descriptor(::open(state.target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!state.existing) state.Fail("cannot write", errno);
    }

    state.buffer.reserve(kBlockSize);  // before the temporary file: nothing after it may throw
    int error = 0;
    std::tie(state.out, state.temporary) = CreateTemporaryBeside(state.target, state.slot, error);
    if (!state.out) {
        if (!exists) state.Fail("cannot create", error);
        state.out = std::move(state.existing);
        if (::ftruncate(state.out.Get(), 0) != 0) state.Fail("cannot write", errno);
    } else if (exists) {
        KeepOwnerAndMode(state.out.Get(), status);
        state.copyBack = status.st_nlink > 1;
        if (!state.copyBack) state.existing.Reset();
    }
}

OutputFile::~OutputFile() {
    if (state_->temporary.empty() || state_->renamed) return;
    state_->out.Reset();
    ::unlink(state_->temporary.c_str());
    UnlistTemporary(state_->slot);
}

void OutputFile::Write(std::string_view bytes) {
    State& state = *state_;
    if (state.buffer.size() + bytes.size() > kBlockSize) state.Flush();
    if (bytes.size() < kBlockSize) {
        state.buffer.append(bytes);
    } else if (const int error = WriteAll(state.out.Get(), bytes)) {
        state.Fail("cannot write", error);
    }
}

void OutputFile::Commit() {
    State& state = *state_;
    state.Flush();
    if (state.copyBack) return state.CopyTemporaryIntoTarget();  // the temporary file goes when dropped
    if (const int error = state.out.Close()) state.Fail("cannot write", error);
    if (state.temporary.empty()) return;
    if (::rename(state.temporary.c_str(), state.target.c_str()) != 0) state.Fail("cannot replace", errno);
    state.renamed = true;
    UnlistTemporary(state.slot);
}

void RemoveTemporaryFilesOnSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        // A signal the process was started to ignore (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
        action = {};
        action.sa_handler = RemoveTemporariesAndEnd;
        action.sa_flags = SA_RESETHAND;
        sigfillset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace tarvel
