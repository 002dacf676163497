// Milestones of the window told on standard error, for its benchmark (bench/window-bench): with
// the environment variable TARVEL_CONVERTER_TRACE set, each is a line "tarvel-converter: WHAT".
#pragma once

namespace tarvel {

// Tells what has just happened ("list shown", "notice shown"), if asked to.
void Trace(const char* what);

}  // namespace tarvel
