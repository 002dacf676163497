// Where the window's controls lie: their placements in twips (1/1440 inch), as pixels at a
// monitor's DPI. Plain values, so that they can be checked without a window.
#pragma once

#include <array>

namespace tarvel {

struct Twips {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The controls, in keyboard order first; then those that take no focus, the frame last so
// that it lies behind the two controls inside it.
enum class Control {
    Command1,
    Dir1,
    File1,
    Drive1,
    cmdExit,
    wordwrapat,
    Label1,
    Label4,
    lblAuthor,
    lblWebAddress,
    lblwordwrap,
    Frame1
};
inline constexpr int kControlCount = static_cast<int>(Control::Frame1) + 1;

inline constexpr Twips kClientArea{0, 0, 5640, 4485};
inline constexpr Twips kShape1{0, 0, 5775, 1095};  // the white band, wider than the window
inline constexpr Twips kImage1{120, 240, 480, 480};

// Returns a control's placement in the client area: the frame's place added for the two
// controls inside it.
Twips PlacementOf(Control control);

// Returns a length in twips in pixels at dpi dots per inch, rounded to the nearest.
int Pixels(int twips, int dpi);

// Returns a placement in pixels at dpi.
PixelRect PixelsOf(const Twips& twips, int dpi);

}  // namespace tarvel
