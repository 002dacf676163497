// How an output takes the place of the file at its name, on every platform: the steps in order,
// over the primitives each platform supplies (file_primitives.h).
//
// The promise: an earlier output either stays as it was or holds the whole new document, and no
// temporary file is left, whatever fails and whatever signal ends the process (but SIGKILL and a
// power cut, below). A file the user did not ask for is never written:
// - The link rule, applied to every link met on the way to an output or a document, the last
//   name and every folder: a link is followed only if it was made by the user running the
//   conversion, by root, or by the owner of the file or folder it leads to (who could have
//   written there anyway). Otherwise the document fails.
// - In a folder shared with others (sticky and writable by all), a file another user put there
//   is not written, and one with other hard links has its name replaced instead.
// - An output that is a document of the run, or standard output's file, is refused: writing it
//   would lose that document's words or mix two documents.
// - Writers of one output inside this process, whatever names they were given (the file's own,
//   a hard link of it), take turns, so that any number of jobs gives what one job gives.
//
// The steps:
// 1. Claim: find the place (the open folder and the last name), and hold it and the file there
//    against the other writers of this process; look again once held, and start over if
//    another writer changed it meanwhile.
// 2. Refuse: what is not a regular file, a document of the run, a planted file, one the user
//    may not write.
// 3. Stage: a private temporary file beside the output. Where the earlier output has other hard
//    links, they must see the new document: it is opened now, to be written into at the end.
//    Where the folder takes no new file, the document is staged in an unnamed file elsewhere
//    and written into the earlier output at the end.
// 4. Write the whole document into the staging file.
// 5. Commit: rename the temporary file over the name, only while the name still holds the file
//    checked in step 1 (or nothing, for a new output); or copy it into the earlier output, room
//    reserved first, cut to length last, with ending signals held meanwhile.
// 6. Clean up: a temporary file not renamed is removed; an ending signal removes it too.
//
// After SIGKILL or a power cut: a temporary file may be left (it can be deleted), and an
// output replaced by a rename is the earlier one or the new one. One written into (other hard
// links, or a folder that takes no new file) may hold a mix of both if the process dies during
// the copy: that copy runs only once the whole document is made, and takes as long as writing
// the document's bytes once.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "file_name.h"
#include "file_primitives.h"
#include "file_system.h"

namespace tarvel {
namespace fs = std::filesystem;
namespace p = primitives;
namespace {

constexpr std::string_view kPlantedFile = "not writing a file that another user made in a shared folder";
constexpr std::string_view kSameFileAsStandardOutput = "it is the same file as standard output";

// What this process's writers of outputs hold: folder and name, and the file there.
class Claims {
public:
    using Key = std::pair<FileIdentity, std::string>;

    // Takes every key of keys; when another writer holds one, waits until it is free and takes
    // nothing (the caller looks again).
    bool Take(const std::vector<Key>& keys) {
        std::unique_lock lock(mutex_);
        const auto taken = [&] {
            return std::ranges::any_of(keys, [&](const Key& key) { return taken_.contains(key); });
        };
        if (!taken()) {
            taken_.insert(keys.begin(), keys.end());
            return true;
        }
        released_.wait(lock, [&] { return !taken(); });
        return false;
    }
    void Release(const std::vector<Key>& keys) {
        const std::lock_guard lock(mutex_);
        for (const Key& key : keys) taken_.erase(key);
        released_.notify_all();
    }

    static Claims& OfProcess() {
        static Claims claims;
        return claims;
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::set<Key> taken_;
};

// Holds an output's claims while it lives.
class Claim {
public:
    Claim() = default;
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    ~Claim() { Release(); }

    bool Take(std::vector<Claims::Key> keys) {
        if (!Claims::OfProcess().Take(keys)) return false;
        keys_ = std::move(keys);
        return true;
    }
    void Release() {
        Claims::OfProcess().Release(keys_);
        keys_.clear();
    }

private:
    std::vector<Claims::Key> keys_;
};

}  // namespace

// How an output takes the place of the earlier one.
enum class Replacement {
    NewFile,         // the temporary file beside it is renamed over it
    IntoLinkedFile,  // it has other hard links: the temporary file is copied into it
    InPlace,         // its folder takes no new file: an unnamed file is copied into it
};

struct OutputFile::State {
    Claim claim;  // first, so that it is let go last
    p::Place place;
    p::Entry earlier;    // what stood at the name when claimed
    p::FileHandle into;  // the earlier output, where it is written into
    Replacement replacement = Replacement::NewFile;
    p::Temporary temporary;
    p::FileHandle staging;  // the temporary file, or an unnamed one
    std::string pending;    // bytes not yet appended to it
    std::uint64_t length = 0;
    bool renamed = false;

