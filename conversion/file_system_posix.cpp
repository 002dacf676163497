// The file system on POSIX. Every name is looked up relative to an open folder, one part at a
// time, so that a path of any length works and a link is checked before it is followed.
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "file_system.h"
#include "ordered_jobs.h"
#include "output_claim.h"

namespace tarvel {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kBlockSize = 1 << 16;
// Links followed for one name before giving up, as the system does for a path.
constexpr int kMostLinks = 40;
// Descriptors one document holds at most while it is converted: the input, the output's folder,
// the output, its temporary file, and those of a lookup under way.
constexpr unsigned kDescriptorsPerDocument = 8;

constexpr std::string_view kForeignLink = "not following a link that another user made in a shared folder";
constexpr std::string_view kForeignFile = "not writing a file that another user made in a shared folder";
constexpr std::string_view kNameTaken = "another file took its name meanwhile";

// Returns the system's reason for error.
std::string Reason(int error) { return std::generic_category().message(error); }

// Throws the system's reason for error, for the caller to name the file.
[[noreturn]] void Fail(int error) { throw std::runtime_error(Reason(error)); }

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
    // Gives the descriptor up without closing it.
    void Keep() { fd_ = -1; }

private:
    int fd_ = -1;
};

struct stat Status(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) Fail(errno);
    return status;
}

FileIdentity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Writes all of bytes to fd at offset (or where it stands, for -1); returns the error that
// stopped it, or 0.
int WriteAll(int fd, std::string_view bytes, off_t offset = -1) {
    while (!bytes.empty()) {
        const ssize_t written = offset < 0 ? ::write(fd, bytes.data(), bytes.size())
                                           : ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        if (offset >= 0) offset += written;
    }
    return 0;
}

// ---- Signals

// The temporary files a signal removes before the process ends: one slot for each output
// written at once, naming its file by an open folder and a short name. A slot is filled while
// kFilling and read by the handler only while kListed; the handler takes the slots it removes
// for good.
enum SlotState : int { kFree, kFilling, kListed, kRemoving };
constexpr std::size_t kTemporaryNameSize = 32;
struct TemporarySlot {
    std::atomic<int> state;
    int folder;
    char name[kTemporaryNameSize];
};
TemporarySlot temporarySlots[kMostJobs];
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may use only lock-free atomics");

// Work that a signal must not cut short: making a listed temporary file (so that none is made
// after the handler removed the listed ones) and writing into an existing output. A
// signal that comes during such work ends the process once the last of it is over.
std::atomic<int> criticalWorks{0};
std::atomic<int> caughtSignal{0};

// Removes the listed temporary files and ends the process as signal does. Safe in a handler.
void RemoveTemporariesAndEnd(int signal) {
    for (TemporarySlot& slot : temporarySlots) {
        int listed = kListed;
        if (slot.state.compare_exchange_strong(listed, kRemoving)) ::unlinkat(slot.folder, slot.name, 0);
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigaction(signal, &action, nullptr);
    ::kill(::getpid(), signal);
}

extern "C" void OnEndingSignal(int signal) {
    // Either this sees the work that has begun, or that work sees the signal (both sequentially
    // consistent): no work goes on unseen.
    caughtSignal = signal;
    if (criticalWorks == 0) RemoveTemporariesAndEnd(signal);
}

// Marks the calling thread's critical work for as long as it lives; the ending signals are
// held on this thread meanwhile.
class CriticalWork {
public:
    CriticalWork() {
        sigset_t ending;
        sigemptyset(&ending);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal);
        ::pthread_sigmask(SIG_BLOCK, &ending, &previous_);
        ++criticalWorks;
    }
    ~CriticalWork() {
        --criticalWorks;
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        // Read afresh, the signal first: a count taken at the decrement may be stale by the time
        // the signal comes, when another thread has begun work since. Work begun after this
        // reading sees the signal and does not start.
        if (const int signal = caughtSignal; signal != 0 && criticalWorks == 0)
            RemoveTemporariesAndEnd(signal);
    }
    CriticalWork(const CriticalWork&) = delete;
    CriticalWork& operator=(const CriticalWork&) = delete;

    // Whether an ending signal came: the work must not begin.
    static bool Interrupted() { return caughtSignal != 0; }

private:
    sigset_t previous_;
};

