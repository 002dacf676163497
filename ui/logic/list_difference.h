// How a list in list order becomes another: the rows to take out and the rows to put in, in
// runs, so that a view moves from one to the other while the rows that stay keep their
// selection, the current row and the place a Shift-click extends from.
#pragma once

#include <cstddef>
#include <filesystem>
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

}  // namespace tarvel
