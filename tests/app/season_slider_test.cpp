// The seasonality tab's year slider as a user sees it at the window sizes
// people run, with the sidebar open and shut: the end years and the handles
// keep the margin the tab's other texts keep from its edges.
#include "tests/app/staged_window.hpp"

#include "app/app.hpp"
#include "app/seasonality/seasonality_data.hpp"
#include "app/seasonality/seasonality_state.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace orv::app {
namespace {

using testing_util::StagedWindow;

constexpr float kSeasonTabMargin = 12.0f;

bool is_year(std::string_view t) {
    return t.size() == 4 && std::ranges::all_of(t, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

TEST(SeasonSlider, EndYearsAndHandlesKeepTheTabsMargin) {
    for (const Vec2 size : {Vec2{1280.0f, 720.0f}, Vec2{1440.0f, 900.0f}, Vec2{1920.0f, 1080.0f}}) {
        for (const char* still : {"tab:season", "tab:season,widget:watchlist"}) {
            const std::string where = fmt::format("{} at {:.0f}x{:.0f}", still, size.x, size.y);
            StagedWindow w(still, size);
            ASSERT_TRUE(test::wait_until([&] {
                w.ui.step();
                return w.ui.find("season-to").has_value();
            })) << where;
            // Both handles at the ends: the whole history chosen.
            const auto years = seasonality_window(w.h.app->seasonal);
            ASSERT_TRUE(years) << where;
            w.h.app->seasonal.from_year = std::int16_t(years->oldest);
            w.h.app->seasonal.to_year = std::int16_t(years->newest);
            w.ui.step(3);
            const auto from = w.ui.find("season-from"), to = w.ui.find("season-to");
            ASSERT_TRUE(from && to) << where;
            // The year labels over the track; their clip is the tab's region.
            std::vector<const LoggedText*> labels;
            for (const LoggedText& t : w.ui.texts())
                if (is_year(t.text) && t.rect.max.y <= to->rect.min.y && t.rect.min.y >= to->rect.min.y - 40.0f)
                    labels.push_back(&t);
            ASSERT_GE(labels.size(), 2u) << where;
            const Rect region = labels.front()->clip;
            for (const LoggedText* t : labels) {
                EXPECT_GE(t->rect.min.x, region.min.x + kSeasonTabMargin - 0.5f) << where << ": " << t->text;
                EXPECT_LE(t->rect.max.x, region.max.x - kSeasonTabMargin + 0.5f) << where << ": " << t->text;
            }
            EXPECT_NE(std::ranges::find_if(
                          labels, [&](const LoggedText* t) { return t->text == std::to_string(years->newest); }),
                      labels.end())
                << where << ": the newest year is labelled";
            // A handle's ring reaches a point past its 20-point square while it is held.
            EXPECT_GE(from->rect.min.x - 1.0f, region.min.x + kSeasonTabMargin - 0.5f) << where;
            EXPECT_LE(to->rect.max.x + 1.0f, region.max.x - kSeasonTabMargin + 0.5f) << where;
        }
    }
}

}  // namespace
}  // namespace orv::app
