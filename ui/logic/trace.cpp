/*
 * Writes a milestone to standard error when TARVEL_CONVERTER_TRACE is set; the variable is read
 * once.
 */
#include "trace.h"

#include <cstdio>
#include <cstdlib>

namespace tarvel {

void Trace(const char* what) {
    static const bool wanted = std::getenv("TARVEL_CONVERTER_TRACE") != nullptr;
    if (!wanted) return;
    std::fprintf(stderr, "tarvel-converter: %s\n", what);
    std::fflush(stderr);
}

}  // namespace tarvel
