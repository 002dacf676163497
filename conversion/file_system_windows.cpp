// The file system on Windows: wide names through Win32, in the \\?\ form that lifts the
// 260-character limit, so that names with any letters and deep folders work.
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "file_name.h"
#include "file_system.h"
#include "output_claim.h"

namespace tarvel {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kBlockSize = 1 << 16;

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::wstring Utf16(std::string_view text) {
    const int size = static_cast<int>(text.size());
    std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

std::string Utf8(std::wstring_view text) {
    const int size = static_cast<int>(text.size());
    std::string narrow(WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr),
                       '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), static_cast<int>(narrow.size()),
                        nullptr, nullptr);
    return narrow;
}

// Returns the system's message for error in UTF-8, without its closing period and line end.
std::string SystemMessage(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0) return "system error " + std::to_string(error);
    std::wstring message(buffer, length);
    LocalFree(buffer);
    while (!message.empty() && (std::iswspace(message.back()) || message.back() == L'.')) message.pop_back();
    return Utf8(message);
}

[[noreturn]] void ThrowSystemError(DWORD error, const std::string& what = {}) {
    throw std::runtime_error(what.empty() ? SystemMessage(error) : what + ": " + SystemMessage(error));
}

// Returns path made full, as the system completes it, in the \\?\ form; devices (NUL, pipes)
// and paths already in that form stay as they are.
std::wstring ExtendedPath(const fs::path& path) {
    const std::wstring& given = path.native();
    if (given.starts_with(LR"(\\?\)") || given.starts_with(LR"(\\.\)")) return given;
    std::wstring full(GetFullPathNameW(given.c_str(), 0, nullptr, nullptr), L'\0');
    full.resize(GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
    if (full.empty()) return given;
    if (full.starts_with(LR"(\\.\)")) return full;
    if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
    return LR"(\\?\)" + full;
}

// Opens name, sharing it fully with other programs; an empty handle when that fails, the
// reason then in GetLastError().
Handle OpenFile(const std::wstring& name, DWORD access, DWORD disposition,
                DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    const HANDLE handle =
        CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    disposition, flags, nullptr);
    return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// Returns whether name exists with the attribute.
bool HasAttribute(const std::wstring& name, DWORD attribute) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & attribute);
}

// Returns what the system tells of the open file: identity, size, links, last write.
BY_HANDLE_FILE_INFORMATION Information(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information)) ThrowSystemError(GetLastError());
    return information;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information) {
    return {information.dwVolumeSerialNumber,
            (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

// The temporary files being written, which a Ctrl-C or a closed console removes. A handler
// that has run keeps the lock: the process is ending, and no temporary file may be made after.
std::mutex temporaryFilesMutex;
std::vector<std::wstring> temporaryFiles;
// Held shared while an existing output is written into; the handler takes it whole, so that
// the process ends only once no such write is under way, and none begins after.
std::shared_mutex writesIntoOutputs;

void UnlistTemporaryFile(const std::wstring& name) {
    const std::lock_guard lock(temporaryFilesMutex);
    std::erase(temporaryFiles, name);
}

BOOL WINAPI RemoveTemporaryFiles(DWORD) {
    writesIntoOutputs.lock();
    temporaryFilesMutex.lock();
    // Open with FILE_SHARE_DELETE, each goes once the process ends and closes it.
    for (const std::wstring& name : temporaryFiles) DeleteFileW(name.c_str());
    return FALSE;  // the next handler, the system's, ends the process
}

// Returns a new file beside target, opened for reading and writing, and sets name to its path;
// an empty handle, no name and the error when none can be made.
Handle CreateTemporaryBeside(const std::wstring& target, std::wstring& name, DWORD& error) {
    const std::wstring folder = target.substr(0, target.find_last_of(L"\\/") + 1);
    // Seeded once for each thread, not for each file.
    thread_local std::mt19937 random(std::random_device{}());
    error = ERROR_FILE_EXISTS;
    // Another file may hold a chosen name: try others.
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
        // A name of its own length, so that it is legal wherever the target's name is.
        wchar_t chosen[32];
        std::swprintf(chosen, std::size(chosen), L".tvl2rtf-%08x.tmp", static_cast<unsigned>(random()));
        name = folder + chosen;
        // Made and listed under the lock, so that a Ctrl-C finds it listed once it exists and
        // never removes another program's file of that name.
        const std::lock_guard lock(temporaryFilesMutex);
        temporaryFiles.push_back(name);  // before the file exists: nothing after it may throw
        Handle file = OpenFile(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
        if (file) return file;
        error = GetLastError();
        temporaryFiles.pop_back();
    }
    name.clear();
    return {};
}

// Returns a file in the folder for temporary files that goes when it is closed, however the
// process ends; an empty handle and the error when none can be made.
Handle CreateUnnamedFile(DWORD& error) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"tvl", 0, name) == 0) {
        error = GetLastError();
        return {};
    }
    Handle file = OpenFile(name, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
    error = GetLastError();
    if (!file) DeleteFileW(name);
    return file;
}

// Writes all of bytes to file where it stands; returns the error that stopped it, or 0.
DWORD WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
        if (!WriteFile(file, bytes.data(), size, &written, nullptr)) return GetLastError();
        bytes.remove_prefix(written);
    }
    return ERROR_SUCCESS;
}