    [[noreturn]] void Refuse(std::string_view what, std::string_view reason) const {
        throw OutputError(what, place.shown, reason);
    }
    // Runs step; a failure is told as what this output could not undergo.
    template <typename Step>
    auto Doing(std::string_view what, Step step) {
        try {
            return step();
        } catch (const std::runtime_error& error) {
            Refuse(what, error.what());
        }
    }

    void Put(std::string_view bytes) {
        Doing("cannot write", [&] { p::Append(*staging, bytes); });
        length += bytes.size();
        // A rename over an earlier output makes the system write the new one out first.
        if (replacement == Replacement::NewFile && earlier.exists) p::StartWriteBack(*staging);
    }
    void Flush() {
        Put(pending);
        pending.clear();
    }
};

OutputFile::OutputFile(const fs::path& path, std::span<const FileIdentity> inputs,
                       std::optional<FileIdentity> standardOutput)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.place.shown = NameOfPath(path.filename());  // until the place is found
    // 1. Claim.
    for (;;) {
        s.place = s.Doing("cannot write", [&] { return p::Locate(path); });
        s.earlier = s.Doing("cannot write", [&] { return p::Inspect(*s.place.folder, s.place.name); });
        std::vector<Claims::Key> keys{{s.place.folderIdentity, s.place.name}};
        if (s.earlier.exists) keys.push_back({s.earlier.identity, {}});
        if (!s.claim.Take(std::move(keys))) continue;
        if (s.Doing("cannot write", [&] { return p::Inspect(*s.place.folder, s.place.name); }) == s.earlier)
            break;
        s.claim.Release();  // another writer came between the look and the claim
    }
    // 2. Refuse.
    const p::Entry& earlier = s.earlier;
    if (earlier.exists) {
        if (earlier.directory) s.Refuse("cannot write", p::IsADirectory());
        if (!earlier.regular) s.Refuse("cannot write", "not a regular file");
        if (std::ranges::binary_search(inputs, earlier.identity)) s.Refuse("cannot write", kSameFileAsInput);
        if (earlier.identity == standardOutput) s.Refuse("cannot write", kSameFileAsStandardOutput);
        if (earlier.planted) s.Refuse("cannot write", kPlantedFile);
        s.Doing("cannot write", [&] { p::CheckWritable(*s.place.folder, s.place.name); });
    }
    // 3. Stage.
    const auto openEarlier = [&] {
        s.into = s.Doing("cannot write",
                         [&] { return p::OpenExisting(*s.place.folder, s.place.name, earlier.identity); });
    };
    if (earlier.exists && earlier.links > 1) {
        s.replacement = Replacement::IntoLinkedFile;
        openEarlier();
    }
    s.pending.reserve(kWriteBytes);  // before the temporary file: nothing after it may throw
    s.temporary = p::MakeTemporary(*s.place.folder, earlier.exists);
    if (s.temporary.file) {
        s.staging = std::move(s.temporary.file);
    } else if (earlier.exists && s.temporary.folderRefusesNewFiles) {
        s.replacement = Replacement::InPlace;
        if (!s.into) openEarlier();
        s.staging = s.Doing("cannot write", p::MakeUnnamed);
    } else {
        s.Refuse(earlier.exists ? "cannot write" : "cannot create", s.temporary.reason);
    }
    if (s.replacement == Replacement::NewFile && earlier.exists)
        s.Doing("cannot write", [&] { p::KeepAttributes(*s.staging, *s.place.folder, s.place.name); });
}

// 6. Clean up.
OutputFile::~OutputFile() {
    State& s = *state_;
    if (s.temporary.name.empty() || s.renamed) return;
    s.staging.reset();
    p::RemoveTemporary(*s.place.folder, s.temporary);
}

// 4. Write.
void OutputFile::Write(std::string_view bytes) {
    State& s = *state_;
    if (s.pending.size() + bytes.size() > kWriteBytes) s.Flush();
    if (bytes.size() < kWriteBytes)
        s.pending.append(bytes);
    else
        s.Put(bytes);
}

// 5. Commit.
void OutputFile::Commit() {
    State& s = *state_;
    s.Flush();
    if (s.replacement != Replacement::NewFile) {
        s.Doing("cannot write",
                [&] { p::CopyInto(*s.place.folder, std::move(s.into), *s.staging, s.length); });
        return;  // a temporary file beside it goes when the output is dropped
    }
    s.Doing("cannot replace", [&] {
        if (s.earlier.exists)
            p::RenameOver(*s.place.folder, *s.staging, s.temporary, s.place.name, s.earlier.identity);
        else
            p::RenameNew(*s.place.folder, *s.staging, s.temporary, s.place.name);
    });
    s.renamed = true;
    p::Unlist(*s.place.folder, s.temporary);
}

}  // namespace tarvel
