// The tvl2rtf command: options, conversion, messages and exit status.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tarvel {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFileFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs tvl2rtf with args (without the program name); "-" reads a document from in and
// writes its RTF to out. Messages go to err. Returns the exit status.
int RunCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace tarvel
