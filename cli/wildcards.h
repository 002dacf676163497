// Wildcards in tvl2rtf's arguments on Windows, where no shell expands them: cmd and PowerShell
// hand a program `*.tvl` as typed, and Windows' own command-line tools expand it themselves.
#pragma once

#include <string>
#include <vector>

namespace tarvel {

// Returns args with each argument whose last name holds a * or a ? replaced by the names in its
// folder that match it (as FindFirstFile matches), each written with the folder as given, in
// alphabetical order without regard to case; "." and ".." are left out. An argument that
// matches nothing stays as it is, so that its failure names it.
std::vector<std::wstring> ExpandWildcards(const std::vector<std::wstring>& args);

}  // namespace tarvel
