// Tests the table both windows make their controls from: where they lie at a screen's DPI, their
// captions, fonts, colours and names for screen readers, and how captions are fitted.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ui/logic/layout.h"
#include "version.h"

namespace tarvel {
namespace {

// A twip is 1/1440 inch, so pixels are twips × dpi / 1440, rounded to the nearest whole pixel with
// a half going up. The client area's height is 4485 twips: at 144 DPI that is 448.5, giving 449.
// The file list's width of 2655 twips at 120 DPI is 221.25, giving 221.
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

// Each row gives a control's expected caption, font, text colour and accessible name. An empty
// optional means the table sets no font or colour of its own for that control.
TEST(WindowLayout, EachControlsCaptionFontColourAndName) {
    const struct {
        Control control;
        std::string caption;
        std::optional<NamedFont> font;
        std::optional<Colour> colour;
        const char* accessibleName;
    } tests[] = {
        {Control::ConvertButton, "&Convert", {}, {}, nullptr},
        {Control::ExitButton, "&Exit", {}, {}, nullptr},
        {Control::FolderList, "", {}, {}, "Folders"},
        {Control::FileList, "", {}, {}, "Documents"},
        {Control::DriveList, "", {}, {}, "Drive"},
        {Control::WidthBar, "", {}, {}, nullptr},
        {Control::Title, "Tarvel Converter", NamedFont{"Arial", 18}, {}, nullptr},
        {Control::Version, kVersionCaption, {}, {}, nullptr},
        {Control::Author, "by : Tarvel   ", NamedFont{"Verdana", 6.75}, Colour{0, 0, 128}, nullptr},
        {Control::WebAddress, "www.example.org", NamedFont{"Verdana", 6.75, true}, Colour{0, 0, 255},
         nullptr},
        {Control::WidthLabel, "Word wrap at 110 characters.", {}, Colour{64, 64, 64}, nullptr},
        {Control::WidthFrame, "", {}, {}, nullptr},
    };
    for (const auto& test : tests) {
        const std::string name = ObjectNameOf(test.control);
        EXPECT_EQ(CaptionOf(test.control), test.caption) << name;
        const std::optional<NamedFont> font = FontOf(test.control);
        // ASSERT, not EXPECT, because the branch below reads test.font. If the control had a font
        // and the row had none, that read would reach an empty optional.
        ASSERT_EQ(font.has_value(), test.font.has_value()) << name;
        if (font) {
            // The face is compared with STREQ, so a face with the same characters at another
            // address still matches.
            EXPECT_STREQ(font->face, test.font->face) << name;
            EXPECT_EQ(font->points, test.font->points) << name;
            EXPECT_EQ(font->underline, test.font->underline) << name;
        }
        const std::optional<Colour> colour = TextColourOf(test.control);
        ASSERT_EQ(colour.has_value(), test.colour.has_value()) << name;
        if (colour) {
            // The three channels are packed into tuples, so one comparison checks them all and
            // prints all three on failure.
            EXPECT_EQ(std::tuple(colour->red, colour->green, colour->blue),
                      std::tuple(test.colour->red, test.colour->green, test.colour->blue))
                << name;
        }
        // A null accessible name is read as "", so a control without one matches a row whose name
        // is nullptr.
        EXPECT_STREQ(AccessibleNameOf(test.control) ? AccessibleNameOf(test.control) : "",
                     test.accessibleName ? test.accessibleName : "")
            << name;
    }
}

// The keyboard order is the table's: the focusable controls first, Convert the first of them.
TEST(WindowLayout, KeyboardOrder) {
    std::vector<std::string> order;
    // Each index is cast to a Control, so the first kFocusableCount enumerators must be the
    // focusable controls in keyboard order. With six names expected, the test also holds
    // kFocusableCount at six.
    for (int i = 0; i < kFocusableCount; ++i) order.emplace_back(ObjectNameOf(static_cast<Control>(i)));
    EXPECT_EQ(order,
              (std::vector<std::string>{"Command1", "Dir1", "File1", "Drive1", "cmdExit", "wordwrapat"}));
}

// Each row's callback says a size fits only up to widest. Fitting starts at 9 and steps down by
// half a point: with widest 8, both 9 and 8.5 fail and 8 is returned.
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
    // With widest 2, sizes keep failing all the way down, so the result stops at kSmallestPoints
    // even though that size does not fit either.
    for (const auto& test : tests) {
        EXPECT_EQ(FittingPoints(9, [&](double points) { return points <= test.widest; }), test.fitted)
            << test.name;
    }
}

}  // namespace
}  // namespace tarvel
