/*
 * Turns folders, drives and paths given to open into plain values for the window's lists.
 * ListFolder reads a folder once, keeps only files named as documents and puts folders and
 * documents in list order. The path helpers normalize paths and walk up to an existing folder or
 * root. OpenWithChoice uses them to choose the folder to show and to sort the given paths into
 * selected names and those not opened.
 */
#include "listing.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "conversion/file_name.h"
#include "folder_entries.h"
#include "shown_names.h"

namespace tarvel {
namespace fs = std::filesystem;

// The name's own bytes are enough: ASCII bytes show as they are, whatever comes before them.
bool IsDocumentName(const fs::path& name) {
    // Only the name's tail is lowered, since kExtension is already lower case: "Notes.TVL" gives
    // ".tvl", so true. A name under four bytes fails the size test first.
    const std::string bytes = NameOfPath(name);
    constexpr std::string_view kExtension = ".tvl";
    return bytes.size() >= kExtension.size() &&
           std::ranges::equal(
               std::string_view(bytes).substr(bytes.size() - kExtension.size()), kExtension,
               [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

FolderListing ListFolder(const fs::path& folder) {
    FolderEntries entries = ReadEntries(folder);
    // Documents are picked before they are sorted: a folder holds as many outputs as documents.
    std::erase_if(entries.files, [](const fs::path& name) { return !IsDocumentName(name); });
    return {InListOrder(std::move(entries.folders)), {InListOrder(std::move(entries.files)), entries.error}};
}

std::string UnreadableFolderText(const std::error_code& error) {
    return "cannot read this folder: " + error.message();
}

std::vector<fs::path> PathDownTo(fs::path folder) {
    // "/a/b" collects "/a/b", "/a" and "/", stopping at the root because it has no relative path,
    // then reverses to "/", "/a", "/a/b".
    std::vector<fs::path> path{folder};
    while (folder.has_relative_path()) path.push_back(folder = folder.parent_path());
    std::ranges::reverse(path);
    return path;
}

fs::path AbsoluteNormal(const fs::path& path) {
    std::error_code ignored;
    fs::path normal = fs::absolute(path, ignored).lexically_normal();
    // Normalizing "/a/b/.." gives "/a/", whose empty filename is cut here to "/a"; a root such as
    // "/" keeps its separator.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

fs::path NearestExistingFolder(fs::path folder) {
    // A failed check counts as no folder, and a root ends the walk either way: "/a/gone/deeper"
    // gives "/a" when only "/a" exists.
    std::error_code ignored;
    while (!fs::is_directory(folder, ignored) && folder.has_relative_path()) folder = folder.parent_path();
    return folder;
}

std::string DriveName(const fs::path& root) {
    if (!root.has_root_name()) return ListedName(root);
    std::string letter = root.root_name().string();
    // std::transform: the page's C++ library has no std::ranges::transform.
    std::transform(letter.begin(), letter.end(), letter.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return letter;
}

std::vector<fs::path> DriveListOrder(std::vector<Drive> drives) {
    // Not std::ranges::stable_partition: the clang of the fuzz build cannot compile its result type.
    std::stable_partition(drives.begin(), drives.end(), [](const Drive& drive) { return drive.system; });
    // The partition is stable: system drives move first, and the others keep their given order.
    std::vector<fs::path> roots;
    roots.reserve(drives.size());
    for (Drive& drive : drives) roots.push_back(std::move(drive.root));
    return roots;
}

std::optional<std::size_t> DriveOf(const fs::path& folder, const std::vector<fs::path>& roots) {
    std::error_code ignored;
    const fs::path real = fs::weakly_canonical(folder, ignored);
    std::optional<std::size_t> found;
    std::ptrdiff_t longest = -1;
    for (std::size_t drive = 0; drive < roots.size(); ++drive) {
        const fs::path& root = roots[drive];
        const bool holdsFolder =
            std::mismatch(root.begin(), root.end(), real.begin(), real.end()).first == root.end();
        const std::ptrdiff_t length = std::distance(root.begin(), root.end());
        // A root holds the folder when its elements start the folder's; the most elements wins,
        // and the earlier row wins a tie. With roots "/" and "/media/card", both hold
        // "/media/card/x" (one and three elements), so the second is found.
        if (holdsFolder && length > longest) {
            found = drive;
            longest = length;
        }
    }
    return found;
}

namespace {

// Returns why path, given to open with the folder, is not selected in it; nothing when it is.
std::optional<std::string> WhyNotSelected(const fs::path& path, const fs::path& folder) {
    std::error_code error;
    // A missing path gets the system's message before any other reason; the parent must equal
    // folder exactly.
    const fs::file_status status = fs::status(path, error);
    if (error) return error.message();
    if (fs::is_directory(status)) return kFolderNotDocument;
    if (!fs::is_regular_file(status)) return "not a regular file";
    if (!IsDocumentName(path.filename())) return kNotDocumentName;
    if (path.parent_path() != folder) return "not in the folder opened, " + ListedName(folder);
    return std::nullopt;
}

}  // namespace

std::optional<OpenWith> OpenWithChoice(const std::vector<fs::path>& paths) {
    if (paths.empty()) return std::nullopt;
    std::error_code ignored;
    const fs::path first = AbsoluteNormal(paths.front());
    const bool firstIsFolder = fs::is_directory(first, ignored);
    OpenWith choice{NearestExistingFolder(firstIsFolder ? first : first.parent_path()), {}, {}};
    // A folder given first only sets the folder; a file given first is checked like the rest.
    for (std::size_t i = firstIsFolder ? 1 : 0; i < paths.size(); ++i) {
        const fs::path document = AbsoluteNormal(paths[i]);
        if (const std::optional<std::string> reason = WhyNotSelected(document, choice.folder)) {
            choice.notOpened.push_back({paths[i], *reason});
        } else {
            choice.names.push_back(document.filename());
        }
    }
    return choice;
}

}  // namespace tarvel
