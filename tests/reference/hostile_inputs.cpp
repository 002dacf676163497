/*
 * Builds hostile paragraphs by plain appends, each starting with "y" and ending with "z";
 * RepeatChains grows linearly in copies and quadratically in levels.
 */
#include "hostile_inputs.h"

namespace tarvel::hostile {

std::string RepeatChains(std::size_t levels, std::size_t copies) {
    std::string content = "y";
    for (std::size_t copy = 0; copy < copies; ++copy) content += "<a>";
    // The count stops at 1 because level is unsigned: a test of level >= 0 would never end, and
    // levels 0 skips the blocks.
    for (std::size_t level = levels; level >= 1; --level) {
        for (std::size_t tag = 0; tag < level; ++tag) content += "<a";
        content.append(level, '>');
    }
    return content + "z";
}

std::string TagPyramid(std::size_t levels) {
    std::string content = "y";
    for (std::size_t level = levels; level >= 1; --level) {
        for (std::size_t tag = level; tag >= 1; --tag) content.append("<").append(std::to_string(tag));
        content.append(level, '>');
    }
    return content + "z";
}

std::string TagStormUnit(std::size_t i) {
    const std::string n = std::to_string(i);
    return "<t" + n + ">word <a" + n + "<b" + n + ">c" + n + "> ";
}

}  // namespace tarvel::hostile
