// The file system on Windows: wide names through Win32, in the \\?\ form that lifts the
// 260-character limit, so that names with any letters and deep folders work.
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "file_name.h"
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
Handle OpenFile(const std::wstring& name, DWORD access, DWORD disposition) {
    const HANDLE handle =
        CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// Returns whether name exists with the attribute.
bool HasAttribute(const std::wstring& name, DWORD attribute) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & attribute);
}

// The temporary files being written, which a Ctrl-C or a closed console removes.
std::mutex temporaryFilesMutex;
std::vector<std::wstring> temporaryFiles;

void UnlistTemporaryFile(const std::wstring& name) {
    const std::lock_guard lock(temporaryFilesMutex);
    std::erase(temporaryFiles, name);
}

BOOL WINAPI RemoveTemporaryFiles(DWORD) {
    const std::lock_guard lock(temporaryFilesMutex);
    // Open with FILE_SHARE_DELETE, each goes once the process ends and closes it.
    for (const std::wstring& name : temporaryFiles) DeleteFileW(name.c_str());
    return FALSE;  // the next handler, the system's, ends the process
}

// Returns a new file beside target, opened for writing, and sets name to its path; an empty
// handle and the error when none can be made.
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
        Handle file = OpenFile(name, GENERIC_WRITE, CREATE_NEW);
        if (file) return file;
        error = GetLastError();
        temporaryFiles.pop_back();
    }
    return {};
}

}  // namespace

fs::path PathFromName(std::string_view name) { return Utf16(name); }

std::string NameOfPath(const fs::path& path) { return Utf8(path.native()); }

struct InputFile::State {
    Handle file;
    std::size_t size = 0;
};

InputFile::InputFile(const fs::path& path) : state_(std::make_unique<State>()) {
    const std::wstring name = ExtendedPath(path);
    if (HasAttribute(name, FILE_ATTRIBUTE_DIRECTORY))
        throw std::system_error(std::make_error_code(std::errc::is_a_directory));
    state_->file = OpenFile(name, GENERIC_READ, OPEN_EXISTING);
    if (!state_->file) ThrowSystemError(GetLastError());
    if (GetFileType(state_->file.get()) != FILE_TYPE_DISK) throw std::runtime_error("not a regular file");
    LARGE_INTEGER size{};
    if (GetFileSizeEx(state_->file.get(), &size)) state_->size = static_cast<std::size_t>(size.QuadPart);
}

InputFile::~InputFile() = default;

std::size_t InputFile::Size() const { return state_->size; }

std::size_t InputFile::Read(std::span<char> room) {
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(room.size(), 1 << 30));
    if (!ReadFile(state_->file.get(), room.data(), wanted, &got, nullptr)) ThrowSystemError(GetLastError());
    return got;
}

struct OutputFile::State {
    std::string targetName;
    std::wstring target;
    std::wstring temporary;
    Handle file;
    std::string pending;
    bool committed = false;

    [[noreturn]] void Fail(DWORD error, const std::string& what = "cannot write") const {
        ThrowSystemError(error, what + " " + targetName);
    }

    void Flush() {
        for (std::string_view rest = pending; !rest.empty();) {
            DWORD written = 0;
            const auto size = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1 << 30));
            if (!WriteFile(file.get(), rest.data(), size, &written, nullptr)) Fail(GetLastError());
            rest.remove_prefix(written);
        }
        pending.clear();
    }
};

OutputFile::OutputFile(const fs::path& target) : state_(std::make_unique<State>()) {
    state_->targetName = NameOfPath(target.filename());
    state_->target = ExtendedPath(target);
    // An earlier output that may not be written (a folder, read-only, or held by another
    // program without sharing) fails now, before anything is made.
    if (HasAttribute(state_->target, FILE_ATTRIBUTE_DIRECTORY))
        throw std::system_error(std::make_error_code(std::errc::is_a_directory),
                                "cannot write " + state_->targetName);
    // Read-only is checked by name: opening for writing does not refuse it everywhere (wine as root).
    if (HasAttribute(state_->target, FILE_ATTRIBUTE_READONLY)) state_->Fail(ERROR_ACCESS_DENIED);
    Handle existing = OpenFile(state_->target, GENERIC_WRITE, OPEN_EXISTING);
    if (!existing && GetLastError() != ERROR_FILE_NOT_FOUND) state_->Fail(GetLastError());

    state_->pending.reserve(kBlockSize);  // before the temporary file: nothing after it may throw
    DWORD error = ERROR_SUCCESS;
    state_->file = CreateTemporaryBeside(state_->target, state_->temporary, error);
    if (!state_->file) {
        if (!existing) state_->Fail(error, "cannot create");
        // Where no temporary file can be made, an existing output is written in place, as
        // plain writing would.
        state_->temporary.clear();
        state_->file = std::move(existing);
        if (!SetEndOfFile(state_->file.get())) state_->Fail(GetLastError());
    }
}

OutputFile::~OutputFile() {
    if (state_->committed || state_->temporary.empty()) return;
    state_->file.reset();
    DeleteFileW(state_->temporary.c_str());
    UnlistTemporaryFile(state_->temporary);
}

void OutputFile::Write(std::string_view bytes) {
    state_->pending += bytes;
    if (state_->pending.size() >= kBlockSize) state_->Flush();
}

void OutputFile::Commit() {
    state_->Flush();
    if (!CloseHandle(state_->file.release())) state_->Fail(GetLastError());
    if (state_->temporary.empty()) return;
    // A file that another program holds without sharing its deletion is not replaced.
    if (!MoveFileExW(state_->temporary.c_str(), state_->target.c_str(), MOVEFILE_REPLACE_EXISTING))
        state_->Fail(GetLastError(), "cannot replace");
    state_->committed = true;
    UnlistTemporaryFile(state_->temporary);
}

void RemoveTemporaryFilesOnSignals() { SetConsoleCtrlHandler(RemoveTemporaryFiles, TRUE); }

}  // namespace tarvel
