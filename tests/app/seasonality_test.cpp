/*
 * Checks the seasonality tab from its pure parts up to the tab itself. Hand-made rows go through
 * the cell wording, the column statistics, the table layout, the year window and the handling of
 * history replies. The table and the chart are then drawn into a painter that records what it is
 * given, and the tests search that record for texts, lines and circles. The last tests drive the
 * tab with a live hub, where drawing starts the request and dispatching the hub's events brings
 * the reply into the state the next draw reads.
 */
#include "app/seasonality/seasonality_data.hpp"
#include "app/seasonality/seasonality_tab.hpp"
#include "app/seasonality/seasonality_table.hpp"
#include "app/seasonality/seasonality_chart.hpp"
#include "app/request_ids.hpp"
#include "data/hub_messages.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/headless_frame.hpp"
#include "app/bottom_state.hpp"
#include "app/chart_slot.hpp"
#include "app/seasonality/seasonality_state.hpp"
#include "app/theme.hpp"
#include "app/steps/steps.hpp"

#include "tests/support/ui_driver.hpp"
#include "tests/app/staged_window.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/widgets/scroll_area.hpp"

#include <imgui.h>
#include <fmt/format.h>
#include <cfloat>
#include <regex>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orv::app {
namespace {

constexpr double kSeasonNaN = std::numeric_limits<double>::quiet_NaN();

// A fixture year with the same value in January to November and an empty December, so a table
// built from these rows has one column without values. The total is given apart and need not match
// the months.
series::SeasonalityRow row(std::int16_t year, double month_value, double total) {
    series::SeasonalityRow r{};
    for (double& m : r.months) m = month_value;
    r.months[11] = kSeasonNaN;
    r.total = total;
    r.year = year;
    return r;
}

// A value that rounds to zero loses its sign: -0.004 at two decimals reads 0.00%, not -0.00%. From
// 1000 up the decimals go whatever was asked for, so 1234.6 becomes 1235%. A tie goes to the even
// digit, which makes -2.5 at no decimals -2%, and a month without a value is a dash.
TEST(SeasonalityTable, CellTexts) {
    const struct Case {
        double v;
        int d;
        std::string want;
    } cases[] = {
        {-0.004, 2, "0.00%"}, {1234.6, 2, "1235%"}, {3.256, 2, "3.26%"}, {-1.5, 1, "-1.5%"},
        {kSeasonNaN, 2, "—"}, {0.04, 1, "0.0%"},    {-2.5, 0, "-2%"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_fixed_decimals(c.v, c.d), c.want) << c.v << " " << c.d;
}

// Indexes 0 to 11 are the months and 12 is the year's total. A zero counts in the average but is
// neither a rise nor a fall: January holds 2, -1 and 0, so the average is 1/3 with one rise and
// one fall. A column of NaN alone must average to NaN with no counts, not to zero.
TEST(SeasonalityTable, ColumnStatisticsOverFixedRows) {
    const std::vector<series::SeasonalityRow> rows = {row(2024, 2, 10), row(2023, -1, 0), row(2022, 0, -4)};
    std::vector<const series::SeasonalityRow*> ptrs;
    for (const auto& r : rows) ptrs.push_back(&r);
    const auto stats = seasonal_column_stats(ptrs);
    EXPECT_NEAR(stats[0].average, 1.0 / 3.0, 1e-12);
    EXPECT_EQ(stats[0].rises, 1);
    EXPECT_EQ(stats[0].falls, 1);
    EXPECT_TRUE(std::isnan(stats[11].average));
    EXPECT_EQ(stats[11].rises + stats[11].falls, 0);
    EXPECT_NEAR(stats[12].average, 2.0, 1e-12);
    EXPECT_EQ(stats[12].rises, 1);
    EXPECT_EQ(stats[12].falls, 1);
}

TEST(SeasonalityTable, NarrowColumnsDropDecimalsAndNames) {
    const std::vector<series::SeasonalityRow> rows = {row(2024, 123.456, 999.99)};
    std::vector<const series::SeasonalityRow*> ptrs = {&rows[0]};
    RecordingPainter painter;
    const auto wide = seasonal_table_layout(painter, ptrs, 1800);
    EXPECT_EQ(wide.decimals, 2);
    EXPECT_TRUE(wide.wide);
    // Split among thirteen value columns, 700 leaves under 54 apiece even before the year labels
    // take their part, too little for 123.46% with its air. The layout has to give up decimals
    // before a column goes under 52 or under its widest label plus 20.
    const auto narrow = seasonal_table_layout(painter, ptrs, 700);
    EXPECT_LT(narrow.decimals, 2);
    EXPECT_FALSE(narrow.wide);
    EXPECT_GE(narrow.col_w, 52.0f);
    EXPECT_GE(narrow.col_w, seasonal_label_width(painter, ptrs, narrow.decimals) + 20.0f);
}

// The rises-and-falls cell of a month with years shows both counts, a zero
// one too; a month without any value stays empty.
TEST(SeasonalityTable, AnUpDownCellShowsAZeroCountBesideTheOther) {
    test::HeadlessFrame frames{{1400, 600}, test::HeadlessFrame::Fonts::Stub};
    const std::vector<series::SeasonalityRow> rows = {row(2024, 2, 10), row(2023, 3, 5)};
    std::vector<const series::SeasonalityRow*> ptrs;
    for (const auto& r : rows) ptrs.push_back(&r);
    RecordingPainter painter;
    const auto layout = seasonal_table_layout(painter, ptrs, 1400);
    frames.frame([&] {
        (void)seasonality_table(frames.ui(), painter, theme_palettes().front(), layout, {0, 0}, {{0, 0}, {1400, 600}},
                                1400);
    });
    // The counts are picked out by font as well as by text, so a 2 or a 0 written in another font
    // does not change the tally.
    const FontSpec count{FontFamily::Semibold, 12.0f};
    int twos = 0, zeros = 0;
    for (const auto* t : painter.of_kind(RecordingPainter::Kind::Text)) {
        if (!(t->font == count)) continue;
        twos += t->text == "2";
        zeros += t->text == "0";
    }
    // Eleven months and the year rose twice and fell never; December has no values.
    EXPECT_EQ(twos, 12);
    EXPECT_EQ(zeros, 12) << "a zero count is left out";
}

// The table in the window at every size the scene sweep runs: its cells
// carry as many decimals as the columns hold (two when the widest value at
// two decimals and 20 of air fit the fair share of the width, else one,
// else none), and the year rows' scroll handle lies right of the table, on
// no cell and no value.
TEST(SeasonalityTable, InTheWindowTheDecimalsFitTheColumnsAndTheHandleCoversNoCell) {
    for (const Vec2 size : {Vec2{1280.0f, 720.0f}, Vec2{1440.0f, 900.0f}, Vec2{2560.0f, 1440.0f}}) {
        testing_util::StagedWindow w("seasonality", size);
        ASSERT_TRUE(w.shows("Date")) << size.x;
        w.ui.step(4);
        const std::string at = std::to_string(int(size.x));
        const LoggedText* date = w.text("Date");
        ASSERT_TRUE(date) << at;
        // The rows' region: the vertical scroll under the header.
        std::optional<Rect> rows;
        // The scroll must begin at or below the header's bottom, with one point of slack, and span
        // the Date text from side to side. That passes over scrolls elsewhere in the window.
        for (const LoggedScroll& sc : w.ui.scrolls())
            if (sc.vertical && sc.view.min.y >= date->rect.max.y - 1.0f && sc.view.min.x <= date->rect.min.x &&
                sc.view.max.x > date->rect.max.x)
                rows = sc.view;
        const SeasonalState& st = w.h.app->seasonal;
        // Years outside the chosen range are left out, because a wide value in a year that is not
        // shown must not cost the shown ones a decimal.
        std::vector<const series::SeasonalityRow*> shown;
        for (const auto& r : st.monthly_rows)
            if (r.year >= st.from_year && r.year <= st.to_year) shown.push_back(&r);
        ASSERT_FALSE(shown.empty()) << at;
        // The width the columns share: the tab's, less the handle's gutter when the rows scroll.
        const float left = date->rect.min.x - 12.0f;
        if (!rows) continue;  // every row in view: no handle, and no gutter to keep
        const float right = rows->max.x - kScrollHandleRoom;
        // Written and measured here as the Part of the table words it.
        auto cell_text = [](double v, int d) -> std::string {
            if (!std::isfinite(v)) return "\u2014";
            // Half of the last shown digit is the limit: at one decimal it is 0.05, so -0.04 is
            // worded 0.0% and its width is measured without a minus sign.
            if (std::abs(v) < 0.5 * std::pow(10.0, -d)) return fmt::format("{:.{}f}%", 0.0, d);
            if (std::abs(v) >= 1000.0) return fmt::format("{:.0f}%", v);
            return fmt::format("{:.{}f}%", v, d);
        };
        ImFont* regular = w.h.frames.fonts().get("proportional", 12.5f);
        ImFont* bold = w.h.frames.fonts().get("semibold", 12.5f);
        auto widest = [&](int d) {
            float out = 0.0f;
            for (const auto* r : shown)
                for (int c = 0; c < 13; ++c) {
                    // Column 12 is the year's total, set in semibold, so it is measured with that
                    // font; a total can be the widest text even when a month has as many
                    // characters.
                    const std::string t = cell_text(c < 12 ? r->months[std::size_t(c)] : r->total, d);
                    out = std::max(out, (c < 12 ? regular : bold)->CalcTextSizeA(12.5f, FLT_MAX, 0.0f, t.c_str()).x);
                }
            return out;
        };
        const float u = right - left - 4.0f;
        // The year labels take a tenth of the width but at most 84, and the thirteen value columns
        // share the rest. With u at 1200 that is (1200 - 84) / 13, about 85.8, so two decimals
        // stay while the widest value is no wider than 65.8.
        const float fair = (u - std::min(u * 0.1f, 84.0f)) / 13.0f;
        const int decimals = widest(2) + 20.0f <= fair ? 2 : widest(1) + 20.0f <= fair ? 1 : 0;
        // Group 2 holds the digits after the point. It is empty for a text such as 12%, so its
        // length gives the decimals in each case: 2 for -3.25%, 0 for 12%.
        const std::regex number(R"(-?\d+(\.(\d+))?%)");
        int cells = 0;
        for (const LoggedText& t : w.ui.texts()) {
            std::smatch m;
            if (!std::regex_match(t.text, m, number) || t.rect.min.x < left) continue;
            // Values this large are worded without decimals at any column width, so they say
            // nothing about the choice under test.
            if (std::abs(std::stod(t.text)) >= 1000.0) continue;
            ++cells;
            EXPECT_EQ(int(m[2].length()), decimals) << t.text << " at " << at;
        }
        // At least one full row's worth of cells must have been compared; otherwise a change in
        // wording that the pattern misses would let the loop pass without checking anything.
        EXPECT_GT(cells, 12) << at;
        // Nothing of the table under the handle's gutter beside the rows.
        const Rect gutter{{rows->max.x - kScrollHandleRoom, rows->min.y}, rows->max};
        // A text counts when its clip reaches into the gutter too, since one clipped before it is
        // not visible there. The half point lets edges touch.
        for (const LoggedText& t : w.ui.texts())
            if (t.rect.min.x < gutter.max.x && t.rect.max.x > gutter.min.x + 0.5f && t.rect.max.y > gutter.min.y &&
                t.rect.min.y < gutter.max.y && t.clip.max.x > gutter.min.x + 0.5f)
                ADD_FAILURE() << "\"" << t.text << "\" under the rows' handle at " << at;
        // Fills 31 or taller are taken for backgrounds rather than cells. If the rows grow to that
        // height, this limit has to grow with them.
        for (const LoggedFill& f : w.ui.fills())
            if (f.rect.max.x > gutter.min.x + 0.5f && f.rect.min.x < gutter.max.x &&
                f.rect.max.y > gutter.min.y + 0.5f && f.rect.min.y < gutter.max.y - 0.5f && f.rect.height() < 31.0f)
                ADD_FAILURE() << "a cell under the rows' handle at " << at << ": " << f.rect.min.x << ".."
                              << f.rect.max.x;
    }
}

// Both ends of the window count. The newest year is 2025, so the untouched default from 2020
// covers six years, and default_years of 3 gives 2023, 2024 and 2025. A range that has been set
// replaces the default but is held to the years there are: 1990 to 2030 becomes 2010 to 2025.
// Without rows there is no window.
TEST(SeasonalityData, DefaultWindowAndTheStillsYearCount) {
    SeasonalState s;
    for (int y = 2025; y >= 2010; --y) s.monthly_rows.push_back(row(std::int16_t(y), 1, 1));
    auto w = seasonality_window(s);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->from, 2020);
    EXPECT_EQ(w->to, 2025);
    s.default_years = 3;
    EXPECT_EQ(seasonality_window(s)->from, 2023);
    s.range_set = true;
    s.from_year = 1990;
    s.to_year = 2030;
    w = seasonality_window(s);
    EXPECT_EQ(w->from, 2010);
    EXPECT_EQ(w->to, 2025);
    EXPECT_FALSE(seasonality_window(SeasonalState{}));
}

// A reply is matched by its request id, the base plus the awaited number. Both replies carry the
// awaited symbol, so the number alone makes the first one stale, and it must leave loading and the
// error untouched.
TEST(SeasonalityData, OnlyTheAwaitedReplyCountsAndAFailureRetriesLater) {
    SeasonalState s;
    s.monthly_symbol = "NASDAQ:AAPL";
    s.awaited_monthly = 2;
    s.loading = true;
    data::ev::History stale;
    stale.request_id = kSeasonalityHistoryIdBase + 1;
    stale.symbol_id = "NASDAQ:AAPL";
    stale.error = "old";
    accept_seasonal_history(s, stale);
    EXPECT_TRUE(s.loading);
    data::ev::History failed = stale;
    failed.request_id = kSeasonalityHistoryIdBase + 2;
    failed.error = "The provider is unreachable.";
    accept_seasonal_history(s, failed);
    EXPECT_FALSE(s.loading);
    EXPECT_EQ(s.monthly_error, "The provider is unreachable.");
    EXPECT_EQ(s.failures, 1u);
    // The wait starts at 5 seconds, doubles with each failure and stops at 300: the seventh would
    // be 5 * 64 = 320. Forty failures check that the doubling does not overflow on the way to the
    // cap.
    const std::pair<std::uint32_t, long> waits[] = {{1, 5}, {2, 10}, {3, 20}, {7, 300}, {40, 300}};
    for (const auto& [n, secs] : waits) EXPECT_EQ(seasonal_retry_wait(n).count(), secs) << n;
}

// Twenty years over 200 points make ten points a year. So 104 is 10.4 years in and rounds to 2010,
// 106 rounds to 2011, and positions off either end stay at the first or last year.
TEST(SeasonalityTab, TheSliderRoundsToTheNearestYear) {
    const struct Case {
        float x;
        int want;
    } cases[] = {{0, 2000}, {-50, 2000}, {100, 2010}, {104, 2010}, {106, 2011}, {500, 2010 + 10}};
    for (const Case& c : cases) EXPECT_EQ(slider_year(c.x, 0, 200, 2000, 2020), c.want) << c.x;
}

TEST(SeasonalityChart, OneLinePerYearAndNothingWhenTooSmall) {
    std::vector<SeasonalYear> years;
    for (int y = 0; y < 3; ++y) {
        SeasonalYear year{std::int16_t(2020 + y), {}};
        for (int d = 0; d <= 10; ++d) year.points.push_back({d / 10.0, double(d * (y + 1))});
        years.push_back(std::move(year));
    }
    const ThemePalette p = theme_palettes()[0];
    RecordingPainter painter;
    seasonality_chart(painter, p, years, {{0, 0}, {900, 300}}, std::nullopt, 2022);
    EXPECT_EQ(painter.of_kind(RecordingPainter::Kind::Polyline).size(), 3u);
    EXPECT_EQ(painter.of_kind(RecordingPainter::Kind::CircleFilled).size(), 1u);  // the current year's end
    EXPECT_TRUE(testing_util::text_rect(painter, "Jan"));
    EXPECT_TRUE(testing_util::text_rect(painter, "2022"));
    // The painter adds to its record, so without this the three lines of the first drawing would
    // still be there and the check for none would fail.
    painter.clear();
    seasonality_chart(painter, p, years, {{0, 0}, {265, 300}}, std::nullopt, 2022);
    EXPECT_TRUE(painter.of_kind(RecordingPainter::Kind::Polyline).empty());
}

TEST(SeasonalityChart, EveryYearGetsItsEndLabel) {
    std::vector<SeasonalYear> years;
    // The ends 3.9 and 4.3 fall within a point of each other when a span from -35 to 45 is drawn
    // in 160 points of height, and the extremes sit near the edges. Neither crowding nor an edge
    // may drop a label or push it outside the area, which starts at 700 so that a position missing
    // the area's offset shows up.
    const double ends[] = {-4, -19, 45, 3.9, 4.3, -35};
    for (int y = 0; y < 6; ++y) {
        SeasonalYear year{std::int16_t(2021 + y), {}};
        for (int d = 0; d <= 20; ++d) year.points.push_back({d / 20.0, ends[y] * d / 20.0});
        years.push_back(std::move(year));
    }
    RecordingPainter painter;
    seasonality_chart(painter, theme_palettes()[0], years, {{0, 700}, {1400, 860}}, std::nullopt, 2026);
    for (int y = 2021; y <= 2026; ++y) {
        const auto r = testing_util::text_rect(painter, std::to_string(y));
        ASSERT_TRUE(r) << y;
        EXPECT_GE(r->min.y, 700.0f) << y;
        EXPECT_LE(r->max.y, 860.0f) << y;
    }
}

struct SeasonTab : ::testing::Test {
    testing_util::AppHarness h;
    RecordingPainter painter;
    // Clearing first keeps the record to one frame. Drawing is not passive: the first call also
    // asks the hub for the symbol's monthly history, which is why the tests draw before they wait.
    void draw() {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            seasonality_tab({h.app->seasonal, h.app->active_slot.chart, h.app->hub, h.app->hub_state},
                            h.app->bottom.seasonality_view, env, {{0, 500}, {1400, 880}});
        });
    }
};

