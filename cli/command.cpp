#include "command.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <system_error>
#include <variant>

#include "conversion/conversion_run.h"
#include "conversion/document.h"
#include "conversion/file_name.h"
#include "conversion/paragraph.h"
#include "version.h"

namespace tarvel {
namespace {

constexpr std::string_view kStandardStream = "-";
constexpr std::string_view kShortWidthOption = "-w";
constexpr std::string_view kWidthOption = "--width=";

const std::string kWidthRange = std::to_string(kMinimumWidth) + " to " + std::to_string(kMaximumWidth);

const std::string kUsage =
    "Usage: tvl2rtf [-w N | --width N] FILE...\n"
    "Convert Tarvel documents into RTF: each FILE is written to FILE.rtf beside it.\n"
    "With FILE -, read a document from standard input and write its RTF to standard output.\n"
    "\n"
    "  -w, --width N  wrap paragraphs at N characters, from " +
    kWidthRange + " (default " + std::to_string(kDefaultWidth) +
    ")\n"
    "      --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "      --         end the options; later arguments are files even if they start with -\n"
    "                 (a lone - still means standard input: name a file - as ./-)\n";

struct Options {
    int width = kDefaultWidth;
    bool help = false;
    bool version = false;
    std::vector<std::string> files;
};

// Returns whether the byte at i would be a control code on a terminal: a C0 code, DEL, or a
// C1 code as UTF-8 writes it. Other 8-bit bytes are the letters of names.
bool IsControlAt(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    return c < 0x20 || c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F) ||
           (i > 0 && static_cast<unsigned char>(text[i - 1]) == 0xC2 && c >= 0x80 && c <= 0x9F);
}

// Returns a control code as a shell reads it between $' and '.
std::string EscapedControl(unsigned char c) {
    static constexpr std::string_view kLetters = "abtnvfr";  // codes 7 to 13
    if (c >= 7 && c <= 13) return {'\\', kLetters[c - 7]};
    char octal[8];
    std::snprintf(octal, sizeof octal, "\\%03o", c);
    return octal;
}

// Returns text quoted for a shell, as coreutils quotes names in its messages: printable runs
// between single quotes, control codes in $'...' (a line feed as $'\n'). Always one line.
std::string ShellQuoted(std::string_view text) {
    std::string quoted;
    enum { kNone, kPlain, kControl } open = kNone;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool control = IsControlAt(text, i);
        if (open != (control ? kControl : kPlain)) {
            if (open != kNone) quoted += '\'';
            quoted += control ? "$'" : "'";
            open = control ? kControl : kPlain;
        }
        if (control)
            quoted += EscapedControl(static_cast<unsigned char>(text[i]));
        else
            quoted += text[i] == '\'' ? "'\\''" : std::string(1, text[i]);
    }
    return quoted + (open == kNone ? "''" : "'");
}

// Returns a file name as messages show it: as it stands when a shell would read it so,
// quoted otherwise.
std::string ShownName(std::string_view name) {
#ifdef _WIN32
    static constexpr std::string_view kPlainMarks = "%+,-./:=@_^\\";  // a backslash separates folders
#else
    static constexpr std::string_view kPlainMarks = "%+,-./:=@_^";
#endif
    bool plain = !name.empty();
    for (std::size_t i = 0; i < name.size() && plain; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        plain = std::isalnum(c) || kPlainMarks.find(name[i]) != std::string_view::npos ||
                (c >= 0x80 && !IsControlAt(name, i));
    }
    return plain ? std::string(name) : ShellQuoted(name);
}

// Returns the width that text names, if it is a whole number in range.
std::optional<int> ParseWidth(std::string_view text) {
    int width = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (width < kMinimumWidth || width > kMaximumWidth) return std::nullopt;
    return width;
}

// Returns text on one line, its control codes escaped.
std::string OneLine(std::string_view text) {
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        line += IsControlAt(text, i) ? EscapedControl(static_cast<unsigned char>(text[i]))
                                     : std::string(1, text[i]);
    }
    return line;
}

// Returns the options in args, or the problem with them.
std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& args) {
    Options options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == kStandardStream || !arg.starts_with('-')) {
            if (arg == kStandardStream && std::ranges::count(options.files, arg) > 0)
                return std::string("standard input (-) can be read only once");
            options.files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == kShortWidthOption || arg == "--width" || arg.starts_with(kWidthOption) ||
                   (arg.starts_with(kShortWidthOption) && !arg.starts_with("--"))) {
            std::string value;
            if (arg.starts_with(kWidthOption)) {
                value = arg.substr(kWidthOption.size());
            } else if (arg.starts_with(kShortWidthOption) && arg != kShortWidthOption) {
                value = arg.substr(kShortWidthOption.size());  // -w20, as getopt takes it
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return "option " + arg + " needs a width";
            }
            const auto width = ParseWidth(value);
            if (!width) return "width " + ShellQuoted(value) + " is not a whole number from " + kWidthRange;
            options.width = *width;
        } else {
            return "unknown option " + ShellQuoted(arg);
        }
    }
    if (!options.help && !options.version && options.files.empty()) return std::string("no FILE given");
    return options;
}

// Returns what failed, with the system's reason when a stream's failure left one in errno.
std::string FailureWithReason(const std::string& what) {
    return errno == 0 ? what : what + ": " + std::generic_category().message(errno);
}

// Writes text to out; returns why it failed, or nothing.
std::optional<std::string> WriteOut(std::ostream& out, std::string_view text) {
    errno = 0;
    if (!out.write(text.data(), static_cast<std::streamsize>(text.size())).flush())
        return FailureWithReason("cannot write standard output");
    return std::nullopt;
}

// Converts standard input to standard output; returns why it failed, or nothing.
std::optional<std::string> ConvertStream(std::istream& in, std::ostream& out, int width) {
    errno = 0;
    std::string bytes;
    char chunk[1 << 16];
    try {
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
            bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (in.bad()) return FailureWithReason("cannot read standard input");
        ConvertDocument(std::move(bytes), width, [&out](std::string_view piece) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        });
    } catch (const std::bad_alloc&) {
        return "not enough memory";
    }
    if (!out.flush()) return FailureWithReason("cannot write standard output");
    return std::nullopt;
}

}  // namespace

int RunCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    const auto parsed = ParseOptions(args);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        err << "tvl2rtf: " << *problem << " (try 'tvl2rtf --help')\n";
        return kExitUsage;
    }
    const auto& options = std::get<Options>(parsed);
    if (options.help || options.version) {
        const std::string text = options.help ? kUsage : "tvl2rtf " + std::string(kVersion) + "\n";
        if (const auto failure = WriteOut(out, text)) {
            err << "tvl2rtf: " << *failure << '\n';
            return kExitFileFailed;
        }
        return kExitSuccess;
    }
    int status = kExitSuccess;
    for (const std::string& file : options.files) {
        const auto failure = file == kStandardStream ? ConvertStream(in, out, options.width)
                                                     : ConvertFile(PathFromName(file), options.width);
        if (failure) {
            err << "tvl2rtf: " << ShownName(file) << ": " << OneLine(*failure) << '\n';
            status = kExitFileFailed;
        }
    }
    return status;
}

}  // namespace tarvel
