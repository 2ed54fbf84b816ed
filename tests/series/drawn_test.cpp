// Zig Zag, automatic Fibonacci, standard pivots and the regression channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "series/builtins/drawn.hpp"
#include "series/civil_date.hpp"
#include "tests/series/series_support.hpp"

namespace {

using namespace orv::series;
using orv::test::inputs;
using orv::test::kDay;
using orv::test::kHour;
using orv::test::run_study;
using orv::test::utc_ms;

// Feeds small made-up bar series to the drawn studies and checks the lines, labels, boxes and
// fills they return. Most tests go through run_study with a few settings changed and read its
// drawings, which are absent when a study has nothing to draw. The zig zag is also tested below
// that level: turning_points works the pivots out by direct search, and the tracker, fed one bar
// at a time, must arrive at the same list. Expected prices are mostly worked out by hand from the
// bars, so changing a bar means recomputing them.
TEST(DrawnPrice, Formats) {
    struct Case {
        double x;
        const char* want;
    };
    // The edge cases are roundings: 999.99999 rounds up to four digits and so gains a separator,
    // and a tiny negative number keeps its sign as "-0". Values that are not finite become a dash.
    const Case cases[] = {{1234567.891, "1,234,567.89"},
                          {12.5, "12.5"},
                          {0.00012345, "0.000123"},
                          {-1500, "-1,500"},
                          {2, "2"},
                          {999.99999, "1,000"},
                          {-0.0000001, "-0"},
                          {NAN, "\xE2\x80\x94"},
                          {INFINITY, "\xE2\x80\x94"},
                          {100, "100"},
                          {1000, "1,000"}};
    for (const auto& c : cases) EXPECT_EQ(format_drawn_price(c.x), c.want) << c.x;
}

// Bars that zig and zag: highs and lows peak every `period` bars.
std::vector<Bar> zigzag_bars(std::size_t n, std::size_t period, double amplitude) {
    std::vector<Bar> bars;
    for (std::size_t i = 0; i < n; ++i) {
        // The phase runs from 0 to 2 over two periods and the level folds back after 1. With
        // period 6 and amplitude 20, bar 0 is at 100, bar 6 at 120, bar 9 at 110 and bar 12 at 100
        // again.
        const double phase = double(i % (2 * period)) / double(period);
        const double level = 100.0 + amplitude * (phase <= 1.0 ? phase : 2.0 - phase);
        bars.push_back(Bar{std::int64_t(i) * kDay, level, level + 1, level - 1, level, 1000});
    }
    return bars;
}

// The turning points of the rule spelled out bar by bar: the candidate h bars
// back, every value of the h before it (the oldest held) strictly beyond it
// and none of the h after it beyond it, missing values passed over; a
// reversal kept when it moves the last pivot by the deviation, a repeat of
// the same kind kept when it goes further, each with the volume of its leg.
std::vector<ZigzagPivot> turning_points(const std::vector<Bar>& bars, double deviation, std::size_t h) {
    std::vector<ZigzagPivot> pivots;
    // Volume gathered since the last kept pivot, including the bars after it that had already been
    // read when it was confirmed.
    double leg = 0.0;
    auto is_pivot = [&](std::size_t i, bool highs) {
        auto price = [&](std::size_t k) { return highs ? bars[k].high : bars[k].low; };
        const double c = price(i - h);
        // Only the candidate and the oldest bar of the window must have a price; gaps elsewhere
        // are skipped by the loops.
        if (std::isnan(c) || std::isnan(price(i - 2 * h))) return false;
        // Strict on the older side while the newer side allows ties, so of two equal highs at most
        // h bars apart only the first can be a pivot. The explicit NaN test is needed because a
        // comparison with NaN is false, which would otherwise count as a failed one.
        for (std::size_t k = i - 2 * h; k < i - h; ++k)
            if (!std::isnan(price(k)) && !(highs ? price(k) < c : price(k) > c)) return false;
        for (std::size_t k = i - h + 1; k <= i; ++k)
            if (!std::isnan(price(k)) && !(highs ? price(k) <= c : price(k) >= c)) return false;
        return true;
    };
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // A missing volume turns the sum into NaN, and it stays so until a kept pivot resets it.
        leg += bars[i].volume;
        if (i < 2 * h) continue;
        // A pivot is known only h bars late. The volume of those h bars belongs to the next leg,
        // so it is taken off this one and becomes the start of the next.
        double after = 0.0;
        for (std::size_t k = 0; k < h; ++k)
            if (!std::isnan(bars[i - k].volume)) after += bars[i - k].volume;
        // The high is tried before the low. When one bar is both and its high is kept, the low is
        // measured against that new pivot and its leg volume is zero, as leg has just been set to
        // after.
        for (const bool highs : {true, false}) {
            if (!is_pivot(i, highs)) continue;
            const std::int64_t at = std::int64_t(i - h);
            const double price = highs ? bars[i - h].high : bars[i - h].low;
            double v = leg - after;
            // A leg with a missing volume counts as zero, so the NaN never reaches a stored pivot.
            v = std::isnan(v) ? 0.0 : std::max(v, 0.0);
            if (pivots.empty()) {
                // The first pivot is taken whatever the deviation, with no leg volume, since no
                // leg leads to it.
                pivots.push_back(ZigzagPivot{at, price, 0.0, highs});
                leg = after;
            } else if (pivots.back().is_high == highs) {
                if (highs ? price > pivots.back().price : price < pivots.back().price) {
                    // The leg now ends further on, so the volume since the replaced pivot is added
                    // to what that pivot already carried.
                    pivots.back() = ZigzagPivot{at, price, pivots.back().leg_volume + v, highs};
                    leg = after;
                }
            } else if (std::fabs((price - pivots.back().price) * 100.0 / std::fabs(pivots.back().price)) >= deviation) {
                // The deviation is a percentage of the last pivot's price: from 12 down to 8 is
                // 33.3, enough for a deviation of 5. A smaller reversal changes nothing and leaves
                // leg running on.
                pivots.push_back(ZigzagPivot{at, price, v, highs});
                leg = after;
            }
        }
    }
    return pivots;
}