// Returns a slot that now lists name in folder for signals, waiting for one to be free.
std::size_t ListTemporary(int folder, std::string_view name) {
    for (;; std::this_thread::yield()) {
        for (std::size_t slot = 0; slot < std::size(temporarySlots); ++slot) {
            int free = kFree;
            TemporarySlot& listed = temporarySlots[slot];
            if (listed.state.compare_exchange_strong(free, kFilling)) {
                listed.folder = folder;
                name.copy(listed.name, kTemporaryNameSize - 1);
                listed.name[std::min(name.size(), kTemporaryNameSize - 1)] = '\0';
                listed.state = kListed;
                return slot;
            }
        }
    }
}

// Frees slot; returns false when the handler took it, whose folder must then stay open.
bool UnlistTemporary(std::size_t slot) {
    int listed = kListed;
    return temporarySlots[slot].state.compare_exchange_strong(listed, kFree);
}

// ---- Looking names up

// A name in an open folder, and how messages name it: the path given, or where links led.
struct Place {
    Descriptor folder;
    fs::path path;

    std::string Name() const { return path.filename().string(); }
};

// What a lookup found at a place: the thing itself (O_PATH) and its status, or nothing.
struct Found {
    Place place;
    Descriptor file;  // empty when nothing is there
    struct stat status {};
};

// Returns whether folder is one that everyone may write to and only owners may delete from
// (sticky, as /tmp).
bool IsShared(const struct stat& folder) { return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH); }

// Returns whether what owner made in folder may be followed or written: in a shared folder,
// only what the user or the folder's owner made, whatever the system's own guards are set to.
bool MayUse(const struct stat& folder, uid_t owner) {
    return !IsShared(folder) || owner == folder.st_uid || owner == ::geteuid();
}

Found Follow(Place place, int& links);

