// Tests where the native Windows window lays out its controls at a monitor's DPI.
#include <gtest/gtest.h>

#include "ui/windows/layout.h"

namespace tarvel {
namespace {

TEST(WindowsLayout, TwipsBecomePixelsAtTheMonitorsDpi) {
    const struct {
        const char* name;
        Twips twips;
        int dpi;
        PixelRect pixels;
    } tests[] = {
        // The client area: 376 × 299 at 96 DPI, half as much again at 144, twice at 192.
        {"client at 96", kClientArea, 96, {0, 0, 376, 299}},
        {"client at 144", kClientArea, 144, {0, 0, 564, 449}},  // 448.5 rounds up
        {"client at 192", kClientArea, 192, {0, 0, 752, 598}},
        {"Command1 at 96", PlacementOf(Control::Command1), 96, {200, 264, 81, 25}},
        {"File1 at 120", PlacementOf(Control::File1), 120, {240, 110, 221, 203}},  // 221.25, 202.5
        // Inside the frame: the frame's place is added.
        {"lblwordwrap at 96", PlacementOf(Control::lblwordwrap), 96, {24, 240, 153, 17}},
        {"wordwrapat at 192", PlacementOf(Control::wordwrapat), 192, {48, 512, 274, 34}},
        {"the band at 96", kShape1, 96, {0, 0, 385, 73}},
    };
    for (const auto& test : tests) EXPECT_EQ(PixelsOf(test.twips, test.dpi), test.pixels) << test.name;
}

}  // namespace
}  // namespace tarvel
