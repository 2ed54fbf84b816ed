// Chart colours, time texts, the time-zone list and plot values.
#include "app/chart/mod/chart_colors.hpp"
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/chart/mod/plot_values.hpp"
#include "app/chart/mod/time_texts.hpp"
#include "app/chart/mod/zone_list.hpp"
#include "app/chart/view/study_view.hpp"
#include "series/builtins/catalog.hpp"
#include "core/markets.hpp"
#include "tests/app/chart_test_util.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace orv::app {
namespace {

using test::symbol_of;

// Sets five entries and leaves the rest at their defaults, so a test can work out by hand just the
// colours derived from these. Background 100 and border 200 lie 100 apart, so a mix of p percent
// towards the border comes out as 100 + p.
ThemePalette palette(bool dark) {
    ThemePalette p;
    p.dark = dark;
    p.colours[kBackground] = Rgba{100, 100, 100, 255};
    p.colours[kBorder] = Rgba{200, 200, 200, 255};
    p.colours[kAccent] = Rgba{0, 100, 200, 255};
    p.colours[kFaintText] = Rgba{1, 2, 3, 255};
    p.colours[kWeakText] = Rgba{4, 5, 6, 255};
    return p;
}

TEST(ChartColors, OverridesThemeAndMixes) {
    // The word holds red, green, blue and alpha from the top byte down, while the result is
    // premultiplied: 0xC8 is 200, and 200 * 128 / 255 = 100.4 gives 100. Alpha 0 takes every
    // channel to 0, and alpha 255 leaves the channels as they are.
    EXPECT_EQ(color_from_rgba_word(0xC8000080), (Rgba{100, 0, 0, 128}));
    EXPECT_EQ(color_from_rgba_word(0xC8102000), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(color_from_rgba_word(0xC81020FF), (Rgba{200, 16, 32, 255}));

    ChartStyle style;
    ChartColors dark = chart_colors(style, palette(true));
    EXPECT_EQ(dark.grid_vert, (Rgba{155, 155, 155, 255}));  // 55 % towards the border
    // The light theme mixes further than the dark one: 60 % towards the border, 100 + 0.6 * 100 =
    // 160.
    EXPECT_EQ(chart_colors(style, palette(false)).grid_horz, (Rgba{160, 160, 160, 255}));
    EXPECT_EQ(dark.crosshair, (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(dark.scale_text, (Rgba{4, 5, 6, 255}));
    EXPECT_EQ(dark.crosshair_label, (Rgba{54, 58, 69, 255}));
    EXPECT_FALSE(dark.gradient);

    style.gradient = true;
    style.grid_vert = 0x11223300;  // alpha 0: nothing painted, not the theme's grid
    // Replaces the painted background but not the base of the gradient: both gradients below are
    // still worked out from the theme's 100, not from this red.
    style.background = 0xFF0000FF;
    dark = chart_colors(style, palette(true));
    EXPECT_EQ(dark.grid_vert, (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(dark.background, (Rgba{255, 0, 0, 255}));
    // 100 darkened 35 % towards black = 65, then 30 % towards the accent.
    EXPECT_EQ(dark.gradient, (Rgba{46, 76, 106, 255}));
    // 100 lightened 40 % towards white = 162, then 18 % towards the accent.
    EXPECT_EQ(chart_colors(style, palette(false)).gradient, (Rgba{133, 151, 169, 255}));
}

TEST(TimeTexts, DatesAtTheRangeEnds) {
    struct Case {
        std::int64_t ms;
        const char* date;
    } cases[] = {
        {1'709'596'800'000, "05 Mar 2024"},   {0, "01 Jan 1970"},        {-1, "31 Dec 1969"},
        {253'402'207'200'000, "30 Dec 9999"}, {253'402'207'200'001, ""}, {-377'705'023'201'001, ""},
    };
    // The last accepted instant is 22:00 UTC on 30 Dec 9999, 26 hours before the year 10000; one
    // millisecond more gives an empty text instead of a wrong date. The -1 case needs rounding
    // down to the day, since truncating towards zero would give 1 January 1970.
    for (const auto& k : cases) EXPECT_EQ(format_utc_date(k.ms), k.date) << k.ms;
}

TEST(TimeTexts, ZonedTimesAndNegativeInstants) {
    // A null zone reads as UTC. The instant is split by truncation towards zero, so -1 ms becomes
    // 0 seconds and -1,000,000 nanoseconds; the formatter has to borrow a second from that
    // negative part to print 23:59:59 and not 00:00:00.
    const auto t = zoned_time_of(nullptr, -1);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->seconds, 0);
    EXPECT_EQ(t->nanoseconds, -1'000'000);
    EXPECT_EQ(format_zoned_time(t), "1969-12-31 23:59:59 UTC");
    const auto kolkata = zoned_time_of(core::zone_or_utc("Asia/Kolkata"), 1'709'596'800'000);
    ASSERT_TRUE(kolkata);
    // 5 h 30 min is 5.5 * 3600 = 19,800 seconds, which moves midnight UTC to 05:30 on the same
    // day.
    EXPECT_EQ(kolkata->offset_seconds, 19'800);
    EXPECT_EQ(format_zoned_time(kolkata), "2024-03-05 05:30:00 IST");
    // The same first millisecond past the range that gives format_utc_date an empty text gives no
    // value here, and a missing value prints as a dash.
    EXPECT_FALSE(zoned_time_of(nullptr, 253'402'207'200'001));
    EXPECT_EQ(format_zoned_time(std::nullopt), "\u2014");
}

TEST(TimeTexts, DataStatusShowsCandleInTheChartsZone) {
    Chart c = new_chart(1, symbol_of("X:Y", 0.01, "America/New_York"), 1, core::TimeUnit::Hour);
    const date::time_zone* utc = core::zone_or_utc("UTC");
    // With no bars and a default status, each of the three times falls back to the dash while the
    // sentence about delays stays.
    EXPECT_EQ(data_status_text(utc, c, {}),
              "History received \u2014\nLast stream update received \u2014\nLatest candle opened \u2014\n"
              "Market data may be delayed depending on entitlement.");
    // Two hourly bars from midnight UTC on 5 March open at 00:00 and 01:00. The newest is 20:00 on
    // 4 March in New York, so the candle line shows another date than the history line, which uses
    // the zone passed in.
    set_chart_bars(c, test::hourly(1'709'596'800'000, {1, 2}), false);
    DataStatus status;
    status.history_at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'709'596'800'000));
    const std::string text = data_status_text(utc, c, status);
    EXPECT_NE(text.find("History received 2024-03-05 00:00:00 UTC\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Latest candle opened 2024-03-04 20:00 EST\n"), std::string::npos) << text;
    // During replay the newest bar received counts, not the newest shown.
    c.replay = ReplayState{};
    // Four full bars against the two still in the chart: the fourth opens at 03:00 UTC, which is
    // 22:00 EST. A result of 20:00 would mean the shown bars had been read.
    c.replay->full_bars = test::hourly(1'709'596'800'000, {1, 2, 3, 4});
    EXPECT_NE(data_status_text(utc, c, status).find("opened 2024-03-04 22:00 EST"), std::string::npos);
}

TEST(ZoneList, QueriesFilterAndOrderTheRows) {
    const auto* ny = core::zone_or_utc("America/New_York");
    // Offsets depend on the instant because of daylight saving, so a fixed January date keeps the
    // expected offsets and their order stable.
    const std::int64_t winter = 1'704'067'200'000;  // 2024-01-01
    // Flattens the rows into one list in display order, with "--" standing for the separator, so
    // that one comparison checks filter, order and separator together.
    auto labels = [&](std::string_view query) {
        const ZoneRows rows = time_zone_rows(query, ny, nullptr, TzMode{}, winter);
        std::vector<std::string> out;
        for (const auto& r : rows.fixed) out.push_back(r.label);
        if (rows.separator()) out.push_back("--");
        for (const auto& r : rows.named) out.push_back(r.label);
        return out;
    };
    const auto all = labels("");
    ASSERT_GT(all.size(), 80u);
    // The fixed rows keep their own order, and the named zones start from the lowest offset, which
    // puts Honolulu first.
    EXPECT_EQ((std::vector<std::string>(all.begin(), all.begin() + 5)),
              (std::vector<std::string>{"Exchange", "UTC", "Local", "--", "Honolulu"}));
    // A query is matched against the offset as well as the label. When one group has no match, as
    // here and for "exch" below, no separator appears.
    EXPECT_EQ(labels("+5:30"), (std::vector<std::string>{"Colombo", "Kolkata"}));
    EXPECT_EQ(labels("new"), (std::vector<std::string>{"New York", "New Zealand"}));
    EXPECT_EQ(labels("kolkata"), (std::vector<std::string>{"Kolkata"}));
    EXPECT_EQ(labels("exch"), (std::vector<std::string>{"Exchange"}));
    EXPECT_TRUE(labels("zzzz").empty());
    EXPECT_EQ(labels("utc").size(), all.size());
    // Equal offsets sort by label.
    const auto cet = labels("utc+1");
    const auto amsterdam = std::find(cet.begin(), cet.end(), "Amsterdam");
    const auto berlin = std::find(cet.begin(), cet.end(), "Berlin");
    EXPECT_LT(amsterdam, berlin);

    // The sign is the typographic minus U+2212, not a hyphen. Minutes appear just when they are
    // not zero: 20,700 s is 5 * 3600 + 45 * 60, so 5:45, while -8 hours has none.
    EXPECT_EQ(zone_offset_text(-8 * 3600), "UTC\u22128");
    EXPECT_EQ(zone_offset_text(0), "UTC");
    EXPECT_EQ(zone_offset_text(20'700), "UTC+5:45");

    TzMode current{TzMode::Kind::Zone, "Asia/Kolkata"};
    const ZoneRows rows = time_zone_rows("kolkata", ny, nullptr, current, winter);
    ASSERT_EQ(rows.named.size(), 1u);
    EXPECT_TRUE(rows.named[0].selected);
    // Picking the row already in force returns false, so a caller can tell that nothing changed;
    // picking another returns true and rewrites the mode in place.
    EXPECT_FALSE(choose_zone_row(current, rows.named[0]));
    const ZoneRows utc_rows = time_zone_rows("", ny, nullptr, current, winter);
    // Index 1 is UTC because an empty query lists Exchange, UTC and Local in that order.
    EXPECT_TRUE(choose_zone_row(current, utc_rows.fixed[1]));
    EXPECT_EQ(current.kind, TzMode::Kind::Utc);
}

// The bare value walk the price scale uses gives the same finite values, in
// the same order, as the point walk the painters use, offsets and edges included.
TEST(PlotValues, ValueWalkAgreesWithThePointWalk) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const series::BuiltinEntry* sma = series::find_builtin("sma");
    ASSERT_NE(sma, nullptr);
    series::Inputs in = series::default_inputs(sma->inputs);
    in.values["offset"] = std::int64_t{2};
    StudyEntry study;
    study.instance = series::create_study(*sma, in);
    // Replaces the outputs after the study is created, so the walk meets known values and gaps.
    // With the offset of 2, value i belongs to bar i + 2, which the assertion below confirms
    // before the cases rely on it.
    study.instance.outputs.values[0] = {1, nan, 3, 4, nan, 6};  // drawn at bars 2..7
    ASSERT_EQ(study_plot_offset(study, 0), 2);
    struct Case {
        std::size_t from, to;
        std::vector<double> finite;
    };
    // Both ends of a range are included: bars 3 to 5 hold NaN, 3 and 4, and the range 7 to 7 still
    // yields the 6.
    const Case cases[] = {
        {0, 100, {1, 3, 4, 6}},  // wider than the values on both sides
        {0, 1, {}},              // wholly before them
        {3, 5, {3, 4}},          // inside, a NaN at its start
        {7, 7, {6}},             // the last one alone
        {8, 20, {}},             // wholly after them
        {5, 4, {}},              // an empty range
    };
    for (const Case& c : cases) {
        std::vector<double> walked, bare;
        PlotPoints points(study, 0, c.from, c.to);
        PlotPoint pt;
        while (points.next(pt)) walked.push_back(pt.value);
        // This walk may hand out NaN for a gap, so the test filters it; the point walk above skips
        // gaps itself.
        for (const double v : plot_values_at(study, 0, c.from, c.to))
            if (std::isfinite(v)) bare.push_back(v);
        EXPECT_EQ(walked, c.finite) << c.from << ".." << c.to;
        EXPECT_EQ(bare, c.finite) << c.from << ".." << c.to;
    }
}

TEST(PlotValues, RecordsOnlyTheFiniteValuesOfTheBarsThePlotHas) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::vector<double> values{1, nan, 3, inf, 5, 6};
    // Values from bar 2 on; the last is not usable yet.
    const PlotSource src{values, {}, 2, 5, {}};
    struct Case {
        std::uint64_t bar;
        std::optional<double> recorded;
    } cases[] = {
        {0, std::nullopt}, {1, std::nullopt},          {2, 1.0}, {3, std::nullopt},
        {4, 3.0},          {5, std::nullopt},          {6, 5.0}, {7, std::nullopt},  // beyond the usable count
        {8, std::nullopt}, {UINT64_MAX, std::nullopt},
    };
    for (const auto& c : cases) {
        // Seeds the bar with -1, a value not in the plot, so that an entry left alone can be told
        // from one that was written.
        std::map<std::uint64_t, double> map{{c.bar, -1.0}};
        record_plot_value(c.bar, src, map);
        EXPECT_EQ(map.at(c.bar), c.recorded.value_or(-1.0)) << c.bar;  // replaced, or left as it was
    }
    // With offset -3, value i belongs to bar i - 3. The first three values fall before bar 0, bar
    // 0 gets the infinity and is left out, bars 1 and 2 get 5 and 6, and bar 3 on lies past the
    // end. Skipped bars gain no entry at all.
    const PlotSource negative{values, {}, -3, 6, {}};
    std::map<std::uint64_t, double> map;
    for (std::uint64_t bar = 0; bar < 8; ++bar) record_plot_value(bar, negative, map);
    EXPECT_EQ(map, (std::map<std::uint64_t, double>{{1, 5.0}, {2, 6.0}}));
}

TEST(PlotValues, WalksFiniteValuesWithTheirColours) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> values{1, nan, 3, 4, nan};
    const std::vector<std::uint8_t> colors{0, 1, 2, 7, 0};
    // A nonzero entry marks its value as having a colour of its own. Index 2 is drawn at bar 4,
    // which is why the second flag below is the true one.
    const std::vector<series::Color> explicit_colors{0, 0, 0x11223344, 0, 0};
    PlotSource src{values, colors, 2, 5, explicit_colors};
    PlotRange range{0, 6, false};
    std::vector<std::uint64_t> bars;
    std::vector<bool> explicit_flags;
    // Each call moves the range past the point it returns, and reaching the end sets exhausted,
    // after which further calls return nothing.
    while (auto p = plot_points_next(range, src)) {
        bars.push_back(p->bar);
        explicit_flags.push_back(p->is_explicit);
    }
    EXPECT_EQ(bars, (std::vector<std::uint64_t>{2, 4, 5}));  // shifted right by 2; NaNs skipped
    EXPECT_EQ(explicit_flags, (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(range.exhausted);
    EXPECT_FALSE(plot_points_next(range, src));

    const std::vector<series::Color> table{0xFF0000FF, 0x00FF00FF, 0x0000FFFF};
    PlotPoint far{};
    // Index 7 lies beyond the three table entries and falls back to the first, red, instead of
    // reading out of bounds.
    far.color_index = 7;
    EXPECT_EQ(plot_point_color(table, far), (Rgba{255, 0, 0, 255}));
    PlotPoint expl{};
    expl.is_explicit = true;
    // An explicit colour bypasses the table and is premultiplied like any other colour word, so
    // red 200 at alpha 128 becomes 100.
    expl.color = 0xC8000080;
    EXPECT_EQ(plot_point_color(table, expl), (Rgba{100, 0, 0, 128}));
}

TEST(PlotValues, YearCurvesAreCachedUntilTheDataChanges) {
    Chart c = new_chart(1, symbol_of("X:Y"), 1, core::TimeUnit::Day);
    std::vector<series::Bar> bars;
    // 800 days from 1 January 2022 cover 365 + 365 days and the first 70 of 2024, so there are
    // three years to draw although five are asked for.
    for (int i = 0; i < 800; ++i)
        bars.push_back(series::Bar{1'640'995'200'000 + i * 86'400'000LL, 100, 101, 99, 100.0 + i * 0.1, 1});
    set_chart_bars(c, bars, false);
    YearCurveCache cache;
    const auto* first = &cached_year_curves(cache, c, 5);
    EXPECT_EQ(first->size(), 3u);  // 2022, 2023, 2024
    // Compares the address of the curve storage, as equal contents alone would not show that the
    // second call reused it.
    const auto before = cache.curves.data();
    cached_year_curves(cache, c, 5);
    EXPECT_EQ(cache.curves.data(), before);  // not built again
    // The year limit belongs to what the cache must match: the data is unchanged, yet asking for
    // two years may not return the three held.
    EXPECT_EQ(cached_year_curves(cache, c, 2).size(), 2u);
    // Bumps the version by hand with the same bars, which shows that the cache follows the version
    // number and does not compare bar data.
    ++c.data_version;
    cached_year_curves(cache, c, 2);
    EXPECT_EQ(cache.data_version, c.data_version);
}

}  // namespace
}  // namespace orv::app
