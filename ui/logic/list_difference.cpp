#include "list_difference.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace tarvel {
namespace {

using NameView = std::basic_string_view<std::filesystem::path::value_type>;

std::unordered_set<NameView> NamesOf(const std::vector<std::filesystem::path>& names) {
    std::unordered_set<NameView> set(names.size());
    for (const std::filesystem::path& name : names) set.insert(name.native());
    return set;
}

// Adds row to the runs, joining it to the last run when it follows on from it.
void AddRow(std::vector<RowRun>& runs, std::size_t row) {
    if (!runs.empty() && runs.back().first + runs.back().count == row) {
        ++runs.back().count;
    } else {
        runs.push_back({row, 1});
    }
}

// Returns the runs of rows of names that are (or are not) among others, in ascending order.
std::vector<RowRun> RowsAmong(const std::vector<std::filesystem::path>& names,
                              const std::unordered_set<NameView>& others, bool among) {
    std::vector<RowRun> runs;
    for (std::size_t row = 0; row < names.size(); ++row) {
        if (others.contains(names[row].native()) == among) AddRow(runs, row);
    }
    return runs;
}

}  // namespace

ListDifference DifferenceBetween(const std::vector<std::filesystem::path>& before,
                                 const std::vector<std::filesystem::path>& after) {
    ListDifference difference{RowsAmong(before, NamesOf(after), false),
                              RowsAmong(after, NamesOf(before), false)};
    // Taken out from the bottom up, each run's rows are still where they were.
    std::ranges::reverse(difference.removed);
    return difference;
}

// A row that stays moves up by the rows taken out above it, then down by the rows put in above
// it, which come in ascending order.
std::optional<std::size_t> RowAfter(const ListDifference& difference, std::size_t row) {
    std::size_t kept = row;
    for (const RowRun& run : difference.removed) {
        if (row >= run.first && row < run.first + run.count) return std::nullopt;
        if (run.first < row) kept -= run.count;
    }
    for (const RowRun& run : difference.inserted) {
        if (run.first > kept) break;
        kept += run.count;
    }
    return kept;
}

std::vector<RowRun> RowsNamed(const std::vector<std::filesystem::path>& listed,
                              const std::vector<std::filesystem::path>& names) {
    return RowsAmong(listed, NamesOf(names), true);
}

}  // namespace tarvel
