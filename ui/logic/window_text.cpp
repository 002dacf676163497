/*
 * Builds the window's wording that depends on what happened: wrap width labels, help and version
 * text, screen reader descriptions, progress lines and the notices after a run, after an
 * unreadable drive and after files not opened. CompletionNotice picks its summary through Summary
 * and lists each failure on its own line, under the name the list showed, which ShownNameOf finds
 * by matching the failure's name against the selected entries. Every function is stateless and
 * builds its text from its arguments alone.
 */
#include "window_text.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "conversion/paragraph.h"
#include "shown_names.h"

namespace tarvel {
namespace {

// Returns the name the list showed for a document that the run names by its bytes.
std::string ShownNameOf(const SelectedDocuments& documents, const std::string& name) {
    // With duplicate names the first entry wins; a name not found gives the end, so row equals the
    // entry count.
    const auto found = std::ranges::find(documents.entries, name, &FileEntry::name);
    const auto row = static_cast<std::size_t>(std::distance(documents.entries.begin(), found));
    // A row with no shown name, including a name not found, gives an empty name rather than an
    // error.
    return row < documents.shownNames.size() ? documents.shownNames[row] : std::string();
}

// Returns the summary of a run that was stopped or had failures.
std::string Summary(const RunOutcome& outcome) {
    const std::string failed = std::to_string(outcome.failures.size());
    const std::string selected = std::to_string(outcome.selected);
    if (outcome.stopped) {
        // Converted counts attempted minus failed: 5 attempted with 2 failures of 10 selected
        // reads "Stopped: 3 of 10 selected documents were converted, 2 could not be converted:".
        const std::string converted =
            "Stopped: " + std::to_string(outcome.attempted - outcome.failures.size()) + " of " + selected +
            " selected documents were converted";
        return outcome.failures.empty() ? converted + "."
                                        : converted + ", " + failed + " could not be converted:";
    }
    // Reached only for a run that was not stopped: 4 failures of 4 selected reads "None of the 4
    // selected documents could be converted:".
    if (outcome.failures.size() == outcome.selected) {
        return "None of the " + failed + " selected documents could be converted:";
    }
    return "Done, but " + failed + " of " + selected + " selected documents could not be converted:";
}

// The window program's help.
constexpr char kUsage[] = R"(Usage: tarvel-converter [FILE...]
Open the Tarvel to RTF Converter window: select Tarvel documents, set the width and click
Convert; each document gets its RTF document beside it. FILEs given open their folder with
them selected. The command tvl2rtf converts the same way from a terminal or a script.

  --help     show this help and exit
  --version  show the version and exit

Qt's own options, such as -platform NAME, apply too.
)";

}  // namespace

NoticeText UnreadableDriveNotice(const std::filesystem::path& root, const std::error_code& error) {
    std::string reason = error.message();
    // Trailing periods and line breaks are stripped so the notice ends with exactly one period:
    // "The device is not ready.\r\n" becomes "The device is not ready" before "." is added.
    while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n' || reason.back() == '\r'))
        reason.pop_back();
    return {"Drive " + DriveName(root) + " cannot be read: " + reason + ".", {}, NoticeKind::Warning};
}

std::string SelectedCount(std::size_t selected, std::size_t total) {
    return std::to_string(selected) + " of " + std::to_string(total) + " selected";
}

std::string FolderRowDescription(std::size_t level, std::optional<std::size_t> documents) {
    std::string levelText = "level " + std::to_string(level);
    if (!documents) return levelText;
    // One document takes the singular: "level 2, open, 1 document".
    return levelText + ", open, " + std::to_string(*documents) +
           (*documents == 1 ? " document" : " documents");
}

std::string WrapLabelAtStart(int width) { return "Word wrap at " + std::to_string(width) + " characters."; }

std::string WrapLabel(int width) { return "Wordwrap at " + std::to_string(width) + " characters."; }

std::vector<std::string> WrapLabelsToFit() {
    return {WrapLabelAtStart(kDefaultWidth), WrapLabel(kMaximumWidth)};
}

std::optional<std::string> RequestedText(int argc, char** argv) {
    // Starts at 1 to skip the program's name; the first --help or --version decides, and other
    // arguments are ignored.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") return kUsage;
        if (argument == "--version") return "tarvel-converter " + std::string(kVersion) + "\n";
    }
    return std::nullopt;
}

std::string AuthorCaption() { return "by : " + std::string(kAuthorName) + "   "; }

NoticeText CompletionNotice(const SelectedDocuments& documents, const RunOutcome& outcome) {
    // Plain only for a run neither stopped nor failing; a stopped run without failures is
    // Information, any failure makes a Warning.
    if (!outcome.stopped && outcome.failures.empty()) return {"Done!", {}, NoticeKind::Plain};
    std::string details;
    for (const ConversionFailure& failure : outcome.failures) {
        if (!details.empty()) details += '\n';
        details += ShownNameOf(documents, failure.name) + ": " + OnOneLine(failure.reason);
    }
    return {Summary(outcome), details,
            outcome.failures.empty() ? NoticeKind::Information : NoticeKind::Warning};
}

NoticeText NotOpenedNotice(const std::vector<NotOpened>& notOpened, std::size_t given) {
    std::string details;
    for (const NotOpened& path : notOpened) {
        if (!details.empty()) details += '\n';
        details += ListedName(path.path) + ": " + OnOneLine(path.reason);
    }
    // The single-file wording needs exactly one path given and that one failed; otherwise 2
    // failures of 5 read "2 of the 5 files given were not opened:".
    const std::string summary = notOpened.size() == 1 && given == 1
                                    ? "The file given was not opened:"
                                    : std::to_string(notOpened.size()) + " of the " + std::to_string(given) +
                                          " files given were not opened:";
    return {summary, details, NoticeKind::Warning};
}

std::string ProgressCount(std::size_t done, std::size_t total) {
    // Done counts documents finished before this one, so done 0 of 3 reads "Converting document 1
    // of 3:".
    return "Converting document " + std::to_string(done + 1) + " of " + std::to_string(total) + ":";
}

}  // namespace tarvel
