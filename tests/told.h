// A conversion's result in the words every front tells it.
#pragma once

#include <string>

#include "tarvel/run.h"

namespace tarvel::testing {

// Returns the message of result's failure, or "" when the document was converted.
inline std::string Told(const ConversionResult& result) {
    return result.failure ? MessageOf(*result.failure) : std::string();
}

}  // namespace tarvel::testing
