// How an output takes the place of the file at its name, on every platform: the steps in order,
// over the primitives each platform supplies (file_primitives.h).
//
// The rule: an output's name is only ever replaced. The new document is written into a
// temporary file beside it and renamed over the name, so a link standing at the name (symbolic,
// or a file with other hard links) is replaced, never written through: the file a symbolic link
// names, and the other names of a hard-linked file, keep the earlier document, as after a safe
// save in an editor. Links among the folders of the path are followed when the user running the
// conversion made them, or root, or the owner of the folder they lead to (file_system.h). Only
// where the folder takes no new file is an existing output written into, and then only a regular
// file with no other name; a link there is refused.
//
// The promise: an earlier output either stays as it was or holds the whole new document, and no
// temporary file is left, whatever fails and whatever signal ends the process (but SIGKILL and a
// power cut, below). A file the user did not ask for is never written:
// - An output that is a document of the run, or standard output's file, is refused: writing it
//   would lose that document's words or mix two documents.
// - In a folder shared with others (sticky and writable by all), a file another user put there
//   is not replaced: it would pass the document to them with its owner.
// - Writers of one output name inside this process take turns, so that any number of jobs gives
//   what one job gives.
//
// The steps:
// 1. Claim: find the place (the open folder and the last name), and hold it against the other
//    writers of this process; look again once held, and start over if another writer changed it
//    meanwhile.
// 2. Refuse: a folder, a document of the run, a planted file, one the user may not write.
// 3. Stage: a temporary file beside the output, owned from the moment it exists; it takes the
//    earlier output's owner, permissions and attributes, or fails the document naming what
//    could not be kept. Where the folder takes no new file, the document is staged in an
//    unnamed file elsewhere, to be written into the earlier output at the end.
// 4. Write the whole document into the staging file.
// 5. Commit: rename the temporary file over the name, only while the name still holds what was
//    checked in step 1 (or nothing, for a new output); or copy it into the earlier output, room
//    reserved first, cut to length last, with ending signals held meanwhile.
// 6. Clean up: a temporary file not renamed is removed, on every way out; an ending signal
//    removes it too.
//
// After SIGKILL or a power cut: a temporary file may be left (it can be deleted), and an
// output replaced by a rename is the earlier one or the new one. One written into (a folder that
// takes no new file) may hold a mix of both if the process dies during the copy: that copy runs
// only once the whole document is made, and takes as long as writing the document's bytes once.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "file_name.h"
#include "file_primitives.h"
#include "file_system.h"

namespace tarvel {
namespace fs = std::filesystem;
namespace p = primitives;
namespace {

constexpr std::string_view kPlantedFile = "not replacing a file that another user made in a shared folder";
constexpr std::string_view kSameFileAsStandardOutput = "it is the same file as standard output";
constexpr std::string_view kLinkInClosedFolder =
    "a link is never written through, and its folder takes no new file";
constexpr std::string_view kLinkedFileInClosedFolder =
    "a file with other hard links is never written into, and its folder takes no new file";

// The output names this process's writers hold: a folder and a name in it (or the whole folder,
// where it does not tell letter case apart).
class Claims {
public:
    using Key = std::pair<FileIdentity, std::string>;

    // Takes key; when another writer holds it, waits until it is free and takes nothing (the
    // caller looks again).
    bool Take(const Key& key) {
        std::unique_lock lock(mutex_);
        if (!taken_.contains(key)) {
            taken_.insert(key);
            return true;
        }
        released_.wait(lock, [&] { return !taken_.contains(key); });
        return false;
    }
    void Release(const Key& key) {
        const std::lock_guard lock(mutex_);
        taken_.erase(key);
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

// Holds an output's claim while it lives.
class Claim {
public:
    Claim() = default;
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    ~Claim() { Release(); }

    bool Take(Claims::Key key) {
        if (!Claims::OfProcess().Take(key)) return false;
        key_ = std::move(key);
        return true;
    }
    void Release() {
        if (key_) Claims::OfProcess().Release(*key_);
        key_.reset();
    }

private:
    std::optional<Claims::Key> key_;
};

}  // namespace

struct OutputFile::State {
    Claim claim;        // first, so that it is let go last
    std::string shown;  // how messages name the output
    p::Place place;
    p::Entry earlier;    // what stood at the name when claimed
    p::FileHandle into;  // the earlier output, where it is written into
    p::Temporary temporary;
    p::FileHandle staging;  // the temporary file, or an unnamed one
    std::string pending;    // bytes not yet appended to it
    std::uint64_t length = 0;
    bool renamed = false;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // 6. Clean up: whichever step failed, even in the constructor, once the temporary exists.
    ~State() {
        if (temporary.name.empty() || renamed) return;
        staging.reset();
        p::RemoveTemporary(*place.folder, temporary);
    }

