// The file system on Windows: wide names through Win32, in the \\?\ form that lifts the
// 260-character limit, so that names with any letters and deep folders work.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <stdexcept>
#include <vector>

#include "file_name.h"
#include "file_primitives.h"
#include "file_system.h"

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
    std::wstring wide(
        static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

std::string Utf8(std::wstring_view text) {
    const int size = static_cast<int>(text.size());
    std::string narrow(static_cast<std::size_t>(
                           WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr)),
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

[[noreturn]] void ThrowSystemError(DWORD error) {
    throw SystemError({static_cast<int>(error), std::system_category()}, SystemMessage(error));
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

// Returns a new file in folder (a path ending in a separator), opened for reading, writing and
// giving it an access list, and sets name to its name; an empty handle, no name and the error when
// none can be made.
Handle CreateTemporaryIn(const std::wstring& folder, std::wstring& name, DWORD& error) {
    // Seeded once for each thread, not for each file.
    thread_local std::mt19937 random(std::random_device{}());
    error = ERROR_FILE_EXISTS;
    // Another file may hold a chosen name: try others.
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
        // A name of its own length, so that it is legal wherever the target's name is.
        wchar_t chosen[32];
        std::swprintf(chosen, std::size(chosen), L".tvl2rtf-%08x.tmp", static_cast<unsigned>(random()));
        name = chosen;
        // Made and listed under the lock, so that a Ctrl-C finds it listed once it exists and
        // never removes another program's file of that name.
        const std::lock_guard lock(temporaryFilesMutex);
        temporaryFiles.push_back(folder + name);  // before the file exists: nothing after it may throw
        Handle file = OpenFile(folder + name, GENERIC_READ | GENERIC_WRITE | WRITE_DAC, CREATE_NEW);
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
    if (path.empty()) ThrowSystemError(ERROR_FILE_NOT_FOUND);  // not the current folder
    const std::wstring name = ExtendedPath(path);
    if (HasAttribute(name, FILE_ATTRIBUTE_DIRECTORY)) throw std::runtime_error(primitives::IsADirectory());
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

namespace primitives {

struct Folder {
    std::wstring path;  // in the \\?\ form, ending in a separator
};
struct File {
    Handle handle;
};

void Closer::operator()(Folder* folder) const noexcept { delete folder; }
void Closer::operator()(File* file) const noexcept { delete file; }

// What Windows itself says of a folder opened as a file.
std::string IsADirectory() { return SystemMessage(ERROR_ACCESS_DENIED); }

Place Locate(const fs::path& path) {
    // The last name is not followed: a link there is replaced, as on other systems.
    const std::wstring target = ExtendedPath(path);
    const std::size_t cut = target.find_last_of(L'\\') + 1;
    FolderHandle folder(new Folder{target.substr(0, cut)});
    const Handle opened = OpenFile(folder->path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (!opened) ThrowSystemError(GetLastError());
    // Names are told apart as NTFS does, in capitals.
    std::wstring capitals = target.substr(cut);
    CharUpperBuffW(capitals.data(), static_cast<DWORD>(capitals.size()));
    return {std::move(folder), IdentityOf(Information(opened.get())), Utf8(target.substr(cut)),
            Utf8(capitals)};
}

namespace {

std::wstring PathIn(const Folder& folder, const std::string& name) { return folder.path + Utf16(name); }

// Returns how many UTF-16 units a name in folder may have on its volume.
std::size_t LongestName(const Folder& folder) {
    DWORD longest = 0;
    const Handle opened = OpenFile(folder.path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (!opened ||
        !GetVolumeInformationByHandleW(opened.get(), nullptr, 0, nullptr, &longest, nullptr, nullptr, 0))
        return MAX_PATH - 5;  // NTFS's and FAT's 255
    return longest;
}

}  // namespace

Entry Inspect(const Folder& folder, const std::string& name) {
    const Handle file = OpenFile(PathIn(folder, name), 0, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (!file) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) ThrowSystemError(error);
        // A name longer than the volume takes is not merely absent: no file can have it.
        if (Utf16(name).size() > LongestName(folder)) ThrowSystemError(ERROR_FILENAME_EXCED_RANGE);
        return {};
    }
    const BY_HANDLE_FILE_INFORMATION information = Information(file.get());
    const DWORD attributes = information.dwFileAttributes;
    return {.exists = true,
            .directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
            .regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
                       GetFileType(file.get()) == FILE_TYPE_DISK,
            .link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                    (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0,
            .identity = IdentityOf(information),
            .links = information.nNumberOfLinks};
}

void CheckWritable(const Folder& folder, const std::string& name) {
    const std::wstring path = PathIn(folder, name);
    // Checked by name: opening for writing does not refuse it everywhere (wine as root).
    if (HasAttribute(path, FILE_ATTRIBUTE_READONLY)) ThrowSystemError(ERROR_ACCESS_DENIED);
    if (!OpenFile(path, GENERIC_WRITE, OPEN_EXISTING)) ThrowSystemError(GetLastError());
}

FileHandle OpenExisting(const Folder& folder, const std::string& name, FileIdentity identity) {
    Handle file = OpenFile(PathIn(folder, name), GENERIC_WRITE | FILE_READ_ATTRIBUTES, OPEN_EXISTING);
    if (!file) ThrowSystemError(GetLastError());
    if (IdentityOf(Information(file.get())) != identity) throw std::runtime_error(std::string(kNameTaken));
    return FileHandle(new File{std::move(file)});
}

Temporary MakeTemporary(Folder& folder, bool) {
    Temporary made;
    std::wstring name;
    DWORD error = ERROR_SUCCESS;
    if (Handle file = CreateTemporaryIn(folder.path, name, error)) {
        made.file = FileHandle(new File{std::move(file)});
        made.name = Utf8(name);
        return made;
    }
    made.reason = SystemMessage(error);
    made.folderRefusesNewFiles = error == ERROR_ACCESS_DENIED;
    return made;
}

void Unlist(Folder& folder, const Temporary& temporary) {
    UnlistTemporaryFile(PathIn(folder, temporary.name));
}

void RemoveTemporary(Folder& folder, const Temporary& temporary) {
    DeleteFileW(PathIn(folder, temporary.name).c_str());
    Unlist(folder, temporary);
}

FileHandle MakeUnnamed() {
    DWORD error = ERROR_SUCCESS;
    Handle file = CreateUnnamedFile(error);
    if (!file) ThrowSystemError(error);
    return FileHandle(new File{std::move(file)});
}

void Append(File& file, std::string_view bytes) {
    if (const DWORD error = WriteAll(file.handle.get(), bytes)) ThrowSystemError(error);
}

// The system schedules its own writing; nothing here makes it start sooner.
void StartWriteBack(File&) {}

void KeepAttributes(File& staging, const Folder& folder, const std::string& name, FileIdentity identity) {
    // Who may open it: the earlier output's access list, in place of the folder's that the new
    // file was given.
    const Handle earlier =
        OpenFile(PathIn(folder, name), READ_CONTROL, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!earlier) ThrowSystemError(GetLastError());
    if (IdentityOf(Information(earlier.get())) != identity) throw std::runtime_error(std::string(kNameTaken));
    if (const DWORD error = GetSecurityInfo(earlier.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, &access, nullptr, &descriptor))
        ThrowSystemError(error);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    const DWORD inheritance = control & SE_DACL_PROTECTED ? PROTECTED_DACL_SECURITY_INFORMATION
                                                          : UNPROTECTED_DACL_SECURITY_INFORMATION;
    const DWORD error =
        SetSecurityInfo(staging.handle.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inheritance,
                        nullptr, nullptr, access, nullptr);
    LocalFree(descriptor);
    if (error) ThrowSystemError(error);
}

void RenameNew(Folder& folder, File& staging, const Temporary& temporary, const std::string& name) {
    if (!CloseHandle(staging.handle.release())) ThrowSystemError(GetLastError());
    if (MoveFileExW(PathIn(folder, temporary.name).c_str(), PathIn(folder, name).c_str(), 0)) return;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        throw std::runtime_error(std::string(kNameTaken));
    ThrowSystemError(error);
}

void RenameOver(Folder& folder, File& staging, const Temporary& temporary, const std::string& name,
                const Entry& earlier) {
    if (!CloseHandle(staging.handle.release())) ThrowSystemError(GetLastError());
    // Windows renames over a name only unconditionally: checked just before. A file that another
    // program holds without sharing its deletion is not replaced.
    const Entry now = Inspect(folder, name);
    if (now.regular != earlier.regular || now.link != earlier.link || now.identity != earlier.identity)
        throw std::runtime_error(std::string(kNameTaken));
    if (!MoveFileExW(PathIn(folder, temporary.name).c_str(), PathIn(folder, name).c_str(),
                     MOVEFILE_REPLACE_EXISTING))
        ThrowSystemError(GetLastError());
}

void CopyInto(Folder&, FileHandle into, File& from, std::uint64_t length) {
    const std::shared_lock work(writesIntoOutputs);
    HANDLE out = into->handle.get();
    // Room is reserved by making the file as long as the document: the system allocates what a
    // file holds. Should that fail, the file keeps its size.
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(out, &size)) ThrowSystemError(GetLastError());
    if (length > static_cast<std::uint64_t>(size.QuadPart) && (!Seek(out, length) || !SetEndOfFile(out))) {
        const DWORD error = GetLastError();
        if (Seek(out, static_cast<std::uint64_t>(size.QuadPart))) SetEndOfFile(out);
        ThrowSystemError(error);
    }
    if (!Seek(from.handle.get(), 0) || !Seek(out, 0)) ThrowSystemError(GetLastError());
    std::vector<char> block(kBlockSize);
    for (std::uint64_t at = 0; at < length;) {
        DWORD got = 0;
        if (!ReadFile(from.handle.get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr))
            ThrowSystemError(GetLastError());
        if (got == 0) ThrowSystemError(ERROR_HANDLE_EOF);
        if (const DWORD error = WriteAll(out, {block.data(), got})) ThrowSystemError(error);
        at += got;
    }
    if (!SetEndOfFile(out) || !CloseHandle(into->handle.release())) ThrowSystemError(GetLastError());
}

}  // namespace primitives

std::optional<FileIdentity> IdentityOfStandardOutput() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    BY_HANDLE_FILE_INFORMATION information{};
    if (out == INVALID_HANDLE_VALUE || out == nullptr || GetFileType(out) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(out, &information))
        return std::nullopt;
    return IdentityOf(information);
}

// Handles are not counted against a small limit as POSIX descriptors are.
unsigned JobsWithinFileLimit(unsigned jobs) { return jobs; }

void CleanUpTemporaryFiles() { RemoveTemporaryFiles(0); }

void PrepareProcessForOutputs() { SetConsoleCtrlHandler(RemoveTemporaryFiles, TRUE); }

// A job's memory limit on Windows fails the allocation that would pass it, as a limit should.
void KeepWithinMemoryLimit() {}

}  // namespace tarvel
