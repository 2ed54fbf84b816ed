// The group band over the indices' tables: a band shows its group's name, or
// is not drawn; an empty stub at the view's edge says nothing of the columns
// under it.
#include "app/arrangement_text.hpp"
#include "app/chart_slot.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/ui_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace orv::app {
namespace {

using testing_util::AppHarness;

// The names a band box may show. They are matched against the logged texts as whole strings, so a
// shortened label counts as no name.
constexpr std::string_view kGroups[] = {"Returns", "Valuation", "Growth and margins", "Technicals"};

TEST(IndexBand, EveryBandInViewShowsItsGroupsName) {
    for (const char* still : {"index-compare,indices", "indices"})
        for (const Vec2 size : {Vec2{1280.0f, 720.0f}, Vec2{1440.0f, 900.0f}, Vec2{2560.0f, 1440.0f}})
            for (const bool sidebar : {false, true}) {
                SCOPED_TRACE(fmt::format("{} at {:.0f}x{:.0f}{}", still, size.x, size.y,
                                         sidebar ? " beside the watchlist" : ""));
                AppHarness h(true, true, still);
                App& app = *h.app;
                h.frames.resize(size);
                // The widget is set in both cases, so neither depends on the arrangement the
                // harness starts with.
                if (sidebar) app.arrangement.widget = Widget::Watchlist;
                else app.arrangement.widget.reset();
                h.frames.set_frame_seconds(0.25);
                test::UiDriver ui(h.frames, [&] { h.frames.app_frame(app); });
                // Gives the first logged text equal to the group's name, or the end of the log,
                // which callers compare against.
                auto named = [&](std::string_view group) {
                    return std::ranges::find(ui.texts(), std::string(group), &LoggedText::text);
                };
                // The wait needs the chart's bars as well as the band's text, and each try steps
                // one frame.
                ASSERT_TRUE(test::wait_until([&] {
                    ui.step();
                    return app.active_slot.chart.bars.size() > 100 && named("Returns") != ui.texts().end();
                })) << "the table never showed its band";
                ui.step(4);
                // The band's colour, from the box under "Returns".
                const Rect returns = named("Returns")->rect;
                // The loop has no break, so the last fitting fill wins. The height limit passes
                // over taller fills that also cover the text's centre.
                std::optional<Rgba> band;
                for (const LoggedFill& f : ui.fills())
                    if (f.rect.contains(returns.center()) && f.rect.height() < 23.0f) band = f.colour;
                ASSERT_TRUE(band) << "no band under \"Returns\"";
                std::size_t boxes = 0;
                for (const LoggedFill& f : ui.fills()) {
                    // A box counts as part of the band by colour, row and height together. With
                    // "Returns" centred at y 100, a box centred at 102.5 is checked and one at 104
                    // is skipped.
                    if (!(f.colour == *band) || std::abs(f.rect.center().y - returns.center().y) > 3.0f ||
                        f.rect.height() > 23.0f)
                        continue;
                    ++boxes;
                    const bool has_name = std::ranges::any_of(kGroups, [&](std::string_view g) {
                        const auto t = named(g);
                        return t != ui.texts().end() && f.rect.contains(t->rect.center());
                    });
                    EXPECT_TRUE(has_name)
                        << "a band from " << f.rect.min.x << " to " << f.rect.max.x << " shows no group's name";
                }
                // Without this, a frame in which no box matched would pass with nothing checked.
                EXPECT_GE(boxes, 1u);
            }
}

}  // namespace
}  // namespace orv::app