    [[noreturn]] void Refuse(Stage stage, std::string_view reason, std::error_code code = {}) const {
        FailOutput(stage, shown, reason, code);
    }
    // Runs step; a failure is told as the stage at which this output failed.
    template <typename Step>
    auto Doing(Stage stage, Step step) {
        try {
            return step();
        } catch (const SystemError& error) {
            Refuse(stage, error.what(), error.Code());
        } catch (const std::runtime_error& error) {
            Refuse(stage, error.what());
        }
    }

    bool WrittenInto() const { return static_cast<bool>(into); }
    void Put(std::string_view bytes) {
        Doing(Stage::kWriting, [&] { p::Append(*staging, bytes); });
        length += bytes.size();
        // A rename over an earlier output makes the system write the new one out first.
        if (!WrittenInto() && earlier.regular) p::StartWriteBack(*staging);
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
    s.shown = NameOfPath(path.filename());
    // 1. Claim.
    for (;;) {
        s.place = s.Doing(Stage::kWriting, [&] { return p::Locate(path); });
        s.earlier = s.Doing(Stage::kWriting, [&] { return p::Inspect(*s.place.folder, s.place.name); });
        if (!s.claim.Take({s.place.folderIdentity, s.place.claimed})) continue;
        if (s.Doing(Stage::kWriting, [&] { return p::Inspect(*s.place.folder, s.place.name); }) == s.earlier)
            break;
        s.claim.Release();  // another writer came between the look and the claim
    }
    // 2. Refuse.
    const p::Entry& earlier = s.earlier;
    if (earlier.directory) s.Refuse(Stage::kWriting, p::IsADirectory());
    if (earlier.exists && !earlier.regular && !earlier.link) s.Refuse(Stage::kWriting, "not a regular file");
    if (earlier.regular) {
        if (std::ranges::binary_search(inputs, earlier.identity)) s.Refuse(Stage::kWriting, kSameFileAsInput);
        if (earlier.identity == standardOutput) s.Refuse(Stage::kWriting, kSameFileAsStandardOutput);
        if (earlier.planted) s.Refuse(Stage::kWriting, kPlantedFile);
        s.Doing(Stage::kWriting, [&] { p::CheckWritable(*s.place.folder, s.place.name); });
    }
    // 3. Stage.
    s.pending.reserve(kWriteBytes);
    s.temporary = p::MakeTemporary(*s.place.folder, earlier.regular);
    if (s.temporary.file) {
        s.staging = std::move(s.temporary.file);
        if (earlier.regular)
            s.Doing(Stage::kWriting,
                    [&] { p::KeepAttributes(*s.staging, *s.place.folder, s.place.name, earlier.identity); });
        return;
    }
    if (!earlier.exists || !s.temporary.folderRefusesNewFiles)
        s.Refuse(earlier.exists ? Stage::kWriting : Stage::kCreating, s.temporary.reason);
    // The folder takes no new file: the earlier output is written into, if it is one file alone.
    if (!earlier.regular)
        s.Refuse(Stage::kWriting, std::string(kLinkInClosedFolder) + ": " + s.temporary.reason);
    if (earlier.links > 1)
        s.Refuse(Stage::kWriting, std::string(kLinkedFileInClosedFolder) + ": " + s.temporary.reason);
    s.into = s.Doing(Stage::kWriting,
                     [&] { return p::OpenExisting(*s.place.folder, s.place.name, earlier.identity); });
    s.staging = s.Doing(Stage::kWriting, p::MakeUnnamed);
}

OutputFile::~OutputFile() = default;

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
    if (s.WrittenInto()) {
        s.Doing(Stage::kWriting,
                [&] { p::CopyInto(*s.place.folder, std::move(s.into), *s.staging, s.length); });
        return;
    }
    s.Doing(s.earlier.exists ? Stage::kReplacing : Stage::kWriting, [&] {
        if (s.earlier.exists)
            p::RenameOver(*s.place.folder, *s.staging, s.temporary, s.place.name, s.earlier);
        else
            p::RenameNew(*s.place.folder, *s.staging, s.temporary, s.place.name);
    });
    s.renamed = true;
    p::Unlist(*s.place.folder, s.temporary);
}

}  // namespace tarvel