// The tracker finds the rule's turning points, with every depth and on bars
// with missing prices and volumes, ties and a flat stretch.
TEST(ZigzagRows, TrackerFollowsTheTurningPointRule) {
    auto bars = orv::test::wandering_bars(1500);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (i % 97 == 5) bars[i].high = NAN;
        if (i % 89 == 7) bars[i].low = NAN;
        if (i % 61 == 11) bars[i].volume = NAN;
        // Copying the high of three bars earlier makes ties that fall inside one window once half
        // is 3 or more; the lows get the same two bars apart.
        if (i % 13 == 3 && i >= 3) bars[i].high = bars[i - 3].high;
        if (i % 17 == 4 && i >= 2) bars[i].low = bars[i - 2].low;
    }
    // Inside the flat stretch each bar equals the one before it, so the strict comparison lets
    // none of them become a pivot after the first.
    for (std::size_t i = 600; i < 640; ++i) bars[i] = Bar{bars[i].time, 2.0, 2.0, 2.0, 2.0, 10.0};
    // Twin peaks and twin troughs two to four bars apart, a reversal between them.
    for (std::size_t apart = 2; apart <= 4; ++apart) {
        // With apart at 2 the equal peaks are bars 302 and 304 and the trough is bar 303. A half
        // of 1 sees the peaks separately, while a wider window holds both and must reject the
        // second.
        for (const std::size_t at : {300 + apart, 1000 + 20 * apart}) {
            bars[at].high = bars[at + apart].high = 5000.0;
            bars[at + 1].low = 0.25;
        }
        for (const std::size_t at : {900 + 20 * apart, 1300 + 20 * apart}) {
            bars[at].low = bars[at + apart].low = 0.5;
            bars[at + 1].high = 9000.0;
        }
    }
    const struct {
        double deviation;
        std::int64_t depth;
    } cases[] = {{5.0, 10}, {0.0, 2}, {0.5, 3}, {1.0, 9}, {0.0, 30}, {2.0, 100}};
    for (const auto& c : cases) {
        ZigzagTracker t = zigzag_tracker_new(c.deviation, c.depth);
        for (std::size_t i = 0; i < bars.size(); ++i) zigzag_tracker_update(t, std::int64_t(i), bars[i]);
        // The reference takes its half width from the tracker, so this test does not check how
        // depth becomes half; the next one does.
        const auto want = turning_points(bars, c.deviation, t.half);
        ASSERT_EQ(t.pivots.size(), want.size()) << c.depth;
        // Guards against the two sides agreeing merely because hardly any pivot was found.
        EXPECT_GT(want.size(), 3u) << c.depth;
        for (std::size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(t.pivots[k].bar, want[k].bar) << c.depth << " pivot " << k;
            EXPECT_EQ(t.pivots[k].price, want[k].price) << c.depth << " pivot " << k;
            EXPECT_EQ(t.pivots[k].is_high, want[k].is_high) << c.depth << " pivot " << k;
            EXPECT_EQ(t.pivots[k].leg_volume, want[k].leg_volume) << c.depth << " pivot " << k;
        }
    }
}

