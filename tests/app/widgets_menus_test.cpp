/*
 * Checks menu rows, the search magnifier, signed percentages and the label helpers. Paint
 * functions get a fresh RecordingPainter and a fixed rectangle, so positions can be compared as
 * plain numbers. The MenuFrames tests run whole widgets through the fixture and look up the
 * painted shapes by text or kind. Several checks pick a shape by index, so they depend on the
 * order of painting as well as on colours.
 */
#include "app/widgets/colour_rules.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/menu_rows.hpp"
#include "widgets_fixture.hpp"

#include <cmath>
#include <limits>

namespace orv::app {
namespace {

using testing_widgets::dark_palette;
using testing_widgets::WidgetFrames;
using Kind = RecordingPainter::Kind;

constexpr std::string_view kIcon = "\xEE\x84\x8E";

TEST(MenuItemPaint, ColoursAndPlaces) {
    const ThemePalette& p = dark_palette();
    const Rgba custom = rgb(0x3366FF);
    struct Case {
        MenuItem item;
        Rgba icon, label;
        float label_x;
    };
    // The rows fix the order of precedence: disabled beats a custom colour, and a custom colour
    // beats the accent of a selected row. Without an icon the label moves left from 36 to 10.
    const Case cases[] = {
        {{kIcon, "Copy", "", false, true, {}}, p[kWeakText], p[kStrongText], 36},
        {{kIcon, "Copy", "", true, true, {}}, p[kAccent], p[kAccent], 36},
        {{kIcon, "Remove", "", true, true, custom}, custom, custom, 36},
        {{kIcon, "Copy", "", false, false, custom}, p[kFaintText], p[kFaintText], 36},
        {{"", "Copy", "", false, true, {}}, {}, p[kStrongText], 10},
    };
    for (const auto& c : cases) {
        RecordingPainter painter;
        paint_menu_item(painter, p, {{0, 0}, {200, 32}}, c.item, 0.0f);
        const auto text = painter.of_kind(Kind::Text);
        // The icon is painted before the label, and these items have no secondary text, so the
        // label is the last text shape.
        const auto* label = text.back();
        EXPECT_EQ(label->text, c.item.label);
        EXPECT_EQ(label->colour, c.label);
        EXPECT_FLOAT_EQ(label->rect.min.x, c.label_x);
        // Without an icon text[0] would be the label itself.
        if (!c.item.icon.empty()) {
            EXPECT_EQ(text[0]->colour, c.icon);
        }
    }
}

TEST(MenuItemPaint, SecondaryTextRightAligned) {
    RecordingPainter painter;
    paint_menu_item(painter, dark_palette(), {{0, 0}, {200, 32}}, {"", "Undo", "Ctrl+Z", false, true, {}}, 0.0f);
    const auto* s = painter.of_kind(Kind::Text).back();
    EXPECT_EQ(s->text, "Ctrl+Z");
    // The right edge sits 10 inside the 200 wide row, matching the inset of a label without an
    // icon.
    EXPECT_FLOAT_EQ(s->rect.max.x, 190.0f);
    EXPECT_EQ(s->colour, dark_palette()[kFaintText]);
}

struct MenuFrames : WidgetFrames {};

TEST_F(MenuFrames, DisabledRowShowsNoWashAndIgnoresClicks) {
    const ThemePalette& p = dark_palette();
    auto row = [&](WidgetUi& u) { return menu_item(u, p, {kIcon, "Paste", "", false, false, {}}); };
    const Response r = click_at({60, 36}, row);
    // A disabled row still reports hover; only the click, the wash and the hand cursor are held
    // back.
    EXPECT_TRUE(r.hovered);
    EXPECT_FALSE(r.clicked);
    frame(row, 0.3);
    frame(row);
    EXPECT_EQ(painter.of_kind(Kind::RectFilled)[0]->colour.a, 0);
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);
    auto enabled = [&](WidgetUi& u) { return menu_item(u, p, {kIcon, "Paste", "", false, true, {}}); };
    // The same point on an enabled row does click, which shows that the first click missed because
    // of the flag and not the position.
    EXPECT_TRUE(click_at({60, 36}, enabled).clicked);
    EXPECT_FLOAT_EQ(frame(enabled).rect.width(), 400.0f);
}

TEST(SearchField, HintAndMagnifier) {
    EXPECT_EQ(search_hint("Search"), " Search");
    const ThemePalette& p = dark_palette();
    for (bool focused : {true, false}) {
        RecordingPainter painter;
        paint_search_magnifier(painter, {{0, 0}, {200, 34}}, focused, p[kWeakText], p[kFaintText]);
        const auto* m = painter.of_kind(Kind::Text)[0];
        EXPECT_EQ(m->text, kMagnifierGlyph);
        EXPECT_EQ(m->colour, focused ? p[kWeakText] : p[kFaintText]);
        // Half the field's height of 34, so the glyph sits in the middle of a square at the left
        // end.
        EXPECT_FLOAT_EQ(m->rect.center().x, 17.0f);
    }
}

TEST(SignedValueText, SignColourAndChip) {
    const ThemePalette& p = dark_palette();
    struct Case {
        double value;
        std::string text;
        Rgba colour;
    };
    const Case cases[] = {
        {1.25, "+1.25%", p[kUp]},
        {-0.4, "-0.40%", p[kDown]},
        {0.0, "0.00%", p[kUp]},
        {-0.0, "0.00%", p[kUp]},
    };
    for (const auto& c : cases) {
        RecordingPainter painter;
        signed_value_text(painter, p, 10, 50, c.value);
        const auto* t = painter.of_kind(Kind::Text)[0];
        EXPECT_EQ(t->text, c.text);
        EXPECT_EQ(t->colour, c.colour);
        const auto* chip = painter.of_kind(Kind::RectFilled)[0];
        // The y argument is the middle of the chip: 50 gives 40 to 60. Its width follows the text,
        // plus 14 of padding in total.
        EXPECT_EQ(chip->rect.min, (Vec2{10, 40}));
        EXPECT_FLOAT_EQ(chip->rect.max.y, 60.0f);
        EXPECT_FLOAT_EQ(chip->rect.width(), t->rect.width() + 14);
    }
    // NaN and infinity paint nothing at all, not even an empty chip.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        RecordingPainter painter;
        signed_value_text(painter, p, 10, 50, bad);
        EXPECT_TRUE(painter.shapes().empty());
    }
}

