#include "command.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <iostream>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>
#include <variant>

#include "conversion/conversion_run.h"
#include "conversion/document.h"
#include "conversion/document_warning.h"
#include "conversion/file_name.h"
#include "version.h"

namespace tarvel {
namespace {

constexpr std::string_view kStandardStream = "-";

const std::string kWidthRange = std::to_string(kMinimumWidth) + " to " + std::to_string(kMaximumWidth);
const std::string kJobsRange = "1 to " + std::to_string(kMostJobs);

const std::string kUsage =
    "Usage: tvl2rtf [-w N | --width N] [-j N | --jobs N] [-o DIR] [-u] [--escape] [FILE...]\n"
    "Convert Tarvel documents into RTF: each FILE is written to FILE.rtf beside it.\n"
    "With FILE -, or no FILE, read a document from standard input and write its RTF to standard output.\n"
    "\n"
    "  -w, --width N   place forced breaks in paragraphs longer than N characters, from " +
    kWidthRange + "\n                  (default " + std::to_string(kDefaultWidth) +
    "); see tvl2rtf(1) for where they go\n"
    "  -j, --jobs N    convert up to N documents at once, from " +
    kJobsRange +
    " (default: the number of\n"
    "                  cores this process may use); one document alone uses the N cores\n"
    "  -o, --output-dir DIR  write each FILE's NAME.rtf into DIR; documents whose outputs\n"
    "                  would share a name there are refused before any is written\n"
    "  -u, --update    convert only documents newer than their output (or without one)\n"
    "      --escape    write the characters \\ { } of paragraphs as \\\\ \\{ \\} (RTF's escapes),\n"
    "                  so that RTF readers show them; by default they go out as they are\n"
    "  -h, --help      show this help and exit\n"
    "  -V, --version   show the version and exit\n"
    "      --          end the options; later arguments are files even if they start with -\n"
    "                  (a lone - still means standard input: name a file - as ./-)\n";

struct Options {
    int width = kDefaultWidth;
    unsigned jobs = UsableJobs();
    bool help = false;
    bool version = false;
    bool escape = false;
    std::string outputFolder;
    bool update = false;
    std::vector<std::string> files;
};

#ifdef _WIN32
// Returns whether the byte at i would be a control code on a terminal: a C0 code, DEL, or a
// C1 code as UTF-8 writes it. Other 8-bit bytes are the letters of names.
bool IsControlAt(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    return c < 0x20 || c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F) ||
           (i > 0 && static_cast<unsigned char>(text[i - 1]) == 0xC2 && c >= 0x80 && c <= 0x9F);
}

// Returns, for each byte of text, whether a message must escape it: control codes. Names are
// UTF-8 here, whatever the locale.
std::vector<bool> EscapedBytes(std::string_view text) {
    std::vector<bool> escaped(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) escaped[i] = IsControlAt(text, i);
    return escaped;
}
#else
// Returns, for each byte of text, whether a message must escape it: every byte that is no
// printable character in the locale, such as a control code, or a lone 0x9B in UTF-8 or any
// 8-bit byte in the C locale, which a terminal may take for a control code.
std::vector<bool> EscapedBytes(std::string_view text) {
    std::vector<bool> escaped(text.size());
    if (MB_CUR_MAX == 1) {
        for (std::size_t i = 0; i < text.size(); ++i)
            escaped[i] = !std::isprint(static_cast<unsigned char>(text[i]));
        return escaped;
    }
    std::mbstate_t state{};
    for (std::size_t i = 0; i < text.size();) {
        wchar_t c = 0;
        const std::size_t length = std::mbrtowc(&c, text.data() + i, text.size() - i, &state);
        if (length == 0 || length > text.size() - i) {  // a NUL, or no character
            escaped[i++] = true;
            state = {};
            continue;
        }
        std::fill_n(escaped.begin() + static_cast<std::ptrdiff_t>(i), length,
                    !std::iswprint(static_cast<std::wint_t>(c)));
        i += length;
    }
    return escaped;
}
#endif

// Returns a control code as a shell reads it between $' and '.
std::string EscapedControl(unsigned char c) {
    static constexpr std::string_view kLetters = "abtnvfr";  // codes 7 to 13
    if (c >= 7 && c <= 13) return {'\\', kLetters[c - 7]};
    char octal[8];
    std::snprintf(octal, sizeof octal, "\\%03o", c);
    return octal;
}

// Returns text quoted for a shell, as coreutils quotes names in its messages: printable runs
// between single quotes, other bytes in $'...' (a line feed as $'\n'). Always one line.
std::string ShellQuoted(std::string_view text) {
    const std::vector<bool> escaped = EscapedBytes(text);
    std::string quoted;
    enum { kNone, kPlain, kControl } open = kNone;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool control = escaped[i];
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
std::string ShellSafeName(std::string_view name) {
#ifdef _WIN32
    static constexpr std::string_view kPlainMarks = "%+,-./:=@_^\\";  // a backslash separates folders
#else
    static constexpr std::string_view kPlainMarks = "%+,-./:=@_^";
#endif
    const std::vector<bool> escaped = EscapedBytes(name);
    bool plain = !name.empty();
    for (std::size_t i = 0; i < name.size() && plain; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        plain = std::isalnum(c) || kPlainMarks.find(name[i]) != std::string_view::npos ||
                (c >= 0x80 && !escaped[i]);
    }
    return plain ? std::string(name) : ShellQuoted(name);
}

// Returns the number that text names as the value of what, or the problem with it: no whole
// number, or one outside least to most (range, as the help words it).
std::variant<int, std::string> ParseNumber(std::string_view what, std::string_view text, int least, int most,
                                           const std::string& range) {
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    const bool whole = end == text.data() + text.size() && error != std::errc::invalid_argument;
    const std::string named = std::string(what) + " " + ShellQuoted(text);
    if (!whole) return named + " is not a whole number from " + range;
    if (error == std::errc::result_out_of_range || number < least || number > most)
        return named + " is out of range (" + range + ")";
    return static_cast<int>(number);
}

// Returns text on one line, its control codes escaped.
std::string ControlsEscaped(std::string_view text) {
    const std::vector<bool> escaped = EscapedBytes(text);
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        line += escaped[i] ? EscapedControl(static_cast<unsigned char>(text[i])) : std::string(1, text[i]);
    }
    return line;
}

// The long options, and the value getopt_long gives --escape, which has no short form.
constexpr int kEscapeOption = 256;
constexpr option kLongOptions[] = {
    {"width", required_argument, nullptr, 'w'},      {"jobs", required_argument, nullptr, 'j'},
    {"output-dir", required_argument, nullptr, 'o'}, {"update", no_argument, nullptr, 'u'},
    {"escape", no_argument, nullptr, kEscapeOption}, {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},          {nullptr, 0, nullptr, 0},
};

// Returns the option that getopt_long found at fault, as written: a long one as typed (perhaps
// abbreviated), up to its value; a short one as a dash and its letter.
std::string OptionAtFault(char* const* argv, int index, int letter) {
    const std::string_view arg = argv[index - 1];
    if (arg.starts_with("--")) return std::string(arg.substr(0, arg.find('=')));
    return {'-', static_cast<char>(letter)};
}

// Returns the options in args, or the problem with them. Parsed by getopt_long, as GNU tools
// parse theirs: options and files in any order, long options abbreviated to any unambiguous
// start, "--" ending the options.
std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& args) {
    std::vector<std::string> copies = args;  // getopt_long reorders them
    std::vector<char*> argv{const_cast<char*>("tvl2rtf")};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size() - 1);
    Options options;
    // getopt_long keeps its state in globals: one parse at a time, so that two runs may go at once.
    static std::mutex getoptState;
    const std::lock_guard parsing(getoptState);
    optind = 0;  // start afresh, as every call parses new arguments
    opterr = 0;  // the problems are told here
    for (int letter; (letter = getopt_long(argc, argv.data(), ":w:j:o:uhV", kLongOptions, nullptr)) != -1;) {
        switch (letter) {
            case 'w': {
                const auto width = ParseNumber("width", optarg, kMinimumWidth, kMaximumWidth, kWidthRange);
                if (const auto* problem = std::get_if<std::string>(&width)) return *problem;
                options.width = std::get<int>(width);
                break;
            }
            case 'j': {
                const auto jobs = ParseNumber("jobs", optarg, 1, static_cast<int>(kMostJobs), kJobsRange);
                if (const auto* problem = std::get_if<std::string>(&jobs)) return *problem;
                options.jobs = static_cast<unsigned>(std::get<int>(jobs));
                break;
            }
            case 'o':
                options.outputFolder = optarg;
                break;
            case 'u':
                options.update = true;
                break;
            case kEscapeOption:
                options.escape = true;
                break;
            case 'h':
                options.help = true;
                break;
            case 'V':
                options.version = true;
                break;
            case ':':  // the option is one of ours, so its name needs no quotes
                // MinGW's getopt_long also says so of a value given to --escape.
                if (optopt == 'w' || optopt == 'j' || optopt == 'o')
                    return "option " + OptionAtFault(argv.data(), optind, optopt) + " needs " +
                           (optopt == 'w'   ? "a width"
                            : optopt == 'j' ? "a number of jobs"
                                            : "a folder");
                [[fallthrough]];
            default: {
                const std::string fault = OptionAtFault(argv.data(), optind, optopt);
                if (optopt != 0 && fault.starts_with("--")) return "option " + fault + " takes no value";
                return "unknown option " + ShellQuoted(fault);
            }
        }
    }
    for (auto i = static_cast<std::size_t>(optind); i < argv.size() - 1; ++i) {
        if (argv[i] == kStandardStream && std::ranges::count(options.files, kStandardStream) > 0)
            return std::string("standard input (-) can be read only once");
        options.files.emplace_back(argv[i]);
    }
    // No FILE: a filter, as sed and iconv are.
    if (options.files.empty()) options.files.emplace_back(kStandardStream);
    return options;
}