TEST(ZigzagRows, PivotsLinesAndLabels) {
    ZigzagTracker short_tracker = zigzag_tracker_new(5, 10);
    // Half is the depth divided by two and rounded down: 10 and 11 both give 5, and 3 gives 1.
    EXPECT_EQ(short_tracker.half, 5u);
    EXPECT_EQ(zigzag_tracker_new(5, 3).half, 1u);
    EXPECT_EQ(zigzag_tracker_new(5, 11).half, 5u);

    // The only peak, bar 6, is followed by a single bar, too few to confirm it at the default
    // depth.
    const auto few = zigzag_bars(8, 6, 20);
    const auto none = run_study("zigzag", {}, few);
    EXPECT_FALSE(none.drawings);  // no pivot yet: empty lists
    EXPECT_FALSE(run_study("auto_fib", {}, few).drawings);

    const auto bars = zigzag_bars(60, 6, 20);
    const auto zz = run_study("zigzag", {}, bars);
    ASSERT_TRUE(zz.drawings);
    const auto& d = *zz.drawings;
    ASSERT_GE(d.labels.size(), 3u);
    // First pivot: price only; later ones: price and change, then the volume.
    EXPECT_EQ(d.labels[0].text.str().find('\n'), std::string::npos);
    EXPECT_NE(d.labels[1].text.str().find(" ("), std::string::npos);
    EXPECT_NE(d.labels[1].text.str().find('\n'), std::string::npos);
    EXPECT_EQ(d.labels[0].color, 0xFFFFFF00u);
    EXPECT_EQ(d.lines[0].width, 2.0);
    EXPECT_EQ(d.lines[0].color, 0x2962FFFFu);
    // Pivots alternate.
    for (std::size_t i = 1; i < d.labels.size(); ++i) EXPECT_NE(d.labels[i].style, d.labels[i - 1].style);

    const auto pct = run_study(
        "zigzag", inputs({{"diff", std::string("Percent")}, {"show_vol", false}, {"show_price", false}}), bars);
    EXPECT_EQ(pct.drawings->labels.size() + 1, d.labels.size());  // the first pivot has no text
    // With the first pivot unlabelled, labels[0] belongs to the second pivot here, the first that
    // has a change to show.
    EXPECT_NE(pct.drawings->labels[0].text.str().find("%)"), std::string::npos);
}

TEST(ZigzagRows, ExactLabelsAndLegVolumes) {
    // Depth 2 tests one bar on each side: a high on bar 1, a low on bar 2, a high on bar 3.
    const std::vector<Bar> bars = {Bar{0, 9.5, 10, 9, 9.5, 100}, Bar{1, 11.5, 12, 11, 11.5, 200},
                                   Bar{2, 9.5, 11, 8, 9.5, 300}, Bar{3, 11.5, 13, 10, 11.5, 1'000'000},
                                   Bar{4, 11.5, 12, 11, 11.5, 0}};
    const auto zz = run_study("zigzag", inputs({{"depth", std::int64_t{2}}}), bars);
    ASSERT_TRUE(zz.drawings);
    const auto& d = *zz.drawings;
    ASSERT_EQ(d.labels.size(), 3u);
    EXPECT_EQ(d.labels[0].text, "12");
    // The low of 8 is 4 below the high of 12. Its leg holds bar 2 alone: when bar 3 confirms it
    // the sum is 1,000,300, and the 1,000,000 of bar 3 goes to the next leg.
    EXPECT_EQ(d.labels[1].text, "8 (-4)\n300");
    EXPECT_EQ(d.labels[2].text, "13 (+5)\n1M");
    EXPECT_EQ(d.labels[0].style, "label_down");
    EXPECT_EQ(d.labels[1].style, "label_up");
    // Two lines join the three pivots and the third is the leg still forming, which disappears
    // below when extend is off.
    ASSERT_EQ(d.lines.size(), 3u);
    EXPECT_EQ(d.lines[0].x1, 1);
    EXPECT_EQ(d.lines[0].x2, 2);
    EXPECT_EQ(d.lines[2].x2, 4);  // the forming leg to the last close
    EXPECT_EQ(d.lines[2].y2, 11.5);

    const auto pct = run_study(
        "zigzag",
        inputs({{"depth", std::int64_t{2}}, {"diff", std::string("Percent")}, {"show_vol", false}, {"extend", false}}),
        bars);
    // The change is relative to the pivot before: -4 / 12 gives -33.33% and +5 / 8 gives +62.50%.
    EXPECT_EQ(pct.drawings->labels[1].text, "8 (-33.33%)");
    EXPECT_EQ(pct.drawings->labels[2].text, "13 (+62.50%)");
    EXPECT_EQ(pct.drawings->lines.size(), 2u);

    const auto vol_only =
        run_study("zigzag", inputs({{"depth", std::int64_t{2}}, {"show_price", false}, {"show_change", false}}), bars);
    // Volume is the only text left and the first pivot shows none, so three pivots give two
    // labels.
    ASSERT_EQ(vol_only.drawings->labels.size(), 2u);
    EXPECT_EQ(vol_only.drawings->labels[0].text, "300");
}