TEST_F(MenuFrames, LabelsAndTheirSpacing) {
    const ThemePalette& p = dark_palette();
    // A field label is in the medium face and pulls the next widget 2 closer than the usual spacing.
    const Rect after_label = frame([&](WidgetUi& u) {
        field_label(u, p[kWeakText], "Name");
        return u.allocate({50, 20});
    });
    const auto* label = text_shape("Name");
    // The pointer is dereferenced below, so a missing label has to end the test here.
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->font.family, FontFamily::Medium);
    EXPECT_FLOAT_EQ(label->font.size, 12.5f);
    EXPECT_EQ(label->colour, p[kWeakText]);
    EXPECT_FLOAT_EQ(after_label.min.y - label->rect.max.y, 6.0f - 2.0f);

    frame([&](WidgetUi& u) {
        provider_heading(u, p, "Alpaca \xC2\xB7 US stocks");
        return 0;
    });
    // The heading is upper-cased, while the two-byte middle dot has to come through unchanged.
    EXPECT_NE(text_shape("ALPACA \xC2\xB7 US STOCKS"), nullptr);
    EXPECT_EQ(text_shape(kBetaBadge)->colour, p[kWarning]);
    // The badge outline uses the same warning colour as its text, faded by 0.5.
    EXPECT_EQ(painter.of_kind(Kind::RectStroke)[0]->colour, fade(p[kWarning], 0.5f));

    frame([&](WidgetUi& u) {
        section_label(u, p, "SCALE");
        empty_state(u, p, kIcon, "No alerts yet");
        separator_line(u, p[kBorder]);
        return 0;
    });
    EXPECT_EQ(text_shape("SCALE")->colour, p[kFaintText]);
    EXPECT_FLOAT_EQ(text_shape("SCALE")->rect.min.x, area.min.x + 10);
    EXPECT_EQ(text_shape("No alerts yet")->colour, p[kStrongText]);
    // The empty state is centred in the area, unlike the section label, which starts 10 from its
    // left edge.
    EXPECT_FLOAT_EQ(text_shape("No alerts yet")->rect.center().x, area.center().x);
    EXPECT_EQ(text_shape(kIcon)->colour, p[kFaintText]);
    // The separator runs across the whole width, edge to edge.
    const auto lines = painter.of_kind(Kind::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FLOAT_EQ(lines[0]->points[0].x, area.min.x);
    EXPECT_FLOAT_EQ(lines[0]->points[1].x, area.max.x);
    EXPECT_EQ(lines[0]->colour, p[kBorder]);
    EXPECT_FLOAT_EQ(lines[0]->width, 1.0f);
}

}  // namespace
}  // namespace orv::app
