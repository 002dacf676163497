// The page's words and list rules, from the code that the windows use: the wrap width's range and
// label, the progress line, the notice's summary, names on one line, the list's order and which
// names are documents'. Text goes both ways as UTF-8; a text returned stays valid until the next
// call that returns one.
#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/paragraph.h"
#include "ui/logic/listing.h"
#include "ui/logic/shown_names.h"
#include "ui/logic/window_text.h"

namespace {

// Returns text kept where the page can read it until the next call.
const char* Kept(std::string text) {
    static std::string kept;
    kept = std::move(text);
    return kept.c_str();
}

// Returns the count texts at texts, each ended by a NUL.
std::vector<std::string_view> Split(const char* texts, std::size_t count) {
    std::vector<std::string_view> split;
    split.reserve(count);
    for (std::string_view text = texts; split.size() < count; text = text.data() + text.size() + 1)
        split.push_back(text);
    return split;
}

// Returns why a file given to the page is not opened: a folder, or a name that is not a
// document's; empty when it is opened.
const char* WhyNotOpened(std::string_view name, bool folder) {
    if (folder) return tarvel::kFolderNotDocument;
    return tarvel::IsDocumentName(name) ? "" : tarvel::kNotDocumentName;
}

}  // namespace

extern "C" {

// The wrap width's range and where the slider starts.
EMSCRIPTEN_KEEPALIVE int MinimumWidth() { return tarvel::kMinimumWidth; }
EMSCRIPTEN_KEEPALIVE int MaximumWidth() { return tarvel::kMaximumWidth; }
EMSCRIPTEN_KEEPALIVE int DefaultWidth() { return tarvel::kDefaultWidth; }

// Returns the wrap width's label as the page opens (atStart not 0), or once the width changed.
EMSCRIPTEN_KEEPALIVE const char* WrapLabel(int width, int atStart) {
    return Kept(atStart != 0 ? tarvel::WrapLabelAtStart(width) : tarvel::WrapLabel(width));
}

// Returns the progress line that counts the document converting: done of total before it.
EMSCRIPTEN_KEEPALIVE const char* ProgressCount(double done, double total) {
    return Kept(tarvel::ProgressCount(static_cast<std::size_t>(done), static_cast<std::size_t>(total)));
}

// Returns the summary of the notice after a run over selected documents, attempted of them before
// it ended, failed of those, stopped by the user when stopped is not 0.
EMSCRIPTEN_KEEPALIVE const char* NoticeSummary(double selected, double attempted, double failed,
                                               int stopped) {
    tarvel::RunOutcome outcome;
    outcome.failures.resize(static_cast<std::size_t>(failed));
    outcome.selected = static_cast<std::size_t>(selected);
    outcome.attempted = static_cast<std::size_t>(attempted);
    outcome.stopped = stopped != 0;
    return Kept(tarvel::CompletionNotice({}, outcome).summary);
}

// Returns the summary of the notice telling that notOpened of given files were not opened.
EMSCRIPTEN_KEEPALIVE const char* NotOpenedSummary(double notOpened, double given) {
    const std::vector<tarvel::NotOpened> left(static_cast<std::size_t>(notOpened));
    return Kept(tarvel::NotOpenedNotice(left, static_cast<std::size_t>(given)).summary);
}

// Returns UTF-8 text on one line, as the lists show names.
EMSCRIPTEN_KEEPALIVE const char* OnOneLine(const char* text) { return Kept(tarvel::OnOneLine(text)); }

// Returns the count names at names (each ended by a NUL) on one line, each after a line break:
// one call for a list of thousands.
EMSCRIPTEN_KEEPALIVE const char* OnOneLineEach(const char* names, std::size_t count) {
    std::string lines;
    for (const std::string_view name : Split(names, count))
        lines += "\n" + tarvel::OnOneLine(std::string(name));
    return Kept(std::move(lines));
}

// Returns why each of the count files named at names (each ended by a NUL) is not opened, a
// folder where folders holds not 0, each after a line break (nothing when it is opened).
EMSCRIPTEN_KEEPALIVE const char* WhyNotOpenedEach(const char* names, const std::uint8_t* folders,
                                                  std::size_t count) {
    std::string reasons;
    for (const std::string_view name : Split(names, count))
        reasons += std::string("\n") + WhyNotOpened(name, *folders++ != 0);
    return Kept(std::move(reasons));
}

// Puts in rows the order in which a list shows the count names at names, each ended by a NUL.
EMSCRIPTEN_KEEPALIVE void ListOrder(const char* names, std::uint32_t* rows, std::size_t count) {
    std::vector<std::filesystem::path> paths;
    paths.reserve(count);
    for (const std::string_view name : Split(names, count)) paths.emplace_back(name);
    const std::vector<std::size_t> order = tarvel::ListOrder(paths);
    for (std::size_t at = 0; at < count; ++at) rows[at] = static_cast<std::uint32_t>(order[at]);
}

}  // extern "C"