TEST(FibRows, RetracementLevels) {
    const auto bars = zigzag_bars(60, 6, 20);
    const auto fib = run_study("auto_fib", {}, bars);
    ASSERT_TRUE(fib.drawings);
    const auto& d = *fib.drawings;
    EXPECT_EQ(d.lines.size(), 11u + 1u);  // the levels and one dashed pivot line
    EXPECT_EQ(d.lines.back().style, "dashed");
    // One box fills each gap between neighbouring levels, so there is one fewer than the levels.
    EXPECT_EQ(d.boxes.size(), 10u);
    EXPECT_EQ(d.labels.size(), 11u);
    EXPECT_EQ(d.labels[4].style, "label_right");
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    // Index 4 is the fifth level in the order 0, 0.236, 0.382, 0.5, 0.618.
    EXPECT_EQ(d.labels[4].text.str().rfind("0.618 (", 0), 0u);
    EXPECT_EQ(d.lines[0].extend, "right");
    // Level 0 sits on the last pivot, level 1 on the one before it.
    EXPECT_EQ(d.lines[0].y1, d.lines[11].y2);
    EXPECT_EQ(d.lines[6].y1, d.lines[11].y1);

    const auto ext = run_study("auto_fib_ext", inputs({{"levels_format", std::string("Percent")}}), bars);
    ASSERT_TRUE(ext.drawings);
    EXPECT_EQ(ext.drawings->lines.size(), 11u + 2u);
    EXPECT_EQ(ext.drawings->labels[7].text.str().rfind("161.8% (", 0), 0u);

    // Starts from the study's defaults so that only the level switches differ. With all eleven
    // off, the dashed pivot line is what remains.
    Inputs off = default_inputs(find_builtin("auto_fib")->inputs);
    for (const char* k : {"l0", "l0236", "l0382", "l05", "l0618", "l0786", "l1", "l1618", "l2618", "l3618", "l4236"}) {
        off.values[k] = false;
    }
    const auto bare = run_study("auto_fib", off, bars);
    ASSERT_TRUE(bare.drawings);
    EXPECT_EQ(bare.drawings->lines.size(), 1u);
}

