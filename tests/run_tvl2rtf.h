// Runs the tvl2rtf command in the test's own process, over string streams.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"

namespace tarvel::testing {

struct CommandOutcome {
    int status;
    std::string out, err;
};

// Runs tvl2rtf with args and input on its standard input; returns its exit status, standard
// output and standard error.
inline CommandOutcome RunTvl2rtf(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = RunCommand(args, in, out, err);
    return {status, out.str(), err.str()};
}

}  // namespace tarvel::testing
