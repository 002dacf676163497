#include <clocale>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "command.h"
#include "conversion/file_system.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <optional>

#include "conversion/file_name.h"
#include "wildcards.h"

namespace {

// Standard error on a console: messages go out as UTF-16, whole lines at a time, so that
// names in any letters show whatever the console's code page. Redirected, they stay UTF-8.
class ConsoleMessages : public std::streambuf {
public:
    explicit ConsoleMessages(HANDLE console) : console_(console), previous_(std::cerr.rdbuf(this)) {}
    ~ConsoleMessages() override {
        std::cerr.rdbuf(previous_);
        Show(text_);
    }

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) text_ += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize size) override {
        text_.append(text, static_cast<std::size_t>(size));
        return size;
    }
    int sync() override {
        const std::size_t lines = text_.rfind('\n') + 1;
        Show(std::string_view(text_).substr(0, lines));
        text_.erase(0, lines);
        return 0;
    }

private:
    void Show(std::string_view text) const {
        const int size = static_cast<int>(text.size());
        std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
        DWORD written = 0;
        WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    }

    HANDLE console_;
    std::streambuf* previous_;
    std::string text_;
};

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode);
}

// Returns the arguments as the system holds them, in UTF-16, their wildcards expanded, turned
// into UTF-8: never through the 8-bit code page, which cannot spell every name.
std::vector<std::string> Arguments() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> given;
    for (int i = 1; i < count; ++i) given.emplace_back(arguments[i]);
    LocalFree(arguments);
    std::vector<std::string> args;
    for (const std::wstring& arg : tarvel::ExpandWildcards(given)) args.push_back(tarvel::NameOfPath(arg));
    return args;
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    // Documents and RTF are bytes: no line-end translation on the standard streams.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    tarvel::PrepareProcessForOutputs();
    std::optional<ConsoleMessages> console;
    if (const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE); IsConsole(errors)) console.emplace(errors);
    return tarvel::RunCommand(Arguments(), std::cin, std::cout, std::cerr);
}

#else

int main(int argc, char** argv) {
    tarvel::PrepareProcessForOutputs();
    tarvel::KeepWithinMemoryLimit();
    // Names are shown as the locale's characters where they are valid ones.
    std::setlocale(LC_CTYPE, "");
    try {
        std::ios::sync_with_stdio(false);  // which takes memory for the streams' buffers
        return tarvel::RunCommand(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout,
                                  std::cerr);
    } catch (const std::bad_alloc&) {
        // Told without the streams, which may have no buffer.
        std::fputs("tvl2rtf: out of memory\n", stderr);
        return tarvel::kExitFileFailed;
    }
}

#endif
