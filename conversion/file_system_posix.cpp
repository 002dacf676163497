// The file system on POSIX. Every name is looked up relative to an open folder, one part at a
// time, so that a path of any length works and a link is checked before it is followed.
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "file_primitives.h"
#include "file_system.h"
#include "ordered_jobs.h"

namespace tarvel {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kBlockSize = 1 << 16;
// Links followed for one name before giving up, as the system does for a path.
constexpr int kMostLinks = 40;
// Descriptors one document holds at most while it is converted: the input, the output's folder,
// the output, its temporary file, and those of a lookup under way.
constexpr unsigned kDescriptorsPerDocument = 8;

constexpr std::string_view kForeignLink =
    "not following a link that another user made to a file or folder they do not own";

// Returns the system's reason for error.
std::string Reason(int error) { return std::generic_category().message(error); }

// Throws the system's reason for error, for the caller to name the file.
[[noreturn]] void Fail(int error) { throw SystemError({error, std::generic_category()}, Reason(error)); }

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

// The signals whose default action ends the process, that a program may catch, and that come
// from outside (a user, another process, a timer): held while work that must not be cut short
// goes on. The real-time signals too, whose numbers the system gives at run time.
constexpr int kEndingSignals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE, SIGPOLL, SIGPWR,  SIGSTKFLT};
// The faults, which the system sends to the thread that caused them: that thread cannot go on,
// so they are never held and the temporary files go at once.
constexpr int kFaults[] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP, SIGSYS};

// Returns the signals held during such work.
const sigset_t& HeldSignals() {
    static const sigset_t held = [] {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal : kEndingSignals) sigaddset(&set, signal);
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
        return set;
    }();
    return held;
}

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
    CleanUpTemporaryFiles();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigaction(signal, &action, nullptr);
    ::kill(::getpid(), signal);
}

extern "C" void OnFault(int signal) {
    // The thread that caused it cannot go on, so nothing waits: work into an output on another
    // thread may be cut short.
    RemoveTemporariesAndEnd(signal);
}

extern "C" void OnEndingSignal(int signal) {
    // The code the signal came in keeps its errno: this returns before the signal raised again
    // ends the process, and a temporary file already gone fails its removal.
    const int savedErrno = errno;
    // Either this sees the work that has begun, or that work sees the signal (both sequentially
    // consistent): no work goes on unseen.
    caughtSignal = signal;
    if (criticalWorks == 0) RemoveTemporariesAndEnd(signal);
    errno = savedErrno;
}

