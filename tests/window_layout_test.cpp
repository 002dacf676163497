// Tests where the window lays out its controls at a screen's DPI, and how captions are fitted.
#include <gtest/gtest.h>

#include "ui/logic/layout.h"

namespace tarvel {
namespace {

TEST(WindowLayout, TwipsBecomePixelsAtTheScreensDpi) {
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
        {"Convert at 96", PlacementOf(Control::ConvertButton), 96, {200, 264, 81, 25}},
        {"file list at 120", PlacementOf(Control::FileList), 120, {240, 110, 221, 203}},  // 221.25, 202.5
        // Inside the frame: the frame's place is added.
        {"width label at 96", PlacementOf(Control::WidthLabel), 96, {24, 240, 153, 17}},
        {"width label in the frame at 96", PlacementInParent(Control::WidthLabel), 96, {16, 16, 153, 17}},
        {"width bar at 192", PlacementOf(Control::WidthBar), 192, {48, 512, 274, 34}},
        {"the band at 96", kBand, 96, {0, 0, 385, 73}},
    };
    for (const auto& test : tests) EXPECT_EQ(PixelsOf(test.twips, test.dpi), test.pixels) << test.name;
}

TEST(WindowLayout, CaptionsAreFittedByHalfPointsDownToTheSmallest) {
    const struct {
        const char* name;
        double widest;  // the largest size that fits
        double fitted;
    } tests[] = {
        {"fits as it is", 9, 9},
        {"a point smaller", 8, 8},
        {"half a point smaller", 8.5, 8.5},
        {"never below the smallest", 2, kSmallestPoints},
    };
    for (const auto& test : tests) {
        EXPECT_EQ(FittingPoints(9, [&](double points) { return points <= test.widest; }), test.fitted)
            << test.name;
    }
}

}  // namespace
}  // namespace tarvel
