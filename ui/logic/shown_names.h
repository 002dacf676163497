// File names between the file system and the lists: exact on disk, readable on screen. Text
// here is UTF-8, which each view turns into its toolkit's strings.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// Returns text with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// Returns a name or path as the lists show it; bytes that are not valid UTF-8 show as U+FFFD.
std::string ShownName(const std::filesystem::path& path);

// Returns UTF-8 text as one line with nothing invisible in it: each control character shows as
// its picture (a line feed as U+240A, DEL as U+2421), and the other code points that break or
// hide a line (U+0080 to U+009F, U+2028, U+2029) as U+FFFD.
std::string OnOneLine(std::string_view text);

// Returns a name or path as a list shows it, on one row: ShownName on one line.
std::string ListedName(const std::filesystem::path& path);

// Returns text as it fits where fits says: whole, or with its middle left out for "…" (U+2026),
// keeping as much of its start and its end as fits, whole code points alone.
std::string ElideMiddle(std::string_view text, const std::function<bool(std::string_view)>& fits);

// Returns names in the order a list shows them: by shown name, letter case aside (Latin, Greek
// and Cyrillic letters), then by the names' own order, so that no two names tie.
std::vector<std::filesystem::path> InListOrder(std::vector<std::filesystem::path> names);

// Returns the rows of names in the order InListOrder puts them, rows of equal names in their own
// order.
std::vector<std::size_t> ListOrder(const std::vector<std::filesystem::path>& names);

}  // namespace tarvel