// Marks the calling thread's critical work for as long as it lives; the ending signals are
// held on this thread meanwhile.
class CriticalWork {
public:
    CriticalWork() {
        ::pthread_sigmask(SIG_BLOCK, &HeldSignals(), &previous_);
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

// Returns whether the names last part stands for the folder it is in (or its parent), not a
// name in it.
bool NamesAFolder(const fs::path& name) { return name.empty() || name == "." || name == ".."; }

Found Follow(Place place, int& links);

// Opens the folder that path names from folder from (ignored for an absolute path), looking up
// one part at a time, links checked and followed, ".." taken from the folder reached so far as
// the system takes it.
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
        // A folder that is no link (or "..") opens in one step, its status unread; anything else
        // (a link, a failure) is looked up and checked below. With the write check by faccessat,
        // this cut the system calls of a batch of documents from 46 to 35 per document given
        // as "folder/name", and from 62 to 45 given by a path of 3 folders (strace -c).
        const int at = folder ? folder.Get() : from;
        const fs::path name = folder ? part : path.root_path() / part;
        if (Descriptor direct(::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            direct) {
            folder = std::move(direct);
            continue;
        }
        if (part == "..") Fail(errno);
        start();
        Found found = Follow({std::move(folder), part}, links);
        if (!found.file) Fail(ENOENT);
        if (!S_ISDIR(found.status.st_mode)) Fail(ENOTDIR);
        folder = std::move(found.file);
    }
    start();
    return folder;
}

// Returns the place path names from folder from: its folder opened, and its last name; a path
// that ends in a folder ("..", ".", "/") is the folder itself, named ".".
Place PlaceOf(int from, const fs::path& path, const fs::path& shown, int& links) {
    if (NamesAFolder(path.filename())) return {OpenFolder(from, path, links), shown / "."};
    return {OpenFolder(from, path.parent_path(), links), shown};
}

// The link rule: a link made by owner, leading to place, may be followed when the user or root
// made it, or the owner of what it leads to (of the folder where nothing is there yet): its
// maker could have written there anyway.
bool MayFollow(uid_t owner, const Place& to) {
    if (owner == ::geteuid() || owner == 0) return true;
    struct stat led {};
    const std::string name = to.Name();
    if (::fstatat(to.folder.Get(), name.c_str(), &led, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) Fail(errno);
        led = Status(to.folder.Get());
    }
    return led.st_uid == owner;
}

// Returns where the links at place lead: the first place that holds no link, each link checked
// by the link rule.
Found Follow(Place place, int& links) {
    for (;;) {
        const std::string name = place.Name();
        Found found{std::move(place), Descriptor(), {}};
        const int folder = found.place.folder.Get();
        found.file = Descriptor(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!found.file) {
            if (errno == ENOENT) return found;
            Fail(errno);
        }
        found.status = Status(found.file.Get());
        if (!S_ISLNK(found.status.st_mode)) return found;
        if (++links > kMostLinks) Fail(ELOOP);
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(found.file.Get(), "", target.data(), target.size());
        if (length < 0) Fail(errno);
        target.resize(static_cast<std::size_t>(length));
        const fs::path to = target;
        place = PlaceOf(folder, to, to.is_absolute() ? to : found.place.path.parent_path() / to, links);
        if (!MayFollow(found.status.st_uid, place)) throw std::runtime_error(std::string(kForeignLink));
    }
}

// Returns what path leads to, from the current folder.
Found Look(const fs::path& path) {
    int links = 0;
    return Follow(PlaceOf(AT_FDCWD, path, path, links), links);
}

// Opens the file at place, found there with status, with flags; refuses another file that took
// its name since.
Descriptor Reopen(const Place& place, const struct stat& status, int flags) {
    const std::string name = place.Name();
    Descriptor file(::openat(place.folder.Get(), name.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!file && errno != ELOOP) Fail(errno);
    if (!file || IdentityOf(Status(file.Get())) != IdentityOf(status))
        throw std::runtime_error(std::string(primitives::kNameTaken));
    return file;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const fs::path& path) {
    try {
        const Found found = Look(path);
        if (found.file) return IdentityOf(found.status);
    } catch (const std::runtime_error&) {
    }
    return std::nullopt;
}

std::optional<FileIdentity> IdentityOfStandardOutput() {
    struct stat status {};
    if (::fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return IdentityOf(status);
}

namespace {

// How long after its last change a document must be opened for a change while it is read to show
// in its times: file systems keep them to the second (ext4 with 128-byte inodes, ext3, some NFS
// servers) or to two (FAT).
constexpr time_t kCoarsestTimes = 2;

// A hash of bytes that does not depend on how they were cut into pieces.
class ContentHash {
public:
    void Add(std::string_view bytes) {
        while (!bytes.empty()) {
            const std::size_t taken = std::min(bytes.size(), kBlockSize - block_.size());
            block_.append(bytes.substr(0, taken));
            bytes.remove_prefix(taken);
            if (block_.size() == kBlockSize) {
                Mix();
                block_.clear();
            }
        }
    }
    std::uint64_t Value() {
        Mix();
        block_.clear();
        return value_;
    }

private:
    void Mix() { value_ = (value_ ^ std::hash<std::string_view>()(block_)) * 0x100000001b3ULL; }

    std::string block_;
    std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

// Returns the hash of what the file at fd holds now.
std::uint64_t HashOfContent(int fd) {
    ContentHash hash;
    std::string block(kBlockSize, '\0');
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, block.data(), block.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail(errno);
        if (got == 0) return hash.Value();
        hash.Add({block.data(), static_cast<std::size_t>(got)});
        at += got;
    }
}

}  // namespace

struct InputFile::State {
    Descriptor file;
    struct stat opened {};
    // Where the times cannot tell a change made while the document is read, a hash of what was
    // read, compared with the file once read, as git compares its "racily clean" entries.
    std::optional<ContentHash> read;
};

InputFile::InputFile(const fs::path& path) : state_(std::make_unique<State>()) {
    if (path.empty()) Fail(ENOENT);  // not the current folder
    const Found found = Look(path);
    if (!found.file) Fail(ENOENT);
    // Looked at before it is opened: opening a FIFO waits for a writer, and a device may act.
    if (S_ISDIR(found.status.st_mode)) Fail(EISDIR);
    if (!S_ISREG(found.status.st_mode)) throw std::runtime_error("not a regular file");
    state_->file = Reopen(found.place, found.status, O_RDONLY | O_NONBLOCK);
    state_->opened = found.status;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec - std::max(found.status.st_mtim.tv_sec, found.status.st_ctim.tv_sec) <= kCoarsestTimes)
        state_->read.emplace();
}

InputFile::~InputFile() = default;

std::size_t InputFile::Size() const { return static_cast<std::size_t>(state_->opened.st_size); }

FileIdentity InputFile::Identity() const { return IdentityOf(state_->opened); }

std::size_t InputFile::Read(std::span<char> room) {
    for (;;) {
        const ssize_t got = ::read(state_->file.Get(), room.data(), room.size());
        if (got > 0) {
            if (state_->read) state_->read->Add({room.data(), static_cast<std::size_t>(got)});
            return static_cast<std::size_t>(got);
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail(errno);
        const struct stat now = Status(state_->file.Get());
        const struct stat& opened = state_->opened;
        const bool contentChanged =
            state_->read && state_->read->Value() != HashOfContent(state_->file.Get());
        state_->read.reset();
        if (contentChanged || now.st_size != opened.st_size || now.st_mtim.tv_sec != opened.st_mtim.tv_sec ||
            now.st_mtim.tv_nsec != opened.st_mtim.tv_nsec || now.st_ctim.tv_sec != opened.st_ctim.tv_sec ||
            now.st_ctim.tv_nsec != opened.st_ctim.tv_nsec)
            throw std::runtime_error("changed while it was read");
        return 0;
    }
}

namespace primitives {

struct Folder {
    Descriptor descriptor;
};
struct File {
    Descriptor descriptor;
    off_t length = 0;         // bytes appended
    off_t writeBackFrom = 0;  // bytes before this were handed to the write-back
};

void Closer::operator()(Folder* folder) const noexcept { delete folder; }
void Closer::operator()(File* file) const noexcept { delete file; }

std::string IsADirectory() { return Reason(EISDIR); }

namespace {

// The file system type that ntfs3 gives, "NTFS" in its bytes.
constexpr unsigned long kNtfsMagic = 0x5346544e;

// Returns the name with its ASCII letters in the other case, or "" when it has none.
std::string OtherCase(std::string_view name) {
    std::string other(name);
    bool changed = false;
    for (char& c : other) {
        const char swapped = std::islower(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(c))
                             : std::isupper(static_cast<unsigned char>(c))
                                 ? static_cast<char>(std::tolower(c))
                                 : c;
        changed = changed || swapped != c;
        c = swapped;
    }
    return changed ? other : std::string();
}

// Returns whether the folder takes names that differ in letter case alone for one name: as a
// temporary file made there shows, looked up in the other case (file systems without inode
// numbers of their own, as FUSE's, give each spelling a number); where none can be made, as its
// file system says (FAT, exFAT, NTFS and SMB mounts; ext4 and F2FS folders made case-insensitive).
bool IgnoresCase(Folder& folder) {
    const int at = folder.descriptor.Get();
    if (Temporary probe = MakeTemporary(folder, true); probe.file) {
        struct stat found {};
        const bool ignored = ::fstatat(at, OtherCase(probe.name).c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0;
        probe.file.reset();
        RemoveTemporary(folder, probe);
        return ignored;
    }
    struct statfs system {};
    if (::fstatfs(at, &system) != 0) return false;
    switch (static_cast<unsigned long>(system.f_type)) {
        case MSDOS_SUPER_MAGIC:
        case EXFAT_SUPER_MAGIC:
        case kNtfsMagic:
        case SMB2_SUPER_MAGIC:
        case CIFS_SUPER_MAGIC:
            return true;
        case EXT4_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC: {
            const Descriptor opened(::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            int flags = 0;
            return opened && ::ioctl(opened.Get(), FS_IOC_GETFLAGS, &flags) == 0 &&
                   (flags & FS_CASEFOLD_FL) != 0;
        }
        default:
            return false;
    }
}

// Returns IgnoresCase for folder, the folder identity names, as this process first found it: a
// folder's letter case rule changes only while it is empty, and a batch asks once per folder.
bool IgnoresCase(Folder& folder, FileIdentity identity) {
    static std::mutex mutex;
    static std::map<FileIdentity, bool> found;
    {
        const std::lock_guard lock(mutex);
        if (const auto known = found.find(identity); known != found.end()) return known->second;
    }
    const bool ignored = IgnoresCase(folder);
    const std::lock_guard lock(mutex);
    return found.try_emplace(identity, ignored).first->second;
}

}  // namespace

Place Locate(const fs::path& path) {
    int links = 0;
    ::tarvel::Place place = PlaceOf(AT_FDCWD, path, path, links);
    const FileIdentity folderIdentity = IdentityOf(Status(place.folder.Get()));
    FolderHandle folder(new Folder{std::move(place.folder)});
    std::string claimed = IgnoresCase(*folder, folderIdentity) ? std::string() : place.Name();
    return {std::move(folder), folderIdentity, place.Name(), std::move(claimed)};
}

Entry Inspect(const Folder& folder, const std::string& name) {
    struct stat status {};
    if (::fstatat(folder.descriptor.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        Fail(errno);
    }
    const struct stat in = Status(folder.descriptor.Get());
    const bool regular = S_ISREG(status.st_mode);
    return {.exists = true,
            .directory = S_ISDIR(status.st_mode),
            .regular = regular,
            .link = S_ISLNK(status.st_mode),
            .identity = IdentityOf(status),
            .links = static_cast<std::uint64_t>(status.st_nlink),
            .planted = regular && IsShared(in) && status.st_uid != ::geteuid() && status.st_uid != in.st_uid};
}

void CheckWritable(const Folder& folder, const std::string& name) {
    // Asking takes 1 system call where opening, checking and closing it took 3.
    if (::faccessat(folder.descriptor.Get(), name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        Fail(errno);
}

FileHandle OpenExisting(const Folder& folder, const std::string& name, FileIdentity identity) {
    // For reading too where the user may, so that its extents can be shared (CopyInto).
    constexpr int kFlags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    Descriptor file(::openat(folder.descriptor.Get(), name.c_str(), O_RDWR | kFlags));
    if (!file && errno == EACCES)
        file = Descriptor(::openat(folder.descriptor.Get(), name.c_str(), O_WRONLY | kFlags));
    if (!file && errno != ELOOP) Fail(errno);
    if (!file || IdentityOf(Status(file.Get())) != identity)
        throw std::runtime_error(std::string(kNameTaken));
    return FileHandle(new File{std::move(file)});
}

Temporary MakeTemporary(Folder& folder, bool replacing) {
    // Seeded once for each thread: seeding for each file took about 7% of a batch of small
    // documents (perf).
    thread_local std::mt19937 random(std::random_device{}());
    const int at = folder.descriptor.Get();
    Temporary made;
    int error = EEXIST;
    // Another file may hold a chosen name: try others.
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        // A name of its own length, so that it is legal wherever the output's name is.
        char chosen[kTemporaryNameSize];
        std::snprintf(chosen, sizeof chosen, ".tvl2rtf-%08x.tmp", static_cast<unsigned>(random()));
        made.listing = ListTemporary(at, chosen);
        const CriticalWork work;
        Descriptor file;
        if (!CriticalWork::Interrupted())
            file =
                Descriptor(::openat(at, chosen, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                    replacing ? 0600 : 0666));
        if (file) {
            made.file = FileHandle(new File{std::move(file)});
            made.name = chosen;
            return made;
        }
        error = CriticalWork::Interrupted() ? EINTR : errno;
        UnlistTemporary(made.listing);  // the name may be another program's file
    }
    made.reason = Reason(error);
    made.folderRefusesNewFiles = error == EACCES || error == EPERM || error == EROFS;
    return made;
}

void Unlist(Folder& folder, const Temporary& temporary) {
    // A signal's handler that took the listing is removing the file through the folder: the
    // process is ending.
    if (!UnlistTemporary(temporary.listing)) folder.descriptor.Keep();
}

void RemoveTemporary(Folder& folder, const Temporary& temporary) {
    ::unlinkat(folder.descriptor.Get(), temporary.name.c_str(), 0);
    Unlist(folder, temporary);
}

FileHandle MakeUnnamed() {
    const char* folder = std::getenv("TMPDIR");
    Descriptor file(
        ::open(folder && *folder ? folder : "/tmp", O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600));
    if (!file) Fail(errno);
    return FileHandle(new File{std::move(file)});
}

void Append(File& file, std::string_view bytes) {
    if (const int error = WriteAll(file.descriptor.Get(), bytes)) Fail(error);
    file.length += static_cast<off_t>(bytes.size());
}

// Renaming a file over an earlier output makes ext4 write the new file out first (its
// auto_da_alloc), which took 66 ms of a 100 MB document's 150 ms, the other threads idle by
// then. Starting that write-back every 8 MB as the document is written lets the device work
// beside the conversion: 21 ms were left at the rename, and the whole conversion took 111-128 ms
// against 139-154 (hyperfine, side by side).
void StartWriteBack(File& file) {
    constexpr off_t kWriteBackBytes = 8 << 20;
    if (file.length - file.writeBackFrom < kWriteBackBytes) return;
    static_cast<void>(::sync_file_range(file.descriptor.Get(), file.writeBackFrom,
                                        file.length - file.writeBackFrom, SYNC_FILE_RANGE_WRITE));
    file.writeBackFrom = file.length;
}

namespace {

constexpr const char* kAccessList = "system.posix_acl_access";

// The extended attributes an output keeps: its access list and the user's own. Others are the
// system's (a security label is given by the folder), or describe the old file alone.
bool IsKept(std::string_view attribute) { return attribute == kAccessList || attribute.starts_with("user."); }

// Throws what could not be kept of the earlier output, and the system's reason for error.
[[noreturn]] void CannotKeep(const std::string& what, int error) {
    throw std::runtime_error("its " + what + " cannot be kept: " + Reason(error));
}

// Opens the earlier output at name in folder to read its attributes, provided it is still the
// file identity names: for reading, or for writing where the user may only write it (its
// attributes are read through the descriptor, not through a path in /proc, which a sandbox may
// lack).
Descriptor OpenForAttributes(int folder, const std::string& name, FileIdentity identity) {
    constexpr int kFlags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    Descriptor file(::openat(folder, name.c_str(), O_RDONLY | kFlags));
    if (!file && errno == EACCES) file = Descriptor(::openat(folder, name.c_str(), O_WRONLY | kFlags));
    if (!file && errno != ELOOP) Fail(errno);
    if (!file || IdentityOf(Status(file.Get())) != identity)
        throw std::runtime_error(std::string(primitives::kNameTaken));
    return file;
}

// Copies the kept extended attributes of earlier to staging, its access list only where
// withAccessList; an access list that staging was given by its folder goes where none is copied.
void KeepExtendedAttributes(int staging, int earlier, bool withAccessList) {
    std::string names(1024, '\0');
    ssize_t size;
    while ((size = ::flistxattr(earlier, names.data(), names.size())) < 0 && errno == ERANGE)
        names.resize(names.size() * 4);
    if (size < 0 && errno != ENOTSUP) CannotKeep("extended attributes", errno);
    names.resize(static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
    bool accessList = false;
    std::string value;
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const std::string attribute = names.c_str() + at;
        if (!IsKept(attribute) || (attribute == kAccessList && !withAccessList)) continue;
        accessList = accessList || attribute == kAccessList;
        // Asked for its size first, then read; asked again should it grow meanwhile.
        ssize_t length = 0;
        do {
            length = ::fgetxattr(earlier, attribute.c_str(), nullptr, 0);
            if (length < 0) CannotKeep("extended attribute " + attribute, errno);
            value.resize(static_cast<std::size_t>(length));
        } while ((length = ::fgetxattr(earlier, attribute.c_str(), value.data(), value.size())) < 0 &&
                 errno == ERANGE);
        if (length < 0 ||
            ::fsetxattr(staging, attribute.c_str(), value.data(), static_cast<std::size_t>(length), 0) != 0)
            CannotKeep("extended attribute " + attribute, errno);
    }
    if (!accessList && ::fremovexattr(staging, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP)
        CannotKeep("access list", errno);
}

}  // namespace

void KeepAttributes(File& staging, const Folder& folder, const std::string& name, FileIdentity identity) {
    const Descriptor earlier = OpenForAttributes(folder.descriptor.Get(), name, identity);
    const struct stat status = Status(earlier.Get());
    const int to = staging.descriptor.Get();
    // As far as the system lets the process: a user may give a file to a group of theirs but not
    // to another user. Where the group cannot be kept, neither its permission bits nor the access
    // list (whose entries name the group) go to the user's own group instead. The set-user-ID and
    // set-group-ID bits are not kept, as writing to a file clears them.
    const bool groupKept = ::fchown(to, status.st_uid, status.st_gid) == 0 ||
                           ::fchown(to, static_cast<uid_t>(-1), status.st_gid) == 0 ||
                           Status(to).st_gid == status.st_gid;
    const mode_t mode = status.st_mode & (groupKept ? 01777 : 01707);
    // A file system without permissions (FAT) refuses to change them, and gives every file the same.
    if (::fchmod(to, mode) != 0) {
        const int error = errno;
        if ((Status(to).st_mode & 07777) != mode) CannotKeep("permissions", error);
    }
    KeepExtendedAttributes(to, earlier.Get(), groupKept);
}

void RenameNew(Folder& folder, File& staging, const Temporary& temporary, const std::string& name) {
    if (const int error = staging.descriptor.Close()) Fail(error);
    const int at = folder.descriptor.Get();
    if (::renameat2(at, temporary.name.c_str(), at, name.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno == EEXIST) throw std::runtime_error(std::string(kNameTaken));
    if (errno != EINVAL) Fail(errno);
    // The file system cannot rename without replacing: checked just before instead.
    struct stat now {};
    if (::fstatat(at, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0)
        throw std::runtime_error(std::string(kNameTaken));
    if (::renameat(at, temporary.name.c_str(), at, name.c_str()) != 0) Fail(errno);
}

void RenameOver(Folder& folder, File& staging, const Temporary& temporary, const std::string& name,
                const Entry& earlier) {
    if (const int error = staging.descriptor.Close()) Fail(error);
    const int at = folder.descriptor.Get();
    struct stat now {};
    // A file of another kind may have been given the number of one just removed.
    if (::fstatat(at, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISREG(now.st_mode) != earlier.regular || S_ISLNK(now.st_mode) != earlier.link ||
        IdentityOf(now) != earlier.identity)
        throw std::runtime_error(std::string(kNameTaken));
    if (::renameat(at, temporary.name.c_str(), at, name.c_str()) != 0) Fail(errno);
}

namespace {

// Returns whether the file system of fd writes every change to new room (btrfs), and has less
// free than length.
bool CopyOnWriteWithoutRoomFor(int fd, off_t length) {
    struct statfs system {};
    if (::fstatfs(fd, &system) != 0 || system.f_type != BTRFS_SUPER_MAGIC) return false;
    return static_cast<unsigned long long>(system.f_bavail) *
               static_cast<unsigned long long>(system.f_bsize) <
           static_cast<unsigned long long>(length);
}

}  // namespace

void CopyInto(Folder&, FileHandle into, File& from, std::uint64_t bytes) {
    const CriticalWork work;
    if (CriticalWork::Interrupted()) Fail(EINTR);
    const int out = into->descriptor.Get();
    const auto length = static_cast<off_t>(bytes);
    const off_t earlier = Status(out).st_size;
    // Where every change takes new room (btrfs), posix_fallocate reserves none over the file's
    // bytes: the room must be free before any old byte changes.
    if (CopyOnWriteWithoutRoomFor(out, length)) Fail(ENOSPC);
    if (const int error = ::posix_fallocate(out, 0, length)) {
        // In case it grew; what is told is why the room was refused, whatever this gives.
        [[maybe_unused]] const int shrunk = ::ftruncate(out, earlier);
        Fail(error);
    }
    char block[kBlockSize];
    for (off_t at = 0; at < length;) {
        const ssize_t got = ::pread(from.descriptor.Get(), block, sizeof block, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) Fail(got < 0 ? errno : EIO);
        if (const int error = WriteAll(out, {block, static_cast<std::size_t>(got)}, at)) Fail(error);
        at += got;
    }
    if (::ftruncate(out, length) != 0) Fail(errno);
    if (const int error = into->descriptor.Close()) Fail(error);
}

}  // namespace primitives

namespace {

// Returns the first number in the file at path after key ("" for the first word), or nothing.
std::optional<unsigned long long> NumberIn(const fs::path& path, std::string_view key = {}) {
    std::ifstream in(path);
    for (std::string word; in >> word;) {
        if (!key.empty() && word != key) continue;
        unsigned long long number = 0;
        if (!key.empty() && !(in >> word)) return std::nullopt;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
        if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;  // "max"
        return number;
    }
    return std::nullopt;
}

// Returns the memory the process's control group and those above it leave it: the least of their
// limits less what their processes hold (not the cache, which the system reclaims first). Unused
// under the sanitizers, where no limit is set.
[[maybe_unused]] std::optional<unsigned long long> MemoryLeftInControlGroup() {
    std::ifstream groups("/proc/self/cgroup");
    std::optional<unsigned long long> left;
    for (std::string line; std::getline(groups, line);) {
        // "0::/path" for the unified hierarchy, "N:memory:/path" for the older memory one.
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string_view controllers = std::string_view(line).substr(first + 1, second - first - 1);
        const bool unified = controllers.empty();
        if (!unified && controllers != "memory") continue;
        const fs::path path = fs::path(line.substr(second + 1)).relative_path();
        // Where the system mounts the hierarchy: the unified one alone, or beside the older ones.
        const std::vector<fs::path> roots =
            unified ? std::vector<fs::path>{"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}
                    : std::vector<fs::path>{"/sys/fs/cgroup/memory"};
        for (const fs::path& root : roots) {
            for (fs::path group = root / path;; group = group.parent_path()) {
                const auto limit = NumberIn(group / (unified ? "memory.max" : "memory.limit_in_bytes"));
                const auto held = NumberIn(group / "memory.stat", unified ? "anon" : "total_rss");
                // The older hierarchy spells no limit as a number near 2^63.
                if (limit && held && *limit < (1ULL << 62))
                    left = std::min(left.value_or(*limit), *limit > *held ? *limit - *held : 0);
                if (group == root || !group.has_relative_path()) break;
            }
        }
    }
    return left;
}

}  // namespace

void KeepWithinMemoryLimit() {
#if !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)  // they reserve terabytes of address space
    const auto left = MemoryLeftInControlGroup();
    if (!left) return;
    const auto pages = NumberIn("/proc/self/statm");  // the address space used so far
    rlimit limit{};
    if (!pages || ::getrlimit(RLIMIT_AS, &limit) != 0) return;
    const rlim_t within = *pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + *left;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= within) return;
    limit.rlim_cur = within;
    ::setrlimit(RLIMIT_AS, &limit);
#endif
}

void CleanUpTemporaryFiles() {
    for (TemporarySlot& slot : temporarySlots) {
        int listed = kListed;
        if (slot.state.compare_exchange_strong(listed, kRemoving)) ::unlinkat(slot.folder, slot.name, 0);
    }
}

unsigned JobsWithinFileLimit(unsigned jobs) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= kMostJobs * kDescriptorsPerDocument + 64)
        return jobs;
    unsigned free = 0;
    for (int fd = 0; fd < static_cast<int>(limit.rlim_cur); ++fd)
        free += ::fcntl(fd, F_GETFD) == -1 ? 1u : 0u;
    return std::clamp(free / kDescriptorsPerDocument, 1u, jobs);
}

void PrepareProcessForOutputs() {
    // A closed 0, 1 or 2 would be the number of the next file opened: an output.
    for (int fd = 0; fd <= 2; ++fd) {
        // Opening takes the lowest free number: fd.
        if (::fcntl(fd, F_GETFD) == -1) ::open("/dev/null", O_RDWR);
    }
    std::signal(SIGXFSZ, SIG_IGN);
    const auto handle = [](int signal, void (*handler)(int)) {
        struct sigaction action {};
        // A signal the process was started to ignore (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) return;
        action = {};
        action.sa_handler = handler;
        sigfillset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    };
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&HeldSignals(), signal) == 1) handle(signal, OnEndingSignal);
    }
    for (const int signal : kFaults) handle(signal, OnFault);
}

}  // namespace tarvel
