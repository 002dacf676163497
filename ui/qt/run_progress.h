// A conversion run as the Qt window shows it: the window keeps painting, with a progress
// dialog and Cancel once the run takes longer than a moment.
#pragma once

#include <filesystem>

#include "ui/logic/background_run.h"

class QWidget;

namespace tarvel {

// Runs convert over the documents while the window (parent) takes no input and shows a wait
// cursor; after kProgressDelay a modal progress dialog names the document being converted
// and can stop the run after it. An exception from convert reaches the caller once the run
// has ended.
RunOutcome RunWithProgress(QWidget* parent, const ConvertFiles& convert, const std::filesystem::path& folder,
                           const ListedDocuments& documents, int width);

}  // namespace tarvel
