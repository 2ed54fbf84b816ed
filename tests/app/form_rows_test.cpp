// Settings form rows: the label column, the colour pair with its optional
// switch, and the settings view's "Chart" page that is built from them.
#include "app/settings/form_rows.hpp"
#include "app/settings/settings_frame.hpp"
#include "app/settings/settings_pages.hpp"
#include "app/shell/panel_env.hpp"
#include "app/widgets/colour_picker.hpp"
#include "tests/app/app_test_util.hpp"
#include "widgets_fixture.hpp"

namespace orv::app {
namespace {

using testing_widgets::dark_palette;
using Kind = RecordingPainter::Kind;

struct FormRows : testing_widgets::WidgetFrames {
    // The first preset of the picker (white) in the pop-up under a swatch.
    static Vec2 white_in_popup_under(Rect swatch) { return {swatch.min.x + 6 + 10, swatch.max.y + 4 + 6 + 32 + 6 + 6 + 10}; }

    std::vector<const RecordingPainter::Shape*> previews(std::uint32_t colour) const {
        std::vector<const RecordingPainter::Shape*> out;
        for (const auto* s : painter.of_kind(Kind::RectFilled))
            if (s->colour == preview_fill(dark_palette(), colour) && s->rect.width() > 20) out.push_back(s);
        return out;
    }
};

TEST_F(FormRows, TheLabelColumnIsWeakTextCentredInItsHeightAndControlsFollow) {
    const ThemePalette& p = dark_palette();
    std::optional<Rect> control;
    float bottom = 0;
    frame([&](WidgetUi& u) {
        ui_fixed_row(u, p, 120.0f, "Timeout", [&](WidgetUi& row) { control = row.allocate({40, 20}); });
        ui_fixed_row(u, p, 120.0f, "Empty", {});
        bottom = u.cursor().y;
        return 0;
    });
    const auto* label = text_shape("Timeout");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->colour, p[kWeakText]);
    EXPECT_EQ(label->rect.min.x, area.min.x);
    EXPECT_NEAR(label->rect.center().y, area.min.y + 17.0f, 0.5f);
    ASSERT_TRUE(control);
    EXPECT_GE(control->min.x, area.min.x + 120.0f);
    EXPECT_NEAR(control->center().y, area.min.y + 17.0f, 0.01f);
    // A row whose controls add nothing still takes the label column's 34.
    EXPECT_NEAR(bottom, area.min.y + 34 + 6 + 34, 0.01f);
}

TEST_F(FormRows, EitherColourOfAPairChangesThroughItsSwatchWhateverTheSwitch) {
    const ThemePalette& p = dark_palette();
    struct Case {
        const char* name;
        std::optional<bool> enabled;  // none: a row without a switch
        bool second;                  // which swatch is used
    } cases[] = {
        {"no switch, second colour", std::nullopt, true},
        {"switch off, first colour", false, false},
        {"switch on, second colour", true, true},
    };
    for (const Case& c : cases) {
        ui.memory() = UiMemory{};
        std::uint32_t first = 0x089981FFu, second = 0xF2364580u;
        bool enabled = c.enabled.value_or(false);
        bool* toggle = c.enabled ? &enabled : nullptr;
        auto row = [&](WidgetUi& u) { return colour_pair_row(u, frames.fonts(), p, "Body", toggle, first, second); };
        EXPECT_FALSE(frame(row)) << c.name;
        ASSERT_EQ(previews(first).size(), 1u) << c.name;
        ASSERT_EQ(previews(second).size(), 1u) << c.name;
        const Rect sample = (c.second ? previews(second) : previews(first))[0]->rect;
        const Rect swatch{{sample.min.x - 2, sample.min.y - 2}, {sample.max.x + 2, sample.max.y + 2}};  // the inset sample
        EXPECT_GT(swatch.min.x, area.min.x + kColourPairLabelWidth) << c.name;
        EXPECT_EQ(painter.of_kind(Kind::Text).size(), 1u) << c.name << ": the label only, the switch has none";
        click_at(swatch.center(), row);
        EXPECT_TRUE(click_at(white_in_popup_under(swatch), row)) << c.name;
        EXPECT_EQ(c.second ? second : first, c.second ? 0xFFFFFF80u : 0xFFFFFFFFu) << c.name << ": alpha kept";
        EXPECT_EQ(c.second ? first : second, c.second ? 0x089981FFu : 0xF2364580u) << c.name;
        EXPECT_EQ(enabled, c.enabled.value_or(false)) << c.name;
        EXPECT_FALSE(frame(row)) << c.name << ": a frame that touches nothing";
    }
}

TEST_F(FormRows, TheBodyOnlyEverSetsTheChangedFlag) {
    const ThemePalette& p = dark_palette();
    std::uint32_t a = 1, b = 2;
    bool on = true;
    for (const bool before : {false, true}) {
        bool changed = before;
        frame([&](WidgetUi& u) {
            u.begin_row(34.0f);
            colour_pair_row_body(u, frames.fonts(), p, kColourPairLabelWidth, "Wick", &on, a, b, changed);
            u.end_row();
            return 0;
        });
        EXPECT_EQ(changed, before);
    }
    // Toggling the switch is a change.
    bool changed = false;
    auto row = [&](WidgetUi& u) {
        u.begin_row(34.0f);
        colour_pair_row_body(u, frames.fonts(), p, kColourPairLabelWidth, "Wick", &on, a, b, changed);
        u.end_row();
        return 0;
    };
    click_at({area.min.x + kColourPairLabelWidth + 6 + 8, area.min.y + 17}, row);
    EXPECT_FALSE(on);
    EXPECT_TRUE(changed);
}

TEST(SettingsChartPage, TabsPickThePageAndShortenOnANarrowPage) {
    testing_util::AppHarness h;
    App& app = *h.app;
    app.shell.settings_page = kChartSettingsPage;
    RecordingPainter painter;
    float width = 1000.0f;
    auto draw = [&] {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, app.theme.theme, 0.0};
            settings_view_frame(app, env, {{0, 0}, {width, 700}},
                                [&](std::uint8_t page, bool, WidgetUi& ui) { settings_pages(app, env, page, ui); });
        });
    };
    draw();
    for (std::string_view tab : {"Symbol", "Status line", "Scales and lines", "Canvas"})
        EXPECT_TRUE(testing_util::text_rect(painter, tab)) << tab;
    const auto canvas = testing_util::text_rect(painter, "Canvas");
    ASSERT_TRUE(canvas);
    testing_util::click_at(h.frames, canvas->center(), draw);
    EXPECT_EQ(app.settings.forms.chart_tab, 3);
    // A page narrower than 560 points takes the short labels.
    width = 760.0f;
    draw();
    EXPECT_TRUE(testing_util::text_rect(painter, "Status"));
    EXPECT_FALSE(testing_util::text_rect(painter, "Status line"));
}

}  // namespace
}  // namespace orv::app
