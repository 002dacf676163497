/*
 * Turns the table of control placements in twips into client-area pixels at a DPI. Controls inside
 * the frame are stored relative to it and get the frame's origin added.
 */
#include "layout.h"

namespace tarvel {
namespace {

// The frame's own place, which is also the origin for the controls marked inFrame.
constexpr Twips kFrame1{120, 3360, 2655, 975};

struct Placed {
    Twips twips;
    bool inFrame = false;
};

// One entry per Control, in the enum's order, because PlacementOf indexes by the enum value.
constexpr std::array<Placed, kControlCount> kPlacements{{
    {{3000, 3960, 1215, 375}},      // Command1
    {{120, 1800, 2655, 1440}},      // Dir1
    {{2880, 1320, 2655, 2430}},     // File1
    {{120, 1320, 2655, 315}},       // Drive1
    {{4200, 3960, 1215, 375}},      // cmdExit
    {{240, 480, 2055, 255}, true},  // wordwrapat
    {{720, 240, 3135, 495}},        // Label1
    {{2640, 600, 855, 255}},        // Label4
    {{4440, 360, 975, 255}},        // lblAuthor
    {{4200, 720, 1215, 255}},       // lblWebAddress
    {{240, 240, 2295, 255}, true},  // lblwordwrap
    {kFrame1},                      // Frame1
}};

}  // namespace

Twips PlacementOf(Control control) {
    const Placed& placed = kPlacements[static_cast<int>(control)];
    Twips twips = placed.twips;
    // wordwrapat at (240, 480) within the frame lies at (360, 3840) in the window.
    if (placed.inFrame) {
        twips.x += kFrame1.x;
        twips.y += kFrame1.y;
    }
    return twips;
}

// Adding 720, half of 1440, rounds to the nearest pixel: 975 twips at 144 dpi is 97.5, giving 98.
int Pixels(int twips, int dpi) { return (twips * dpi + 720) / 1440; }

PixelRect PixelsOf(const Twips& twips, int dpi) {
    return {Pixels(twips.x, dpi), Pixels(twips.y, dpi), Pixels(twips.width, dpi), Pixels(twips.height, dpi)};
}

}  // namespace tarvel