// Opens the folder that path names from folder from (ignored for an absolute path), looking up
// one part at a time, links checked and followed.
Descriptor OpenFolder(int from, const fs::path& path, int& links) {
    Descriptor folder;  // none while the lookup stands at from, or at the root
    const auto start = [&] {
        if (folder) return;
        folder = Descriptor(path.is_absolute() ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                               : ::openat(from, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder) Fail(errno);
    };
    for (const fs::path& part : path.relative_path()) {
        if (part.empty() || part == ".") continue;
        // A folder that is no link opens in one step, its status unread; anything else (a link,
        // a failure) is looked up and checked below. With the write check by faccessat below,
        // this cut the system calls of a batch of documents from 46 to 35 per document given
        // as "folder/name", and from 62 to 45 given by a path of 3 folders (strace -c).
        if (part != "..") {
            const int at = folder ? folder.Get() : from;
            const fs::path name = folder ? part : path.root_path() / part;
            if (Descriptor direct(::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                direct) {
                folder = std::move(direct);
                continue;
            }
        }
        start();
        Found found = Follow({std::move(folder), part}, links);
        if (!found.file) Fail(ENOENT);
        if (!S_ISDIR(found.status.st_mode)) Fail(ENOTDIR);
        folder = std::move(found.file);
    }
    start();
    return folder;
}

// Returns where the links at place lead: the first place that holds no link, checked.
Found Follow(Place place, int& links) {
    for (;;) {
        const std::string name = place.Name();
        if (name.empty() || name == "." || name == "..") Fail(EISDIR);
        Found found{std::move(place), Descriptor(), {}};
        const int folder = found.place.folder.Get();
        found.file = Descriptor(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!found.file) {
            if (errno == ENOENT) return found;
            Fail(errno);
        }
        found.status = Status(found.file.Get());
        if (!S_ISLNK(found.status.st_mode)) return found;
        if (!MayUse(Status(folder), found.status.st_uid)) throw std::runtime_error(std::string(kForeignLink));
        if (++links > kMostLinks) Fail(ELOOP);
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(found.file.Get(), "", target.data(), target.size());
        if (length < 0) Fail(errno);
        target.resize(static_cast<std::size_t>(length));
        const fs::path to = target;
        place = {OpenFolder(folder, to.parent_path(), links),
                 to.is_absolute() ? to : found.place.path.parent_path() / to};
    }
}

// Returns what path leads to, from the current folder.
Found Look(const fs::path& path) {
    int links = 0;
    return Follow({OpenFolder(AT_FDCWD, path.parent_path(), links), path}, links);
}

// Opens the file at place, found there with status, with flags; refuses another file that took
// its name since.
Descriptor Reopen(const Place& place, const struct stat& status, int flags) {
    const std::string name = place.Name();
    Descriptor file(::openat(place.folder.Get(), name.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!file && errno != ELOOP) Fail(errno);
    if (!file || IdentityOf(Status(file.Get())) != IdentityOf(status))
        throw std::runtime_error(std::string(kNameTaken));
    return file;
}

// Gives the file fd the owner, group and permission bits of status, as far as the system
// lets the process: a user may give a file to a group of theirs but not to another user. The
// set-user-ID and set-group-ID bits are not kept, as writing to a file clears them.
void KeepOwnerAndMode(int fd, const struct stat& status) {
    static_cast<void>(::fchown(fd, status.st_uid, status.st_gid) == 0 ||
                      ::fchown(fd, static_cast<uid_t>(-1), status.st_gid) == 0);
    static_cast<void>(::fchmod(fd, status.st_mode & 01777));
}

// Returns a new file in folder, opened for reading and writing with mode, named name and listed
// in slot for signals; an empty descriptor, no name and the error when none can be made.
Descriptor CreateTemporary(int folder, mode_t mode, std::size_t& slot, std::string& name, int& error) {
    // Seeded once for each thread: seeding for each file took about 7% of a batch of small
    // documents (perf).
    thread_local std::mt19937 random(std::random_device{}());
    error = EEXIST;
    // Another file may hold a chosen name: try others.
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        // A name of its own length, so that it is legal wherever the output's name is.
        char chosen[kTemporaryNameSize];
        std::snprintf(chosen, sizeof chosen, ".tvl2rtf-%08x.tmp", static_cast<unsigned>(random()));
        name = chosen;
        slot = ListTemporary(folder, name);
        const CriticalWork work;
        Descriptor file;
        if (!CriticalWork::Interrupted())
            file = Descriptor(::openat(folder, chosen,
                                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
        if (file) return file;
        error = CriticalWork::Interrupted() ? EINTR : errno;
        UnlistTemporary(slot);  // the name may be another program's file
    }
    name.clear();
    return {};
}

// Returns an unnamed file in the folder for temporary files, for reading and writing; an empty
// descriptor and the error when none can be made.
Descriptor CreateUnnamedFile(int& error) {
    const char* folder = std::getenv("TMPDIR");
    Descriptor file(
        ::open(folder && *folder ? folder : "/tmp", O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600));
    error = errno;
    return file;
}

// Whether error says that a folder takes no new file, where an existing one may still be written.
bool RefusesNewFiles(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

std::optional<FileIdentity> IdentityOf(const fs::path& path) {
    try {
        const Found found = Look(path);
        if (found.file) return IdentityOf(found.status);
    } catch (const std::runtime_error&) {
    }
    return std::nullopt;
}

struct InputFile::State {
    Descriptor file;
    struct stat opened {};
};

InputFile::InputFile(const fs::path& path) : state_(std::make_unique<State>()) {
    const Found found = Look(path);
    if (!found.file) Fail(ENOENT);
    // Looked at before it is opened: opening a FIFO waits for a writer, and a device may act.
    if (S_ISDIR(found.status.st_mode)) Fail(EISDIR);
    if (!S_ISREG(found.status.st_mode)) throw std::runtime_error("not a regular file");
    state_->file = Reopen(found.place, found.status, O_RDONLY | O_NONBLOCK);
    state_->opened = found.status;
}

InputFile::~InputFile() = default;

std::size_t InputFile::Size() const { return static_cast<std::size_t>(state_->opened.st_size); }

FileIdentity InputFile::Identity() const { return IdentityOf(state_->opened); }

std::size_t InputFile::Read(std::span<char> room) {
    for (;;) {
        const ssize_t got = ::read(state_->file.Get(), room.data(), room.size());
        if (got > 0) return static_cast<std::size_t>(got);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail(errno);
        const struct stat now = Status(state_->file.Get());
        const struct stat& opened = state_->opened;
        if (now.st_size != opened.st_size || now.st_mtim.tv_sec != opened.st_mtim.tv_sec ||
            now.st_mtim.tv_nsec != opened.st_mtim.tv_nsec || now.st_ctim.tv_sec != opened.st_ctim.tv_sec ||
            now.st_ctim.tv_nsec != opened.st_ctim.tv_nsec)
            throw std::runtime_error("changed while it was read");
        return 0;
    }
}

struct OutputFile::State {
    OutputClaim claim;     // first, so that it is let go last
    Place place;           // where the output goes, links followed
    std::string name;      // how messages name it
    bool existed = false;  // whether an earlier output was there
    struct stat existingStatus {};
    Descriptor existing;  // it, opened for writing where it is to be written into
    Replacement replacement = Replacement::NewFile;
    Descriptor staging;       // where the document is written first
    std::string temporary;    // its name beside the output, when it has one
    std::size_t slot = 0;     // where signals find that name
    std::string pending;      // bytes not yet written to it
    off_t length = 0;         // bytes written to it
    off_t writeBackFrom = 0;  // bytes before this were handed to the kernel's write-back
    bool committed = false;

    [[noreturn]] void Fail(const std::string& what, int error) const { Refuse(what, Reason(error)); }
    [[noreturn]] void Refuse(const std::string& what, std::string_view reason) const {
        throw std::runtime_error(what + " " + name + ": " + std::string(reason));
    }

    void Flush() {
        if (const int error = WriteAll(staging.Get(), pending)) Fail("cannot write", error);
        Written(pending.size());
        pending.clear();
    }

    // Counts bytes written to the staging file. Renaming a file over an earlier output makes
    // ext4 write the new file out first (its auto_da_alloc), which took 66 ms of a 100 MB
    // document's 150 ms, the other threads idle by then. Starting that write-back every 8 MB as
    // the document is written lets the device work beside the conversion: 21 ms were left at
    // the rename, and the whole conversion took 111-128 ms against 139-154 (hyperfine, side by
    // side). A new output is not renamed over anything, and keeps the kernel's own timing.
    void Written(std::size_t bytes) {
        length += static_cast<off_t>(bytes);
        constexpr off_t kWriteBackBytes = 8 << 20;
        if (!existed || replacement != Replacement::NewFile || length - writeBackFrom < kWriteBackBytes)
            return;
        // Only a hint: a failure here shows in the writes and the rename.
        static_cast<void>(
            ::sync_file_range(staging.Get(), writeBackFrom, length - writeBackFrom, SYNC_FILE_RANGE_WRITE));
        writeBackFrom = length;
    }

    // Opens the earlier output for writing into it, provided its name still holds the file that
    // was checked.
    void OpenExisting() {
        try {
            existing = Reopen(place, existingStatus, O_WRONLY | O_NONBLOCK);
        } catch (const std::runtime_error& error) {
            Refuse("cannot write", error.what());
        }
    }

    // Has the document written to an unnamed file elsewhere, for a folder that takes no new file.
    void StageElsewhere() {
        int error = 0;
        staging = CreateUnnamedFile(error);
        if (!staging) Fail("cannot write", error);
    }

    // Renames the temporary file over the output, provided the name still holds the file that
    // was checked (or, for a new output, nothing).
    void Rename() {
        if (const int error = staging.Close()) Fail("cannot write", error);
        const int folder = place.folder.Get();
        const std::string target = place.Name();
        const char* from = temporary.c_str();
        if (!existed) {
            if (::renameat2(folder, from, folder, target.c_str(), RENAME_NOREPLACE) == 0) return;
            if (errno == EEXIST) Refuse("cannot replace", kNameTaken);
            if (errno != EINVAL) Fail("cannot replace", errno);  // EINVAL: the file system cannot tell
        }
        struct stat now {};
        const bool there = ::fstatat(folder, target.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
        if (there != existed || (there && IdentityOf(now) != IdentityOf(existingStatus)))
            Refuse("cannot replace", kNameTaken);
        if (::renameat(folder, from, folder, target.c_str()) != 0) Fail("cannot replace", errno);
    }

    // Overwrites the earlier output with the complete document, without emptying it first: the
    // room is reserved before any old byte changes, and ending signals wait until it is done.
    void CopyIntoExisting() {
        const CriticalWork work;
        if (CriticalWork::Interrupted()) Fail("cannot write", EINTR);
        const int out = existing.Get();
        if (const int error = ::posix_fallocate(out, 0, length)) {
            static_cast<void>(::ftruncate(out, existingStatus.st_size));  // in case it grew
            Fail("cannot write", error);
        }
        char block[kBlockSize];
        for (off_t at = 0; at < length;) {
            const ssize_t got = ::pread(staging.Get(), block, sizeof block, at);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) Fail("cannot write", got < 0 ? errno : EIO);
            if (const int error = WriteAll(out, {block, static_cast<std::size_t>(got)}, at))
                Fail("cannot write", error);
            at += got;
        }
        if (::ftruncate(out, length) != 0) Fail("cannot write", errno);
        if (const int error = existing.Close()) Fail("cannot write", error);
    }
};

OutputFile::OutputFile(const fs::path& path, std::span<const FileIdentity> inputs)
    : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.name = path.filename().string();
    Found found;
    struct stat folderStatus {};
    // Looked up again after waiting for another writer of this output.
    do {
        try {
            found = Look(path);
            folderStatus = Status(found.place.folder.Get());
        } catch (const std::runtime_error& error) {
            state.Refuse("cannot write", error.what());
        }
    } while (!state.claim.Take(std::to_string(folderStatus.st_dev) + ":" +
                               std::to_string(folderStatus.st_ino) + "/" + found.place.Name()));
    state.place = std::move(found.place);
    if (state.place.path != path) state.name = state.place.path.string();
    const int folder = state.place.folder.Get();

    state.existed = static_cast<bool>(found.file);
    if (state.existed) {
        const struct stat& status = found.status;
        if (S_ISDIR(status.st_mode)) state.Fail("cannot write", EISDIR);
        if (!S_ISREG(status.st_mode)) state.Refuse("cannot write", "not a regular file");
        if (std::ranges::binary_search(inputs, IdentityOf(status)))
            state.Refuse("cannot write", kSameFileAsInput);
        if (!MayUse(folderStatus, status.st_uid)) state.Refuse("cannot write", kForeignFile);
        // An output the user may not write is refused, as opening it for writing would refuse
        // it; it is opened only where it is written into. Asking takes 1 system call where
        // opening, checking and closing it took 3.
        if (::faccessat(found.file.Get(), "", W_OK, AT_EACCESS | AT_EMPTY_PATH) != 0)
            state.Fail("cannot write", errno);
        state.existingStatus = status;
    }
    // A hard link in a shared folder may have been planted there: that name is replaced instead.
    const bool linked = state.existed && state.existingStatus.st_nlink > 1 && !IsShared(folderStatus);

    if (linked) state.OpenExisting();
    state.pending.reserve(kBlockSize);  // before the temporary file: nothing after it may throw
    int error = 0;
    state.staging = CreateTemporary(folder, state.existed ? 0600 : 0666, state.slot, state.temporary, error);
    const auto replacement =
        ChooseReplacement(state.existed, linked, static_cast<bool>(state.staging), RefusesNewFiles(error));
    if (!replacement) state.Fail(state.existed ? "cannot write" : "cannot create", error);
    state.replacement = *replacement;
    if (state.replacement == Replacement::InPlace) {
        if (!state.existing) state.OpenExisting();  // no temporary file was made
        state.StageElsewhere();
    }
    if (state.replacement == Replacement::NewFile && state.existed)
        KeepOwnerAndMode(state.staging.Get(), state.existingStatus);
}

OutputFile::~OutputFile() {
    State& state = *state_;
    if (state.temporary.empty() || (state.committed && state.replacement == Replacement::NewFile)) return;
    state.staging.Reset();
    ::unlinkat(state.place.folder.Get(), state.temporary.c_str(), 0);
    if (!UnlistTemporary(state.slot)) state.place.folder.Keep();  // the process is ending
}

void OutputFile::Write(std::string_view bytes) {
    State& state = *state_;
    if (state.pending.size() + bytes.size() > kWriteBytes) state.Flush();
    if (bytes.size() < kWriteBytes) {
        state.pending.append(bytes);
    } else if (const int error = WriteAll(state.staging.Get(), bytes)) {
        state.Fail("cannot write", error);
    } else {
        state.Written(bytes.size());
    }
}

void OutputFile::Commit() {
    State& state = *state_;
    state.Flush();
    if (state.replacement == Replacement::NewFile) {
        state.Rename();
        state.committed = true;
        if (!UnlistTemporary(state.slot)) state.place.folder.Keep();  // the process is ending
    } else {
        state.CopyIntoExisting();  // a temporary file beside it goes when the output is dropped
        state.committed = true;
    }
}

unsigned JobsWithinFileLimit(unsigned jobs) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= kMostJobs * kDescriptorsPerDocument + 64)
        return jobs;
    unsigned free = 0;
    for (int fd = 0; fd < static_cast<int>(limit.rlim_cur); ++fd) free += ::fcntl(fd, F_GETFD) == -1 ? 1 : 0;
    return std::clamp(free / kDescriptorsPerDocument, 1u, jobs);
}

void PrepareProcessForOutputs() {
    // A closed 0, 1 or 2 would be the number of the next file opened: an output.
    for (int fd = 0; fd <= 2; ++fd) {
        // Opening takes the lowest free number: fd.
        if (::fcntl(fd, F_GETFD) == -1) ::open("/dev/null", O_RDWR);
    }
    std::signal(SIGXFSZ, SIG_IGN);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        // A signal the process was started to ignore (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
        action = {};
        action.sa_handler = OnEndingSignal;
        sigfillset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace tarvel
