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

// Returns the runs of rows of names that others lacks, in ascending order.
std::vector<RowRun> RowsMissingFrom(const std::vector<std::filesystem::path>& names,
                                    const std::unordered_set<NameView>& others) {
    std::vector<RowRun> runs;
    for (std::size_t row = 0; row < names.size(); ++row) {
        if (!others.contains(names[row].native())) AddRow(runs, row);
    }
    return runs;
}

}  // namespace

ListDifference DifferenceBetween(const std::vector<std::filesystem::path>& before,
                                 const std::vector<std::filesystem::path>& after) {
    ListDifference difference{RowsMissingFrom(before, NamesOf(after)),
                              RowsMissingFrom(after, NamesOf(before))};
    // Taken out from the bottom up, each run's rows are still where they were.
    std::ranges::reverse(difference.removed);
    return difference;
}

}  // namespace tarvel
