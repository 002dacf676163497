// The words the window shows that depend on what happened: the wrap width label and the
// notice after a run. UTF-8.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "listing.h"
#include "run_outcome.h"
#include "version.h"

namespace tarvel {

// The title of the window's notices.
inline constexpr char kNoticeTitle[] = "Tarvel to RTF Converter";

// Who made the program, as the window's top band names them.
inline constexpr char kAuthorName[] = "Tarvel";
inline constexpr char kAuthorEmail[] = "tarvel@example.org";
inline constexpr char kMakerWebAddress[] = "www.example.org";

// Returns what the first --help or --version among the window program's arguments asks it to show;
// nothing when neither is given.
std::optional<std::string> RequestedText(int argc, char** argv);

// Returns the author label of the window's top band.
std::string AuthorCaption();

// Returns the wrap width label as the window opens.
std::string WrapLabelAtStart(int width);

// Returns the wrap width label once the width has been changed.
std::string WrapLabel(int width);

// Returns the wrap width labels that the label's font must fit: the first and the widest.
std::vector<std::string> WrapLabelsToFit();

// How a notice looks: plain for a run that did all, informing for a stopped one, warning when
// documents failed.
enum class NoticeKind { Plain, Information, Warning };

// What the notice after a run says: a summary, and the failed documents one to a line.
struct NoticeText {
    std::string summary;
    std::string details;
    NoticeKind kind = NoticeKind::Plain;
    bool operator==(const NoticeText&) const = default;
};

// Returns the notice for a run over the documents.
NoticeText CompletionNotice(const SelectedDocuments& documents, const RunOutcome& outcome);

// Returns the notice telling that the drive at root cannot be read, and why: "Drive q: cannot be
// read: The device is not ready." (a Windows drive by its letter, others by their root).
NoticeText UnreadableDriveNotice(const std::filesystem::path& root, const std::error_code& error);

// Returns the notice telling which of given paths the window did not open, and why.
NoticeText NotOpenedNotice(const std::vector<NotOpened>& notOpened, std::size_t given);

// Returns the line of the progress of a run that counts: the document converted of total.
std::string ProgressCount(std::size_t done, std::size_t total);

// What the progress of a run shows while it converts one of total selected documents, done of
// them before it: the line that counts, the document's name as the list shows it, and the bar.
struct ProgressShown {
    std::string count;
    std::string name;
    std::size_t done = 0;
    std::size_t total = 0;
    bool operator==(const ProgressShown&) const = default;
};

// Returns what screen readers are told of the file list's selection: "3 of 40 selected".
std::string SelectedCount(std::size_t selected, std::size_t total);

// Returns what screen readers are told of a row of the folder list besides its name: its level
// (the root's is 1) and, for the folder open, how many documents it holds once listed.
std::string FolderRowDescription(std::size_t level, std::optional<std::size_t> documents = std::nullopt);

// What the file list says while its folder is read.
inline constexpr char kReadingText[] = "Reading\u2026";

// What the progress of a run says once the user has asked it to stop.
inline constexpr char kStoppingText[] = "Stopping after the document being converted...";

}  // namespace tarvel