// Moves file's position to offset; returns whether it could.
bool Seek(HANDLE file, std::uint64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
}

}  // namespace

fs::path PathFromName(std::string_view name) { return Utf16(name); }

std::string NameOfPath(const fs::path& path) { return Utf8(path.native()); }

std::optional<FileIdentity> IdentityOf(const fs::path& path) {
    const Handle file = OpenFile(ExtendedPath(path), 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file || !GetFileInformationByHandle(file.get(), &information)) return std::nullopt;
    return IdentityOf(information);
}

struct InputFile::State {
    Handle file;
    BY_HANDLE_FILE_INFORMATION opened{};
};

InputFile::InputFile(const fs::path& path) : state_(std::make_unique<State>()) {
    const std::wstring name = ExtendedPath(path);
    if (HasAttribute(name, FILE_ATTRIBUTE_DIRECTORY))
        throw std::system_error(std::make_error_code(std::errc::is_a_directory));
    state_->file = OpenFile(name, GENERIC_READ, OPEN_EXISTING);
    if (!state_->file) ThrowSystemError(GetLastError());
    if (GetFileType(state_->file.get()) != FILE_TYPE_DISK) throw std::runtime_error("not a regular file");
    state_->opened = Information(state_->file.get());
}

InputFile::~InputFile() = default;

std::size_t InputFile::Size() const {
    return (std::size_t(state_->opened.nFileSizeHigh) << 32) | state_->opened.nFileSizeLow;
}

FileIdentity InputFile::Identity() const { return IdentityOf(state_->opened); }

std::size_t InputFile::Read(std::span<char> room) {
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(room.size(), 1 << 30));
    if (!ReadFile(state_->file.get(), room.data(), wanted, &got, nullptr)) ThrowSystemError(GetLastError());
    if (got > 0) return got;
    const BY_HANDLE_FILE_INFORMATION now = Information(state_->file.get());
    const BY_HANDLE_FILE_INFORMATION& opened = state_->opened;
    if (now.nFileSizeHigh != opened.nFileSizeHigh || now.nFileSizeLow != opened.nFileSizeLow ||
        CompareFileTime(&now.ftLastWriteTime, &opened.ftLastWriteTime) != 0)
        throw std::runtime_error("changed while it was read");
    return 0;
}

struct OutputFile::State {
    OutputClaim claim;     // first, so that it is let go last
    std::wstring target;   // where the output goes
    std::string name;      // how messages name it
    bool existed = false;  // whether an earlier output was there
    Handle existing;       // it, opened for writing while it is to be written into
    Replacement replacement = Replacement::NewFile;
    Handle staging;            // where the document is written first
    std::wstring temporary;    // its name beside the output, when it has one
    std::string pending;       // bytes not yet written to it
    std::uint64_t length = 0;  // bytes written to it
    bool committed = false;

    [[noreturn]] void Fail(const std::string& what, DWORD error) const { Refuse(what, SystemMessage(error)); }
    [[noreturn]] void Refuse(const std::string& what, std::string_view reason) const {
        throw std::runtime_error(what + " " + name + ": " + std::string(reason));
    }

    void Flush() {
        if (const DWORD error = WriteAll(staging.get(), pending)) Fail("cannot write", error);
        length += pending.size();
        pending.clear();
    }

    // Has the document written to an unnamed file elsewhere, for a folder that takes no new file.
    void StageElsewhere() {
        DWORD error = 0;
        staging = CreateUnnamedFile(error);
        if (!staging) Fail("cannot write", error);
    }

    // Renames the temporary file over the output. A file that another program holds without
    // sharing its deletion is not replaced.
    void Rename() {
        if (!CloseHandle(staging.release())) Fail("cannot write", GetLastError());
        if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
            Fail("cannot replace", GetLastError());
    }

