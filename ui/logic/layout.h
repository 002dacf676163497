// The window's controls as both windows make them: where they lie (placements in twips, 1/1440
// inch, and as pixels at a screen's DPI), their captions, fonts, colours, names for screen
// readers and keyboard order, and the font sizes that let captions fit their labels. Plain values,
// the same for both windows, so that they can be checked without a window.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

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
    ConvertButton,
    FolderList,
    FileList,
    DriveList,
    ExitButton,
    WidthBar,
    Title,
    Version,
    Author,
    WebAddress,
    WidthLabel,
    WidthFrame
};
inline constexpr int kControlCount = static_cast<int>(Control::WidthFrame) + 1;
// The controls that take the focus: the first of them in Control's order, which is the keyboard
// order; the window opens with the focus on the first.
inline constexpr int kFocusableCount = static_cast<int>(Control::WidthBar) + 1;

// The window's title.
inline constexpr char kWindowTitle[] = "Tarvel Converter";

// How often the drive list looks for drives added or taken away.
inline constexpr std::chrono::milliseconds kDrivePoll{1000};

// A font a control names; the others take the system's dialog font.
struct NamedFont {
    const char* face;
    double points;
    bool underline = false;
};

struct Colour {
    int red = 0;
    int green = 0;
    int blue = 0;
};

inline constexpr Twips kClientArea{0, 0, 5640, 4485};
inline constexpr Twips kBand{0, 0, 5775, 1095};  // the white band, wider than the window
inline constexpr Twips kLogo{120, 240, 480, 480};

// Returns the name a control is known by to tools and tests (its object name): the form's own.
const char* ObjectNameOf(Control control);

// Returns a control's caption as the window opens (UTF-8, a button's mnemonic marked by "&"); empty
// for those with none.
std::string CaptionOf(Control control);

// Returns the font a control names, if it names one.
std::optional<NamedFont> FontOf(Control control);

// Returns a control's text colour, where it is not the system's.
std::optional<Colour> TextColourOf(Control control);

// Returns the name screen readers are told of a list, which shows no label of its own; null for
// the other controls.
const char* AccessibleNameOf(Control control);

// Returns whether a control is a label on the white band at the top, whose white shows through.
bool IsOnBand(Control control);

// Returns whether a control lies inside the frame of the width.
bool IsInFrame(Control control);

// Returns a control's placement in its parent: the frame for those inside it, else the window.
Twips PlacementInParent(Control control);

// Returns a control's placement in the window's client area: the frame's place added for the two
// controls inside it.
Twips PlacementOf(Control control);

// Returns a length in twips in pixels at dpi dots per inch, rounded to the nearest.
int Pixels(int twips, int dpi);

// Returns a placement in pixels at dpi.
PixelRect PixelsOf(const Twips& twips, int dpi);

// The smallest size a caption is made to fit in, in points.
inline constexpr double kSmallestPoints = 6;

// Returns the largest size, from points down by half points to kSmallestPoints, at which fits
// says the captions fit their label: the system's font may be wider than the one the window was
// laid out for.
double FittingPoints(double points, const std::function<bool(double points)>& fits);

}  // namespace tarvel
