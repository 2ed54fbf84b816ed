/*
 * Runs the choice widgets through scripted frames and checks their size, the shapes they draw and
 * the variable they edit. The frame tests wrap a widget in a lambda and hand it to the fixture, so
 * the same call is repeated while the captured variable carries the state from one frame to the
 * next. The painter holds the latest frame alone, so shapes are read before another frame is
 * drawn. Animated marks take two frames: the first sets how much time passes, the second draws
 * after it.
 */
#include "app/ui/style.hpp"
#include "app/widgets/choices.hpp"
#include "app/widgets/colour_rules.hpp"
#include "widgets_fixture.hpp"

#include <cstdint>
#include <string>

namespace orv::app {
namespace {

using testing_widgets::dark_palette;
using testing_widgets::light_palette;
using testing_widgets::WidgetFrames;
using Kind = RecordingPainter::Kind;

enum class PickedStyle : std::uint8_t { Solid, Dashed, Dotted };

struct ChoiceFrames : WidgetFrames {};

TEST_F(ChoiceFrames, ChipWidthFollowsTheMenuOrTheLabel) {
    const ThemePalette& p = dark_palette();
    struct Case {
        float area_width;
        std::string label;
        float width;
        std::string shown;
    };
    // At 7 a character plus 42 this label needs 532, far more than the 294 a menu 300 wide would
    // give.
    const std::string long_label(70, 'x');
    const Case cases[] = {
        {400, "Solid", 394, "Solid"},                      // fills the menu less 6
        {40, "Hi", 60, "Hi"},                              // never under 60
        {300, long_label, 70 * 7 + 42, long_label},        // grows past the menu
        {400, "First\nSecond", 394, "First\xE2\x80\xA6"},  // only the first row
    };
    for (const auto& c : cases) {
        // The surface is built over this area inside frame, so the width has to be set before the
        // call. A menu 40 wide leaves 34, which the chip raises to 60.
        area = {{20, 20}, {20 + c.area_width, 580}};
        const Response r = frame([&](WidgetUi& u) { return choice_chip(u, p, false, c.label); });
        EXPECT_FLOAT_EQ(r.rect.width(), c.width) << c.label;
        EXPECT_FLOAT_EQ(r.rect.height(), 30.0f);
        // The whole list of drawn texts is compared, so a second text beside the label fails the
        // case too.
        EXPECT_EQ(texts(), std::vector<std::string>{c.shown});
    }
}

TEST_F(ChoiceFrames, ChoiceValueAssignsOnlyWhenDifferent) {
    const ThemePalette& p = dark_palette();
    PickedStyle style = PickedStyle::Solid;
    auto dashed = [&](WidgetUi& u) { return choice_value(u, p, style, PickedStyle::Dashed, "Dashed"); };
    ChangeResponse r = click_at({60, 35}, dashed);
    EXPECT_TRUE(r.clicked);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(style, PickedStyle::Dashed);
    // The style already equals the offered value here, so the click is still reported but nothing
    // is assigned.
    r = click_at({60, 35}, dashed);
    EXPECT_TRUE(r.clicked);
    EXPECT_FALSE(r.changed);
    // Selected: the accent check mark sits at the right end.
    frame(dashed);
    const auto* mark = text_shape(kCheckGlyph);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->colour, p[kAccent]);
    // With the area ending at 420 the mark's right edge is at 404.
    EXPECT_FLOAT_EQ(mark->rect.max.x, area.max.x - 6 - 10);
}

TEST_F(ChoiceFrames, TextOptionalAndDefaultInstances) {
    const ThemePalette& p = dark_palette();
    std::string font = "Inter";
    auto same = [&](WidgetUi& u) { return choice_value(u, p, font, std::string("Inter"), "Inter"); };
    EXPECT_FALSE(click_at({60, 35}, same).changed);
    auto other = [&](WidgetUi& u) { return choice_value(u, p, font, std::string("Mono"), "Mono"); };
    EXPECT_TRUE(click_at({60, 35}, other).changed);
    EXPECT_EQ(font, "Mono");

    // An empty optional equals no value, so the row starts without a mark and the click fills the
    // optional.
    std::optional<PickedStyle> maybe;
    auto dotted = [&](WidgetUi& u) { return choice_value(u, p, maybe, PickedStyle::Dotted, "Dotted"); };
    frame(dotted);
    EXPECT_EQ(text_shape(kCheckGlyph), nullptr);  // empty is not selected
    EXPECT_TRUE(click_at({60, 35}, dotted).changed);
    EXPECT_EQ(maybe, PickedStyle::Dotted);
}

TEST_F(ChoiceFrames, RadioDotGrowsAfterTheClick) {
    const ThemePalette& p = dark_palette();
    std::uint8_t env = 0;
    auto live = [&](WidgetUi& u) { return choice_option(u, p, env, std::uint8_t(1), "Live"); };
    frame(live);
    EXPECT_EQ(painter.of_kind(Kind::CircleFilled).size(), 1u);  // the ring's fill, no dot
    const ChangeResponse r = click_at({28, 30}, live);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(env, 1);
    // The 0.2 seconds apply to the following frame, so the dot is measured after that one, once
    // its growth has finished.
    frame(live, 0.2);
    frame(live);
    const auto circles = painter.of_kind(Kind::CircleFilled);
    ASSERT_EQ(circles.size(), 2u);
    // The recorded rectangle spans the circle, so a dot of radius 4.2 is 8.4 wide.
    EXPECT_FLOAT_EQ(circles[1]->rect.width(), 2 * 4.2f);
    EXPECT_EQ(circles[1]->colour, p[kAccent]);
    // Four letters of 7 plus 25 for the ring and its gap make 53.
    EXPECT_FLOAT_EQ(r.rect.width(), 4 * 7 + 25);
}

TEST_F(ChoiceFrames, CheckBoxTogglesOncePerClickAndFadesItsMark) {
    const ThemePalette& p = dark_palette();
    bool flag = false;
    auto box = [&](WidgetUi& u) { return check_box(u, p, flag, ""); };
    const ChangeResponse first = frame(box);
    // With an empty label the widget is no wider than its box.
    EXPECT_FLOAT_EQ(first.rect.width(), 17.0f);
    EXPECT_TRUE(painter.of_kind(Kind::Polyline).empty());
    const ChangeResponse r = click_at({28, 32}, box);
    EXPECT_TRUE(r.changed);
    EXPECT_TRUE(flag);
    frame(box, 0.2);
    frame(box);
    const auto marks = painter.of_kind(Kind::Polyline);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]->colour, text_on_accent(p[kAccent]));
    EXPECT_EQ(painter.of_kind(Kind::RectFilled)[0]->colour, p[kAccent]);
    // The flag is still set from the first click, so this one has to clear it.
    click_at({28, 32}, box);
    EXPECT_FALSE(flag);
}

TEST(CheckBoxPaint, MarkColourFollowsTheAccent) {
    for (const ThemePalette* p : {&dark_palette(), &light_palette()}) {
        RecordingPainter painter;
        // The paint function is called directly with a finished mark, so no frames or fade times
        // are involved.
        paint_check_box(painter, *p, {{0, 0}, {17, 24}}, "", 1.0f, 0.0f);
        EXPECT_EQ(painter.of_kind(Kind::Polyline)[0]->colour, p->dark ? rgb(0x04150D) : rgb(0xFFFFFF));
        EXPECT_EQ(painter.of_kind(Kind::RectStroke)[0]->colour, (*p)[kAccent]);
    }
}

}  // namespace
}  // namespace orv::app
