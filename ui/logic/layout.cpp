#include "layout.h"

#include <array>

namespace tarvel {
namespace {

struct Placed {
    const char* objectName;
    Twips twips;  // in the parent
    bool inFrame = false;
};

constexpr std::array<Placed, kControlCount> kPlacements{{
    {"Command1", {3000, 3960, 1215, 375}},
    {"Dir1", {120, 1800, 2655, 1440}},
    {"File1", {2880, 1320, 2655, 2430}},
    {"Drive1", {120, 1320, 2655, 315}},
    {"cmdExit", {4200, 3960, 1215, 375}},
    {"wordwrapat", {240, 480, 2055, 255}, true},
    {"Label1", {720, 240, 3135, 495}},
    {"Label4", {2640, 600, 855, 255}},
    {"lblAuthor", {4440, 360, 975, 255}},
    {"lblWebAddress", {4200, 720, 1215, 255}},
    {"lblwordwrap", {240, 240, 2295, 255}, true},
    {"Frame1", {120, 3360, 2655, 975}},
}};

const Placed& PlacedOf(Control control) { return kPlacements[static_cast<std::size_t>(control)]; }

}  // namespace

const char* ObjectNameOf(Control control) { return PlacedOf(control).objectName; }

bool IsInFrame(Control control) { return PlacedOf(control).inFrame; }

Twips PlacementInParent(Control control) { return PlacedOf(control).twips; }

Twips PlacementOf(Control control) {
    Twips twips = PlacementInParent(control);
    if (IsInFrame(control)) {
        const Twips frame = PlacementInParent(Control::WidthFrame);
        twips.x += frame.x;
        twips.y += frame.y;
    }
    return twips;
}

int Pixels(int twips, int dpi) { return (twips * dpi + 720) / 1440; }

PixelRect PixelsOf(const Twips& twips, int dpi) {
    return {Pixels(twips.x, dpi), Pixels(twips.y, dpi), Pixels(twips.width, dpi), Pixels(twips.height, dpi)};
}

double FittingPoints(double points, const std::function<bool(double)>& fits) {
    while (points > kSmallestPoints && !fits(points)) points -= 0.5;
    return points;
}

}  // namespace tarvel