TEST(PivotRows, AutoTimeframeAndPeriods) {
    struct Case {
        std::uint32_t count;
        TimeUnit unit;
        // Zero marks yearly periods, which have no fixed length because of leap years; their start
        // is checked instead.
        std::int64_t period_ms;  // spacing of the drawn periods
    };
    std::vector<Bar> bars;
    // The 800 days run from 2023 into 2025. The year 2023 supplies levels but draws none, which
    // makes 2024 the first yearly period on the chart.
    for (int i = 0; i < 800; ++i) bars.push_back(Bar{utc_ms(2023, 1, 2) + i * kDay, 10, 12, 8, 11, 1});
    const Case cases[] = {{15, TimeUnit::Minute, kDay}, {16, TimeUnit::Minute, 7 * kDay}, {1, TimeUnit::Hour, 7 * kDay},
                          {24, TimeUnit::Hour, 0},      {1, TimeUnit::Week, 0},           {1, TimeUnit::Month, 0}};
    for (const auto& c : cases) {
        // The bars stay daily throughout; only the count and unit change, so the period must
        // follow the stated interval and not the spacing of the bars. Fifteen minutes still gives
        // daily periods, sixteen already weekly ones.
        const auto p = run_study("pivots_std", {}, bars, c.count, c.unit);
        ASSERT_TRUE(p.drawings);
        const auto& line = p.drawings->lines.front();
        EXPECT_EQ(line.xloc, XLoc::BarTime);
        if (c.period_ms > 0) {
            EXPECT_EQ(line.x2 - line.x1, c.period_ms);
        } else {
            EXPECT_EQ(line.x1, utc_ms(2024, 1, 1));  // yearly periods
        }
    }
    // Weekly periods start on Monday; a Sunday bar belongs to the week before.
    const auto weekly =
        run_study("pivots_std", inputs({{"tf", std::string("Weekly")}, {"back", std::int64_t{1}}}),
                  std::vector<Bar>{Bar{utc_ms(2024, 1, 7), 1, 2, 0, 1, 1}, Bar{utc_ms(2024, 1, 8), 1, 2, 0, 1, 1}});
    ASSERT_TRUE(weekly.drawings);
    EXPECT_EQ(weekly.drawings->lines[0].x1, utc_ms(2024, 1, 8));
    // The Sunday bar alone makes up the previous week, so the pivot is (2 + 0 + 1) / 3 = 1.
    EXPECT_EQ(weekly.drawings->labels[0].text, "P (1)");
    const auto quarterly =
        run_study("pivots_std", inputs({{"tf", std::string("Quarterly")}}),
                  std::vector<Bar>{Bar{utc_ms(2024, 3, 31), 1, 2, 0, 1, 1}, Bar{utc_ms(2024, 4, 1), 1, 2, 0, 1, 1}});
    EXPECT_EQ(quarterly.drawings->lines[0].x1, utc_ms(2024, 4, 1));
    EXPECT_EQ(quarterly.drawings->lines[0].x2, utc_ms(2024, 7, 1));
    // A bar back in time starts the period it falls in, as does the next one
    // in the period before it.
    const auto back_in_time =
        run_study("pivots_std", inputs({{"tf", std::string("Weekly")}, {"back", std::int64_t{3}}}),
                  std::vector<Bar>{Bar{utc_ms(2024, 1, 8), 1, 2, 0, 1, 1}, Bar{utc_ms(2024, 1, 10), 1, 3, 0, 1, 1},
                                   Bar{utc_ms(2024, 1, 7), 1, 2, 0, 1, 1}, Bar{utc_ms(2024, 1, 9), 1, 2, 0, 1, 1}});
    ASSERT_TRUE(back_in_time.drawings);
    // The four bars form three periods: the 8th with the 10th, the 7th, and the 9th. The first has
    // no predecessor and draws nothing, which leaves two sets of eleven lines.
    ASSERT_EQ(back_in_time.drawings->lines.size(), 22u);
    EXPECT_EQ(back_in_time.drawings->lines[0].x1, utc_ms(2024, 1, 1));
    EXPECT_EQ(back_in_time.drawings->lines[0].y1, (3 + 0 + 1) / 3.0);  // the week of the 8th and 10th
    EXPECT_EQ(back_in_time.drawings->lines[11].x1, utc_ms(2024, 1, 8));
    EXPECT_EQ(back_in_time.drawings->lines[11].y1, (2 + 0 + 1) / 3.0);  // the 7th alone
    // The first period draws nothing.
    EXPECT_FALSE(run_study("pivots_std", {}, std::vector<Bar>{Bar{utc_ms(2024, 1, 8), 1, 2, 0, 1, 1}}, 1, TimeUnit::Day)
                     .drawings);
}