    // Overwrites the earlier output with the complete document, without emptying it first: the
    // room is reserved before any old byte changes, and a Ctrl-C waits until it is done.
    void CopyIntoExisting() {
        const std::shared_lock work(writesIntoOutputs);
        HANDLE out = existing.get();
        // Room is reserved by making the file as long as the document: the system allocates
        // what a file holds. Should that fail, the file keeps its size.
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(out, &size)) Fail("cannot write", GetLastError());
        if (length > static_cast<std::uint64_t>(size.QuadPart) &&
            (!Seek(out, length) || !SetEndOfFile(out))) {
            const DWORD error = GetLastError();
            if (Seek(out, static_cast<std::uint64_t>(size.QuadPart))) SetEndOfFile(out);
            Fail("cannot write", error);
        }
        if (!Seek(staging.get(), 0) || !Seek(out, 0)) Fail("cannot write", GetLastError());
        std::vector<char> block(kBlockSize);
        for (std::uint64_t at = 0; at < length;) {
            DWORD got = 0;
            if (!ReadFile(staging.get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr))
                Fail("cannot write", GetLastError());
            if (got == 0) Fail("cannot write", ERROR_HANDLE_EOF);
            if (const DWORD error = WriteAll(out, {block.data(), got})) Fail("cannot write", error);
            at += got;
        }
        if (!SetEndOfFile(out) || !CloseHandle(existing.release())) Fail("cannot write", GetLastError());
    }
};

OutputFile::OutputFile(const fs::path& path, std::span<const FileIdentity> inputs)
    : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.name = NameOfPath(path.filename());
    state.target = ExtendedPath(path);
    while (!state.claim.Take(Utf8(state.target))) {
        // another writer of this output was waited for
    }
    // An earlier output that may not be written (a folder, read-only, or held by another
    // program without sharing) fails now, before anything is made.
    if (HasAttribute(state.target, FILE_ATTRIBUTE_DIRECTORY))
        throw std::system_error(std::make_error_code(std::errc::is_a_directory),
                                "cannot write " + state.name);
    // Read-only is checked by name: opening for writing does not refuse it everywhere (wine as root).
    if (HasAttribute(state.target, FILE_ATTRIBUTE_READONLY)) state.Fail("cannot write", ERROR_ACCESS_DENIED);
    state.existing = OpenFile(state.target, GENERIC_WRITE | FILE_READ_ATTRIBUTES, OPEN_EXISTING);
    if (!state.existing && GetLastError() != ERROR_FILE_NOT_FOUND) state.Fail("cannot write", GetLastError());
    state.existed = static_cast<bool>(state.existing);
    bool linked = false;
    if (state.existed) {
        const BY_HANDLE_FILE_INFORMATION information = Information(state.existing.get());
        if (std::ranges::binary_search(inputs, IdentityOf(information)))
            state.Refuse("cannot write", kSameFileAsInput);
        linked = information.nNumberOfLinks > 1;
    }

    state.pending.reserve(kBlockSize);  // before the temporary file: nothing after it may throw
    DWORD error = ERROR_SUCCESS;
    state.staging = CreateTemporaryBeside(state.target, state.temporary, error);
    const auto replacement = ChooseReplacement(state.existed, linked, static_cast<bool>(state.staging),
                                               error == ERROR_ACCESS_DENIED);
    if (!replacement) state.Fail(state.existed ? "cannot write" : "cannot create", error);
    state.replacement = *replacement;
    if (state.replacement == Replacement::InPlace) state.StageElsewhere();
    if (state.replacement == Replacement::NewFile) {
        state.existing.reset();
    }
}

OutputFile::~OutputFile() {
    State& state = *state_;
    if (state.temporary.empty() || (state.committed && state.replacement == Replacement::NewFile)) return;
    state.staging.reset();
    DeleteFileW(state.temporary.c_str());
    UnlistTemporaryFile(state.temporary);
}

void OutputFile::Write(std::string_view bytes) {
    State& state = *state_;
    state.pending += bytes;
    if (state.pending.size() >= kWriteBytes) state.Flush();
}

void OutputFile::Commit() {
    State& state = *state_;
    state.Flush();
    if (state.replacement == Replacement::NewFile) {
        state.Rename();
        state.committed = true;
        UnlistTemporaryFile(state.temporary);
    } else {
        state.CopyIntoExisting();  // a temporary file beside it goes when the output is dropped
        state.committed = true;
    }
}

// Handles are not counted against a small limit as POSIX descriptors are.
unsigned JobsWithinFileLimit(unsigned jobs) { return jobs; }

void PrepareProcessForOutputs() { SetConsoleCtrlHandler(RemoveTemporaryFiles, TRUE); }

}  // namespace tarvel
