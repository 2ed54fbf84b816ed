// Settings form rows: the label column, the colour pair with its optional
// switch, and the settings view's "Chart" page that is built from them.
#include "app/widgets/form_rows.hpp"
#include "app/shell/chart_grid.hpp"
#include "app/shell/settings_frame.hpp"
#include "app/shell/settings_pages.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/widgets/colour_picker.hpp"
#include "app/window_actions.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/settings/settings_state.hpp"
#include "app/shell_state.hpp"
#include "app/theme.hpp"
#include "widgets_fixture.hpp"
#include "tests/support/store_write.hpp"

namespace orv::app {
namespace {

using testing_widgets::dark_palette;
using Kind = RecordingPainter::Kind;

// Fixture on the shared widget frames, so each test starts with an area to draw into and a painter
// that records the shapes for inspection.
struct FormRows : testing_widgets::WidgetFrames {
    // The first preset of the picker (white) in the pop-up under a swatch.
    static Vec2 white_in_popup_under(Rect swatch) {
        return {swatch.min.x + 6 + 10, swatch.max.y + 4 + 6 + 32 + 6 + 6 + 10};
    }

    // Filled rectangles of 20 points or narrower are left out even when their colour matches, so a
    // small shape in the same colour is not counted.
    std::vector<const RecordingPainter::Shape*> previews(std::uint32_t colour) const {
        std::vector<const RecordingPainter::Shape*> out;
        for (const auto* s : painter.of_kind(Kind::RectFilled))
            if (s->colour == preview_fill(dark_palette(), colour) && s->rect.width() > 20) out.push_back(s);
        return out;
    }
};

TEST_F(FormRows, TheLabelColumnIsWeakTextCentredInItsHeightAndControlsFollow) {
    const ThemePalette& p = dark_palette();
    // Optional, so the test can tell that the row really ran its controls callback.
    std::optional<Rect> control;
    float bottom = 0;
    frame([&](WidgetUi& u) {
        ui_fixed_row(u, p, 120.0f, "Timeout", [&](WidgetUi& row) { control = row.allocate({40, 20}); });
        // An empty callable stands for a row without controls, so the row must not need one to
        // run.
        ui_fixed_row(u, p, 120.0f, "Empty", {});
        // The cursor after both rows is 34 + 6 + 34 = 74 below the top: the gap of 6 lies between
        // rows and is not counted after the last.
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
    // A control 20 high in a row of 34 spans 7 to 27, so its centre is at 17, the same as the
    // label's.
    EXPECT_NEAR(control->center().y, area.min.y + 17.0f, 0.01f);
    // A row whose controls add nothing still takes the label column's 34.
    EXPECT_NEAR(bottom, area.min.y + 34 + 6 + 34, 0.01f);
}

TEST(SettingsChartPage, TabsPickThePageAndShortenOnANarrowPage) {
    testing_util::AppHarness h;
    App& app = *h.app;
    app.shell.settings_page = kChartSettingsPage;
    RecordingPainter painter;
    // Captured by reference below, so a new value takes effect at the next draw. It is the width
    // of the whole view, not of the page inside it.
    float width = 1000.0f;
    auto draw = [&] {
        // Without clearing, texts of earlier frames would still be found, and the check that a
        // long label is gone would fail.
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, app.theme.theme, 0.0};
            if (settings_view_frame({app.shell.settings_page, app.still.settings}, env, {{0, 0}, {width, 700}},
                                    [&](std::uint8_t page, bool, WidgetUi& ui) {
                                        settings_pages(store_write_for_tests(),
                                                       settings_pages_context(store_write_for_tests(), app), env, page,
                                                       ui);
                                    }))
                close_settings_page(app);
        });
    };
    draw();
    for (std::string_view tab : {"Symbol", "Status line", "Scales and lines", "Canvas"})
        EXPECT_TRUE(testing_util::text_rect(painter, tab)) << tab;
    const auto canvas = testing_util::text_rect(painter, "Canvas");
    ASSERT_TRUE(canvas);
    testing_util::click_at(h.frames, canvas->center(), draw);
    // Tabs count from 0 in the order listed above, so "Canvas" is 3.
    EXPECT_EQ(app.settings.forms.chart_tab, 3);
    // A page narrower than 560 points takes the short labels.
    width = 760.0f;
    draw();
    EXPECT_TRUE(testing_util::text_rect(painter, "Status"));
    EXPECT_FALSE(testing_util::text_rect(painter, "Status line"));
}

}  // namespace
}  // namespace orv::app