TEST_F(SeasonTab, TheDemoSymbolsYearsArriveAsATable) {
    draw();
    EXPECT_TRUE(h.app->seasonal.loading);
    EXPECT_EQ(h.app->seasonal.monthly_symbol, h.app->active_slot.chart.symbol.id);
    // The hub answers on its own thread; wait for the rows (60 s hang deadline).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Events reach the state when they are dispatched here, so sleeping alone would never end the
    // wait. A failed reply clears loading as well; the end of the loop does not by itself prove
    // that rows came.
    while (h.app->seasonal.loading && std::chrono::steady_clock::now() < until) {
        dispatch_hub_events(*h.app);
        draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(h.app->seasonal.loading) << "no monthly reply";
    draw();
    EXPECT_TRUE(testing_util::text_rect(painter, "Average"));
    EXPECT_TRUE(testing_util::text_rect(painter, "Year"));
    EXPECT_TRUE(h.app->seasonal.range_set);
}

// The year handles on one spot (a one-year range) lie side by side, not one
// on the other: the left one moves the start back, the right one the end on.
TEST_F(SeasonTab, HandlesOnOneYearSplitTheSpotAndEachMovesItsOwnEnd) {
    draw();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (h.app->seasonal.loading && std::chrono::steady_clock::now() < until) {
        dispatch_hub_events(*h.app);
        draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(h.app->seasonal.loading) << "no monthly reply";
    draw();
    const auto w = seasonality_window(h.app->seasonal);
    // Four years between the ends leave at least two on either side of the middle, so both handles
    // have room to move: 2020 to 2024 gives 2022.
    ASSERT_TRUE(w && w->newest - w->oldest >= 4);
    const std::int16_t mid = std::int16_t((w->oldest + w->newest) / 2);
    SeasonalState& s = h.app->seasonal;
    test::UiDriver ui(h.frames, [&] { draw(); });
    // Writes the range straight into the state the tab reads, then draws, so that the handles are
    // looked up where the new range puts them.
    auto one_spot = [&] {
        s.from_year = s.to_year = mid;
        ui.step(2);
    };
    // A missing handle ends this lambda but not the test; the year checks after the drag then fail
    // too, because nothing moved.
    auto drag = [&](std::string_view handle, float dx) {
        const auto item = ui.find(handle);
        ASSERT_TRUE(item) << handle;
        testing_util::drag_at(h, ui, item->rect.center(), dx);
    };
    one_spot();
    const auto from = ui.find("season-from"), to = ui.find("season-to");
    ASSERT_TRUE(from && to);
    EXPECT_LE(from->rect.max.x, to->rect.min.x + 0.5f) << "the handles overlap";
    EXPECT_EQ(test::item_faults(ui.items()), std::vector<std::string>{});
    drag("season-from", -120.0f);
    EXPECT_LT(s.from_year, mid);
    EXPECT_EQ(s.to_year, mid);
    // The first drag moved the start away, so both ends go back to the middle year before the
    // other handle is tried from the same spot.
    one_spot();
    drag("season-to", 120.0f);
    EXPECT_EQ(s.from_year, mid);
    EXPECT_GT(s.to_year, mid);
}

}  // namespace
}  // namespace orv::app