TEST(PivotRows, LevelFormulas) {
    // Previous period: O 10, H 12, L 8, C 11; the next period opens at 13.
    const std::vector<Bar> bars = {Bar{utc_ms(2024, 1, 8), 10, 12, 8, 11, 1},
                                   Bar{utc_ms(2024, 1, 9), 13, 14, 12, 13, 1}};
    struct Case {
        const char* type;
        std::size_t count;
        double p;
        double r1;
    };
    // P is 31 / 3, about 10.33. Woodie uses the new open of 13 in place of the close, so its pivot
    // is 46 / 4 = 11.5. DM counts the high twice because the close of 11 is above the open of 10,
    // giving 43 / 4 = 10.75. An unknown type such as "Other" must act like Traditional.
    const double P = (12 + 8 + 11) / 3.0;
    const Case cases[] = {{"Traditional", 11, P, 2 * P - 8},
                          {"Fibonacci", 7, P, P + 0.382 * 4},
                          {"Woodie", 9, (12 + 8 + 2 * 13.0) / 4, 2 * ((12 + 8 + 2 * 13.0) / 4) - 8},
                          {"Classic", 9, P, 2 * P - 8},
                          {"DM", 3, (2 * 12 + 8 + 11) / 4.0, (2 * 12 + 8 + 11) / 2.0 - 8},
                          {"Camarilla", 11, P, 11 + 1.1 * 4 / 12},
                          {"Other", 11, P, 2 * P - 8}};
    for (const auto& c : cases) {
        const auto p =
            run_study("pivots_std", inputs({{"type", std::string(c.type)}, {"tf", std::string("Daily")}}), bars);
        ASSERT_TRUE(p.drawings) << c.type;
        ASSERT_EQ(p.drawings->lines.size(), c.count) << c.type;
        EXPECT_DOUBLE_EQ(p.drawings->lines[0].y1, c.p) << c.type;
        EXPECT_DOUBLE_EQ(p.drawings->lines[1].y1, c.r1) << c.type;
    }
    const auto plain =
        run_study("pivots_std", inputs({{"labels", false}, {"prices", false}, {"tf", std::string("Daily")}}), bars);
    EXPECT_TRUE(plain.drawings->labels.empty());
    EXPECT_FALSE(plain.drawings->lines.empty());
}

TEST(ChannelRows, RegressionChannel) {
    std::vector<Bar> bars;
    for (int i = 0; i < 120; ++i) {
        // A steady rise of 0.5 a bar, with closes alternately 1 below and 1 above it, gives the
        // fit a known slope and some scatter.
        const double c = 50 + 0.5 * i + (i % 2 ? 1.0 : -1.0);
        bars.push_back(Bar{i * kDay, c, c + 2, c - 2, c, 1});
    }
    // The default length needs 100 bars, so 99 draw nothing. The next line asks for a length of 1,
    // through which no slope can be fitted.
    EXPECT_FALSE(run_study("linreg_channel", {}, std::vector<Bar>(bars.begin(), bars.begin() + 99)).drawings);
    EXPECT_FALSE(run_study("linreg_channel", inputs({{"length", std::int64_t{1}}}), bars).drawings);
    const auto ch = run_study("linreg_channel", {}, bars);
    ASSERT_TRUE(ch.drawings);
    const auto& d = *ch.drawings;
    ASSERT_EQ(d.lines.size(), 3u);
    ASSERT_EQ(d.linefills.size(), 2u);
    // The window is the last 100 of 120 bars, numbers 20 to 119, which spans 99 steps.
    EXPECT_EQ(d.lines[0].x1, 20);
    EXPECT_EQ(d.lines[0].x2, 119);
    // The alternating closes tilt the fitted line by about 0.06 over the window, hence the
    // tolerance.
    EXPECT_NEAR(d.lines[0].y2 - d.lines[0].y1, 0.5 * 99, 0.1);
    EXPECT_EQ(d.lines[0].color, 0xFF5252FFu);
    EXPECT_EQ(d.linefills[0].color, 0x2196F326u);
    ASSERT_EQ(d.labels.size(), 1u);
    EXPECT_EQ(d.labels[0].text.str().rfind("0.99", 0), 0u);

    // Without deviations the bands pass through the farthest high and low.
    const auto raw =
        run_study("linreg_channel", inputs({{"use_up", false}, {"use_dn", false}, {"pearson", false}}), bars);
    // Odd bars close 1 above the trend and their high is 2 above the close, so the farthest high
    // is 3 above the middle line.
    EXPECT_NEAR(raw.drawings->lines[1].y2 - raw.drawings->lines[0].y2, 3.0, 0.1);
    EXPECT_TRUE(raw.drawings->labels.empty());

    std::vector<Bar> flat(120, Bar{0, 5, 5, 5, 5, 1});
    // Constant prices have no variance, which makes the correlation zero divided by zero; the
    // label must read "0" and not NaN.
    EXPECT_EQ(run_study("linreg_channel", {}, flat).drawings->labels[0].text, "0");
}

}  // namespace
