#include "command.h"

#include <cerrno>
#include <charconv>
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
constexpr std::string_view kWidthOption = "--width=";

const std::string kWidthRange = std::to_string(kMinimumWidth) + " to " + std::to_string(kMaximumWidth);

const std::string kUsage =
    "Usage: tvl2rtf [-w N | --width N] FILE...\n"
    "Convert Tarvel documents into RTF: each FILE is written to FILE.rtf beside it.\n"
    "With FILE -, read a document from standard input and write its RTF to standard output.\n"
    "\n"
    "  -w, --width N  wrap paragraphs at N characters, from " + kWidthRange + " (default " +
    std::to_string(kDefaultWidth) + ")\n"
    "      --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "      --         end the options; later arguments are files even if they start with -\n";

struct Options {
    int width = kDefaultWidth;
    bool help = false;
    bool version = false;
    std::vector<std::string> files;
};

// Returns the width that text names, if it is a whole number in range.
std::optional<int> ParseWidth(std::string_view text) {
    int width = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (width < kMinimumWidth || width > kMaximumWidth) return std::nullopt;
    return width;
}

// Returns the options in args, or the problem with them.
std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& args) {
    Options options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == kStandardStream || !arg.starts_with('-')) {
            options.files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "-w" || arg == "--width" || arg.starts_with(kWidthOption)) {
            std::string value;
            if (arg.starts_with(kWidthOption)) {
                value = arg.substr(kWidthOption.size());
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return "option " + arg + " needs a width";
            }
            const auto width = ParseWidth(value);
            if (!width) return "width '" + value + "' is not a whole number from " + kWidthRange;
            options.width = *width;
        } else {
            return "unknown option '" + arg + "'";
        }
    }
    if (!options.help && !options.version && options.files.empty()) return std::string("no FILE given");
    return options;
}

// Returns what failed, with the system's reason when a stream's failure left one in errno.
std::string FailureWithReason(const std::string& what) {
    return errno == 0 ? what : what + ": " + std::generic_category().message(errno);
}

// Converts standard input to standard output; returns why it failed, or nothing.
std::optional<std::string> ConvertStream(std::istream& in, std::ostream& out, int width) {
    errno = 0;
    std::string bytes;
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return FailureWithReason("cannot read standard input");
    ConvertDocument(std::move(bytes), width, [&out](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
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
    if (options.help) {
        out << kUsage;
        return kExitSuccess;
    }
    if (options.version) {
        out << "tvl2rtf " << kVersion << '\n';
        return kExitSuccess;
    }
    int status = kExitSuccess;
    for (const std::string& file : options.files) {
        const auto failure = file == kStandardStream ? ConvertStream(in, out, options.width)
                                                     : ConvertFile(PathFromName(file), options.width);
        if (failure) {
            err << "tvl2rtf: " << file << ": " << *failure << '\n';
            status = kExitFileFailed;
        }
    }
    return status;
}

}  // namespace tarvel