// Tells err how converting the document of shownName went, when there is something to tell.
void TellOutcome(std::ostream& err, const std::string& shownName, const ConversionResult& outcome) {
    if (outcome.failure) {
        err << "tvl2rtf: " << shownName << ": ";
        try {
            const Failure& failure = *outcome.failure;
            err << ControlsEscaped(MessageOf(failure, ShellSafeName(NameOfPath(failure.path)))) << '\n';
        } catch (const std::bad_alloc&) {
            err << kOutOfMemory << '\n';  // the reason could not be shown
        }
    } else if (outcome.upToDate) {
        return;
    } else if (const std::string_view warning = DocumentWarning(outcome.document); !warning.empty()) {
        err << "tvl2rtf: " << shownName << ": " << warning << '\n';
    }
    if (outcome.document.rtfControls) err << "tvl2rtf: " << shownName << ": " << kRtfControlsWarning << '\n';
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

// Writes the help or the version to out; returns the exit status.
int ShowText(const std::string& text, std::ostream& out, std::ostream& err) {
    if (const auto failure = WriteOut(out, text)) {
        err << "tvl2rtf: " << *failure << '\n';
        return kExitFileFailed;
    }
    return kExitSuccess;
}

// Converts the documents that options name, "-" read from in and written to out, telling err of
// each; returns the exit status.
int Convert(const Options& options, std::istream& in, std::ostream& out, std::ostream& err) {
    // Made before the documents take memory, so that a failure can be told when it runs out.
    std::vector<std::string> shownNames;
    std::vector<RunDocument> documents;
    for (const std::string& file : options.files) {
        shownNames.push_back(ShellSafeName(file));
        if (file == kStandardStream)
            documents.emplace_back(StreamDocument{&in, &out});
        else
            documents.emplace_back(PathFromName(file));
    }
    RunOptions run;
    run.conversion = {options.width, options.escape, options.jobs};
    run.outputFolder = PathFromName(options.outputFolder);
    run.update = options.update;
    int status = kExitSuccess;
    // Messages are told on this thread while standard input's document may be written on another.
    const Untied messages(err);
    RunDocuments(documents, run, [&](std::size_t i, const ConversionResult& outcome) {
        if (outcome.failure) status = kExitFileFailed;
        TellOutcome(err, shownNames[i], outcome);
    });
    return status;
}

}  // namespace

int RunCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    const auto parsed = ParseOptions(args);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        err << "tvl2rtf: " << *problem << " (try 'tvl2rtf --help')\n";
        return kExitUsage;
    }
    const auto& options = std::get<Options>(parsed);
    if (options.help) return ShowText(kUsage, out, err);
    if (options.version) return ShowText("tvl2rtf " + std::string(kVersion) + "\n", out, err);
    return Convert(options, in, out, err);
}

}  // namespace tarvel
