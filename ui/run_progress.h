// A conversion run as the window carries it out: on a worker thread, so the window keeps
// painting, with a progress dialog and Cancel once the run takes longer than a moment.
#pragma once

#include <QStringList>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "conversion/conversion_run.h"

class QWidget;

namespace tarvel {

// The conversion as ConvertSelectedFiles does it; a test may slow it down.
using ConvertFiles = std::function<std::vector<ConversionFailure>(const std::filesystem::path& folder,
                                                                  const std::vector<FileEntry>& entries,
                                                                  int width, const RunProgress& progress)>;

// What one run did.
struct RunOutcome {
    std::vector<ConversionFailure> failures;
    std::size_t selected = 0;   // selected entries the run held
    std::size_t attempted = 0;  // selected entries converted or failed before the run ended
    bool stopped = false;       // the user stopped the run before its end
};

// Runs convert over the entries while the window (parent) takes no input and shows a wait
// cursor; after a second a modal progress dialog names the document being converted
// (shownNames: the names the window shows, entry for entry) and can stop the run after it.
// An exception from convert reaches the caller once the worker has ended.
RunOutcome RunWithProgress(QWidget* parent, const ConvertFiles& convert, const std::filesystem::path& folder,
                           const std::vector<FileEntry>& entries, const QStringList& shownNames, int width);

}  // namespace tarvel
