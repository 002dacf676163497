// How a list in list order becomes another: the rows to take out and the rows to put in, in
// runs, so that a view moves from one to the other while the rows that stay keep their
// selection, the current row and the place a Shift-click extends from.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace tarvel {

// Rows first to first + count - 1.
struct RowRun {
    std::size_t first = 0;
    std::size_t count = 0;
    bool operator==(const RowRun&) const = default;
};

struct ListDifference {
    std::vector<RowRun> removed;   // rows of the list before, the last run first: take them out in this order
    std::vector<RowRun> inserted;  // rows of the list after, the first run first: put them in in this order
    bool operator==(const ListDifference&) const = default;
};

// Returns how before becomes after. Both hold distinct names in the same order (as InListOrder
// gives), so the names they share keep their order; it takes time linear in their sizes.
ListDifference DifferenceBetween(const std::vector<std::filesystem::path>& before,
                                 const std::vector<std::filesystem::path>& after);

// Returns where row of the list before lies in the list after difference; nothing when it was
// taken out. A view moves its current row, its anchor and its top row by it.
std::optional<std::size_t> RowAfter(const ListDifference& difference, std::size_t row);

// Returns the runs of rows of listed whose names are among names, first to last: a selection a
// view can make a run at a time. It takes time linear in their sizes.
std::vector<RowRun> RowsNamed(const std::vector<std::filesystem::path>& listed,
                              const std::vector<std::filesystem::path>& names);

}  // namespace tarvel
