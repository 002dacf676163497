/*
 * Answers each query about a control from one table indexed by Control's value; only the author
 * and width label captions are built at call time. Placements inside the frame are moved into
 * window coordinates, and twips are turned into pixels with rounding.
 */
#include "layout.h"

#include <array>

#include "conversion/paragraph.h"
#include "window_text.h"

namespace tarvel {
namespace {

// A control as the window makes it.
struct Made {
    const char* objectName;
    Twips twips;  // in the parent
    bool inFrame = false;
    const char* caption = nullptr;  // null: none, or one made at run time
    std::optional<NamedFont> font = std::nullopt;
    std::optional<Colour> colour = std::nullopt;
    const char* accessibleName = nullptr;
};

constexpr NamedFont kVerdana{"Verdana", 6.75};

// Rows follow Control's order exactly: MadeOf indexes by the enum's value, so reordering either
// one breaks every lookup.
const std::array<Made, kControlCount> kControls{{
    {"Command1", {3000, 3960, 1215, 375}, false, "&Convert"},
    {"Dir1", {120, 1800, 2655, 1440}, false, nullptr, {}, {}, "Folders"},
    {"File1", {2880, 1320, 2655, 2430}, false, nullptr, {}, {}, "Documents"},
    {"Drive1", {120, 1320, 2655, 315}, false, nullptr, {}, {}, "Drive"},
    {"cmdExit", {4200, 3960, 1215, 375}, false, "&Exit"},
    {"wordwrapat", {240, 480, 2055, 255}, true},
    {"Label1", {720, 240, 3135, 495}, false, kWindowTitle, NamedFont{"Arial", 18}},
    {"Label4", {2640, 600, 855, 255}, false, kVersionCaption},
    {"lblAuthor", {4440, 360, 975, 255}, false, nullptr, kVerdana, Colour{0, 0, 128}},
    {"lblWebAddress",
     {4200, 720, 1215, 255},
     false,
     kMakerWebAddress,
     NamedFont{"Verdana", 6.75, true},
     Colour{0, 0, 255}},
    {"lblwordwrap", {240, 240, 2295, 255}, true, nullptr, {}, Colour{64, 64, 64}},
    {"Frame1", {120, 3360, 2655, 975}},
}};

const Made& MadeOf(Control control) { return kControls[static_cast<std::size_t>(control)]; }

}  // namespace

const char* ObjectNameOf(Control control) { return MadeOf(control).objectName; }

std::string CaptionOf(Control control) {
    if (control == Control::Author) return AuthorCaption();
    if (control == Control::WidthLabel) return WrapLabelAtStart(kDefaultWidth);
    const char* caption = MadeOf(control).caption;
    return caption ? caption : "";
}

std::optional<NamedFont> FontOf(Control control) { return MadeOf(control).font; }

std::optional<Colour> TextColourOf(Control control) { return MadeOf(control).colour; }

const char* AccessibleNameOf(Control control) { return MadeOf(control).accessibleName; }

// Title, Version, Author and WebAddress are the band labels; this range holds only while they stay
// adjacent in Control.
bool IsOnBand(Control control) { return control >= Control::Title && control <= Control::WebAddress; }

bool IsInFrame(Control control) { return MadeOf(control).inFrame; }

Twips PlacementInParent(Control control) { return MadeOf(control).twips; }

Twips PlacementOf(Control control) {
    Twips twips = PlacementInParent(control);
    // Only the width bar and its label lie in the frame; they gain the frame's origin, so
    // WidthBar's 240,480 becomes 360,3840.
    if (IsInFrame(control)) {
        const Twips frame = PlacementInParent(Control::WidthFrame);
        twips.x += frame.x;
        twips.y += frame.y;
    }
    return twips;
}

// Adding 720, half of 1440, rounds to nearest: 375 twips at 144 dpi is 37.5 pixels, and (54000 +
// 720) / 1440 gives 38.
int Pixels(int twips, int dpi) { return (twips * dpi + 720) / 1440; }

PixelRect PixelsOf(const Twips& twips, int dpi) {
    return {Pixels(twips.x, dpi), Pixels(twips.y, dpi), Pixels(twips.width, dpi), Pixels(twips.height, dpi)};
}

// Steps down half a point while fits says no: from 8 it tries 8, 7.5, 7 and 6.5, then returns 6
// without asking fits.
double FittingPoints(double points, const std::function<bool(double)>& fits) {
    while (points > kSmallestPoints && !fits(points)) points -= 0.5;
    return points;
}

}  // namespace tarvel
