// A chart with no bars yet, as a user meets it offline or while it loads,
// with the pointer moved over it through the toolkit's input queue: its
// panes keep the range [0, 1] with the labels of that range on the price
// axis, the middle of the price pane says why there are no bars, and the
// crosshair reads out a price but no time.
#include "app/chart/ui/pane_frame.hpp"

#include "pane_input_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace orv::app {
namespace {

using Kind = RecordingPainter::Kind;

struct EmptyChart : testing::PaneInputFixture {
    bool painted(std::string_view text) const {
        return std::ranges::any_of(painter.of_kind(Kind::Text), [&](const auto* s) { return s->text == text; });
    }
    // Whether `text` is painted centred on `at`.
    bool painted_at(std::string_view text, Vec2 at) const {
        return std::ranges::any_of(painter.of_kind(Kind::Text), [&](const auto* s) {
            return s->text == text && std::fabs(s->rect.center().x - at.x) < 1.0f &&
                   std::fabs(s->rect.center().y - at.y) < 8.0f;
        });
    }
};

TEST_F(EmptyChart, TellsWhyItHasNoBarsOverTheScaleOfZeroToOne) {
    struct Case {
        const char* what;
        ChartStatus status;
        const char* shown;
    };
    const Case cases[] = {
        {"offline",
         {ChartStatus::Kind::Error, "Couldn't connect. Check your internet connection."},
         "Couldn't connect. Check your internet connection."},
        {"loading", {ChartStatus::Kind::Loading, ""}, "Loading\u2026"},
    };
    for (const Case& c : cases) {
        chart = testing::chart_with({}, core::TimeUnit::Hour);
        chart.status = c.status;
        move(300, 250);
        move(300, 250);
        const PaneFrame f = layout_chart_pane(chart, painter, Rect{{0, 0}, {800, 600}}, 1.0f);
        // In the middle of the price pane, 48 points under its centre.
        const Rect main = f.main().rect;
        EXPECT_TRUE(painted_at(c.shown, {main.center().x, main.center().y + 48.0f})) << c.what;
        for (const char* tick : {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}) EXPECT_TRUE(painted(tick)) << c.what;
        EXPECT_FALSE(state.hovered_time) << c.what;
        EXPECT_FALSE(state.legend_bar) << c.what;
    }
}

}  // namespace
}  // namespace orv::app
