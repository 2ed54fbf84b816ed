// The second wave of built-ins.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>

#include "series/builtins/wave2.hpp"
#include "series/civil_date.hpp"
#include "tests/series/series_support.hpp"
#include "tests/support/same_bits.hpp"

namespace {

using namespace orv::series;
using orv::test::close_bars;
using orv::test::inputs;
using orv::test::kDay;
using orv::test::kHour;
using orv::test::run_study;
using orv::test::utc_ms;

// Checks the second group of studies, and the window, pivot, average and moon helpers behind some
// of them, against hand-worked numbers or slow reference versions written out here. A study is run
// through run_study, and its plots are compared bar by bar with the reference, missing values
// included. Several studies work out results from bars shown ahead, so the tests also step a state
// with no such view, grow a study bar by bar, or show it bars that differ from those it then
// steps. The awkward bars supply gaps, ties and flat stretches for these comparisons.
std::vector<double> ramp(int n, double start = 1.0, double step = 1.0) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(start + step * i);
    return v;
}

TEST(Wave2Rows, VolumeFlow) {
    const auto bars = close_bars({5, 5, 6, 4});
    // The bar's volume, 1000 here, takes the sign of the close's change. The first bar has no
    // change and the second repeats the close, so both give 0.
    EXPECT_EQ(run_study("net_volume", {}, bars).outputs.values[0], (std::vector<double>{0, 0, 1000, -1000}));

    std::vector<Bar> flat_range = {Bar{0, 1, 2, 1, 2, 100}, Bar{1, 3, 3, 3, 1, 500}, Bar{2, 3, 3, 3, 3, NAN}};
    // With both lengths at 1 the two averages are the running total itself and cancel to 0. A
    // total that had turned NaN would give NaN - NaN, so the 0 on the last bar shows that neither
    // the bar without range nor the missing volume spoiled it.
    const auto cho = orv::test::run_study("chaikin_osc",
                                          inputs({{"short", std::int64_t{1}}, {"long", std::int64_t{1}}}), flat_range);
    EXPECT_EQ(cho.outputs.values[0][2], 0.0);  // total never becomes NaN
}

TEST(Wave2Rows, ConnorsRsiRankCountsOnlyValuesStrictlyBelow) {
    // Rank length 2: closes 8, 10 (+25%), 12.5 (+25%), 12.5 (0%), 15.625 (+25%).
    // On the last bar the earlier two changes are 0% (below) and +25% (a tie): rank 50.
    const auto bars = close_bars({8.0, 10.0, 12.5, 12.5, 15.625});
    const auto crsi = run_study("crsi", inputs({{"lenroc", std::int64_t{2}}}), bars);
    RsiState price = rsi_new(3), streak = rsi_new(2);
    // The run of rises or falls up to each close: two rises give 1 then 2, an equal close resets
    // to 0, and the next rise starts again at 1. The first close, with nothing before it, counts
    // as -1.
    const double streaks[] = {-1, 1, 2, 0, 1};
    double rsi1 = 0, rsi2 = 0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        rsi1 = rsi_update(price, bars[i].close);
        rsi2 = rsi_update(streak, streaks[i]);
    }
    // The result is the plain mean of three parts: the RSI of the closes over 3 bars, the RSI of
    // the streak over 2, and the percent rank of the last change, which is one of two, or 50.
    EXPECT_NEAR(crsi.outputs.values[0][4], (rsi1 + rsi2 + 50.0) / 3.0, 1e-12);
}

TEST(Wave2Rows, ConnorsRsiOverAFlatSeries) {
    // A flat price has no losses and its streak never falls, so both RSI parts are 100. With a
    // rank of 0 the result is 200 / 3, about 66.67.
    const auto flat = close_bars(std::vector<double>(104, 10.0));
    const auto crsi = run_study("crsi", {}, flat);
    EXPECT_EQ(orv::test::first_value(crsi.outputs.values[0]), 100);
    // Every rate of change ties with the current one, and ties are not below it: rank 0.
    EXPECT_NEAR(crsi.outputs.values[0][100], (100.0 + 100.0 + 0.0) / 3.0, 1e-12);
    EXPECT_NEAR(crsi.outputs.values[0][101], (100.0 + 100.0 + 0.0) / 3.0, 1e-12);
}

TEST(Wave2Rows, MomentumOscillators) {
    const auto rising = close_bars(ramp(40));
    const auto rvi = run_study("rvi", {}, rising);
    EXPECT_EQ(orv::test::first_value(rvi.outputs.values[0]), 22);
    // With every close above the last, all of the deviation falls on the rising side, so the ratio
    // is exactly 100.
    EXPECT_EQ(rvi.outputs.values[0][30], 100.0);

    const auto bars = orv::test::wandering_bars(80);
    const auto smii = run_study("smi_ergodic", {}, bars);
    const auto smio = run_study("smi_ergodic_osc", {}, bars);
    // The oscillator is the indicator less its signal line on every bar. same_value is used
    // because the warm-up bars are NaN on both sides, and NaN never equals NaN under ==.
    for (std::size_t i = 0; i < bars.size(); ++i) {
        EXPECT_TRUE(
            orv::test::same_value(smio.outputs.values[0][i], smii.outputs.values[0][i] - smii.outputs.values[1][i]));
    }
    const auto flat = close_bars(std::vector<double>(40, 3.0));
    // A series that never moves leaves these ratios with a zero divisor, and they must then give
    // no value on any bar; first_value reports that as -1.
    EXPECT_EQ(orv::test::first_value(run_study("rvi", {}, flat).outputs.values[0]), -1);
    EXPECT_EQ(orv::test::first_value(run_study("smi_ergodic", {}, flat).outputs.values[0]), -1);
    EXPECT_EQ(orv::test::first_value(run_study("rvgi", {}, flat).outputs.values[0]), -1);

    RollingWindow w = window_new(4);
    for (double v : {1.0, 2.0, 3.0}) window_push(w, v);
    // Three values do not fill the four-value window, so there is no average yet. Once 4 arrives
    // the weights are 1, 2, 2, 1 sixths: (4 + 6 + 4 + 1) / 6 = 2.5.
    EXPECT_TRUE(std::isnan(window_swma4(w)));
    window_push(w, 4.0);
    EXPECT_DOUBLE_EQ(window_swma4(w), 4.0 / 6 + 2 * 3.0 / 6 + 2 * 2.0 / 6 + 1.0 / 6);
}

TEST(Wave2Rows, RankCorrelation) {
    struct Case {
        std::vector<double> prices;
        double want;
    };
    // Rising and falling prices rank exactly with or against time. In the flat case all ten values
    // share rank 5.5, so the squared differences sum to 82.5 and 1 - 6 * 82.5 / 990 = 0.5, or 50
    // rather than 0.
    const Case cases[] = {{ramp(12), 100.0}, {ramp(12, 50, -1), -100.0}, {std::vector<double>(12, 4.0), 50.0}};
    for (const auto& c : cases) {
        const auto rci = run_study("rci", {}, close_bars(c.prices));
        EXPECT_DOUBLE_EQ(rci.outputs.values[0][11], c.want);
    }
    // A length of 1 makes the divisor (1 * 1 - 1) * 1 zero, so no bar gets a value.
    EXPECT_EQ(orv::test::first_value(
                  run_study("rci", inputs({{"length", std::int64_t{1}}}), close_bars(ramp(5))).outputs.values[0]),
              -1);
    // Ties share the mean of their ranks: compare with the pairwise definition.
    const std::vector<double> tied = {3, 1, 3, 2, 2, 5, 1, 3, 4, 4};
    const auto rci = run_study("rci", {}, close_bars(tied));
    double s = 0;
    for (int t = 1; t <= 10; ++t) {
        // t counts back from the newest bar, so t = 1 reads the last price and t = 10 the first.
        const double v = tied[10 - t];
        int g = 0, e = 0;
        for (double o : tied) {
            g += o > v;
            e += o == v;
        }
        // e includes the value itself, so a price without ties gets g + 1. The newest price, 4,
        // has one greater value and one twin: 1 + (2 + 1) / 2 = 2.5, the mean of ranks 2 and 3.
        const double rank = g + (e + 1) / 2.0;
        s += (t - rank) * (t - rank);
    }
    EXPECT_DOUBLE_EQ(rci.outputs.values[0][9], (1 - 6 * s / ((100.0 - 1) * 10)) * 100);
}

// The pairwise definition: the price rank counts the greater values plus the
// mean position among equal ones.
double pairwise_rci(const std::vector<double>& newest_first) {
    // The window must hold at least two prices: for one, the divisor at the end is zero and the
    // result is NaN.
    const std::size_t n = newest_first.size();
    double s = 0;
    for (std::size_t t = 1; t <= n; ++t) {
        const double v = newest_first[t - 1];
        // Every comparison with NaN is false, so without this check a missing price would quietly
        // get rank 0.5 and the sum would look valid. One gap makes the whole window missing.
        if (std::isnan(v)) return NAN;
        int g = 0, e = 0;
        for (double o : newest_first) {
            g += o > v;
            e += o == v;
        }
        const double rank = g + (e + 1) / 2.0;
        s += (double(t) - rank) * (double(t) - rank);
    }
    const double dn = double(n);
    return (1 - 6 * s / ((dn * dn - 1) * dn)) * 100;
}

TEST(Wave2Rows, RankCorrelationRibbonMatchesPairwiseDefinition) {
    std::vector<double> prices;
    std::uint64_t seed = 99;
    for (int i = 0; i < 300; ++i) {
        // Unsigned arithmetic wraps by definition, so the same prices come out on every run and
        // platform. The shift drops the low bits, which repeat soonest in this kind of generator.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        prices.push_back(double((seed >> 33) % 7));  // many ties
    }
    // Each length must go missing for as long as the gap is in its window and then recover: a
    // 40-bar window is NaN from bar 120 to 159 and has a value again at 160.
    prices[120] = NAN;
    // The lengths in any order, equal ones, and short ones.
    const std::array<std::int64_t, 3> cases[] = {{5, 12, 40}, {40, 12, 5}, {7, 7, 30}, {2, 3, 2}, {50, 10, 30}};
    for (const auto& lengths : cases) {
        const auto ribbon =
            run_study("rci_ribbon", inputs({{"short", lengths[0]}, {"middle", lengths[1]}, {"long", lengths[2]}}),
                      close_bars(prices));
        for (std::size_t p = 0; p < 3; ++p) {
            const std::size_t n = std::size_t(lengths[p]);
            for (std::size_t i = 0; i < prices.size(); ++i) {
                // Stays NaN until n prices have arrived, so the warm-up of each length is checked
                // as well as its values.
                double want = NAN;
                if (i + 1 >= n) {
                    std::vector<double> window;
                    // The newest price goes in first, the order pairwise_rci needs: filled the
                    // other way round, time ranks would reverse and the result would change sign.
                    for (std::size_t k = 0; k < n; ++k) window.push_back(prices[i - k]);
                    want = pairwise_rci(window);
                }
                ASSERT_TRUE(orv::test::same_value(ribbon.outputs.values[p][i], want))
                    << lengths[0] << "," << lengths[1] << "," << lengths[2] << ": " << n << " at " << i;
            }
        }
    }
}

TEST(Wave2Rows, PivotsAndChopZone) {
    // Two values on each side and the candidate between them make five, so a window for
    // pivot_value needs left + right + 1 places. After the fifth push it holds 1, 2, 5, 5, 3: the
    // middle 5 is above both on its left and not below either on its right.
    RollingWindow w = window_new(5);
    std::vector<double> got;
    for (double h : {1.0, 2.0, 5.0, 5.0, 3.0, 2.0}) {
        window_push(w, h);
        got.push_back(pivot_value(w, 2, 2, true));
    }
    EXPECT_TRUE(std::isnan(got[3]));
    EXPECT_EQ(got[4], 5.0);           // the first 5, confirmed two bars later
    EXPECT_TRUE(std::isnan(got[5]));  // the second 5 has an equal value before it
    EXPECT_EQ(
        orv::test::first_value(run_study("pivots_hl", {}, close_bars(std::vector<double>(40, 1.0))).outputs.values[0]),
        -1);

    const auto bars = orv::test::wandering_bars(60);
    const auto cz = run_study("chop_zone", {}, bars);
    // The plotted height is 1 on every bar, warm-up included; what the study has to say is carried
    // by the colour flag alone.
    for (std::size_t i = 0; i < bars.size(); ++i) EXPECT_EQ(cz.outputs.values[0][i], 1.0);
    for (std::size_t i = 0; i < 34; ++i) EXPECT_EQ(cz.outputs.plot_flags[0][i], 8) << i;
    const auto flat = run_study("chop_zone", {}, close_bars(std::vector<double>(50, 2.0)));
    // Flag 8 is also the answer for prices that never move, not just for the bars before the first
    // result.
    EXPECT_EQ(flat.outputs.plot_flags[0][45], 8);
}

// Bars with the cases a row's own shortcuts could miss: missing highs, lows
// and closes, repeated highs and lows (ties), a flat stretch and signed zeros.
std::vector<Bar> awkward_bars(std::size_t n) {
    auto bars = orv::test::wandering_bars(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 97 == 5) bars[i].high = NAN;
        if (i % 89 == 7) bars[i].low = NAN;
        if (i % 211 == 9) bars[i].close = NAN;
        // Copies run after the gaps are set, so a copied high can itself be missing, and a copy
        // can also fill a gap made just above.
        if (i % 13 == 3 && i >= 3) bars[i].high = bars[i - 3].high;
        if (i % 17 == 4 && i >= 2) bars[i].low = bars[i - 2].low;
    }
    // The flat stretch replaces whole bars, gaps included, and keeps only their times, so for
    // forty bars windows can have zero range.
    for (std::size_t i = 600; i < 640 && i < n; ++i) bars[i] = Bar{bars[i].time, 2.0, 2.0, 2.0, 2.0, 10.0};
    // Negative zero equals zero in comparisons but has another sign bit, so it can change which of
    // two equal values a minimum or maximum returns.
    if (n > 700) bars[700].open = bars[700].close = -0.0;
    // Twin peaks and troughs one to four bars apart.
    for (std::size_t apart = 1; apart <= 4; ++apart) {
        // The pairs land at 840, 880, 920 and 960. For a distance of 2, the twin highs are bars
        // 880 and 882 and the twin lows bars 900 and 902.
        const std::size_t at = 800 + 40 * apart;
        if (at + 20 >= n) break;
        bars[at].high = bars[at + apart].high = 9000.0;
        bars[at + 20].low = bars[at + 20 + apart].low = 0.125;
    }
    return bars;
}

// Each committed bar's values from the row's state stepped alone, shown no bars ahead.
std::vector<std::vector<double>> stepped_alone(const std::string& id, const Inputs& in, const std::vector<Bar>& bars) {
    const BuiltinEntry& entry = *find_builtin(id);
    // Made only for its inputs: the state below is built from the settings as the study holds
    // them, so this run and run_study start from the same ones.
    const StudyInstance inst = create_study(entry, in);
    // This state never has look_ahead called on it, so each value comes from the bars already
    // stepped. That is what makes it a reference for the rows that use such a view.
    std::unique_ptr<Study> state = entry.factory(inst.inputs);
    StepOutputs out;
    out.resize(entry.plots.size(), entry.fills.size());
    std::vector<std::vector<double>> values(entry.plots.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // Cleared before each step so that a plot the step leaves unset cannot carry the value of
        // the bar before.
        out.reset();
        state->step(BarCtx{i, bars.size(), bars[i]}, out);
        for (std::size_t p = 0; p < values.size(); ++p) values[p].push_back(out.values[p]);
    }
    return values;
}

// Rows that take their windows' extremes or sums from the bars ahead give
// every committed bar what their plain steps give, on awkward bars too.
TEST(Wave2Rows, RowsWorkedOutAheadGiveTheirPlainSteps) {
    // Long enough to take in every special case of awkward_bars, the last of which ends at bar
    // 984, with plain bars after it.
    const auto bars = awkward_bars(1500);
    const struct {
        const char* id;
        Inputs in;
    } cases[] = {
        {"rvgi", {}},
        {"rvgi", inputs({{"length", std::int64_t{1}}})},
        {"rvgi", inputs({{"length", std::int64_t{40}}})},
        {"dc", {}},
        {"smi", {}},
        {"chop_zone", {}},
        {"ckstop", {}},
        {"ckstop", inputs({{"p", std::int64_t{3}}, {"q", std::int64_t{20}}})},
        {"pivots_hl", {}},
        {"pivots_hl", inputs({{"left", std::int64_t{2}}, {"right", std::int64_t{7}}})},
        {"stderr_bands", {}},
        {"stderr_bands", inputs({{"smooth", std::int64_t{1}}, {"length", std::int64_t{5}}})},
        {"stderr_bands", inputs({{"smooth", std::int64_t{12}}})},
        {"crsi", {}},
        {"crsi", inputs({{"lenroc", std::int64_t{3}}})},
        {"crsi", inputs({{"lenroc", std::int64_t{250}}})},
        {"alma", {}},
        {"alma", inputs({{"length", std::int64_t{3}}})},
        {"alma", inputs({{"length", std::int64_t{40}}, {"floor", true}})},
        {"kama", {}},
        {"kama", inputs({{"length", std::int64_t{3}}})},
        {"kama", inputs({{"length", std::int64_t{45}}})},
        {"hamming", {}},
        {"hamming", inputs({{"length", std::int64_t{1}}})},
        {"hamming", inputs({{"length", std::int64_t{33}}})},
        {"hma", {}},
        {"hma", inputs({{"length", std::int64_t{2}}})},
        {"hma", inputs({{"length", std::int64_t{50}}})},
    };
    for (const auto& c : cases) {
        const auto want = stepped_alone(c.id, c.in, bars);
        const auto got = run_study(c.id, c.in, bars).outputs.values;
        // The plot counts are checked first, because the loops below index both results by the
        // reference's count.
        ASSERT_EQ(got.size(), want.size()) << c.id;
        // The last bar is the forming one, stepped on a copy.
        for (std::size_t p = 0; p < want.size(); ++p)
            for (std::size_t i = 0; i < bars.size(); ++i)
                ASSERT_TRUE(orv::test::same_value(got[p][i], want[p][i]))
                    << c.id << " plot " << p << " bar " << i << ": " << got[p][i] << " vs " << want[p][i];
    }
}

// The pivot rule spelled out: the candidate `right` values back, every value
// of the `left` before it below it (above it, for a low) and none of the
// `right` after it above it, missing values passed over.
double pivot_by_rule(const std::vector<Bar>& bars, std::size_t i, std::size_t left, std::size_t right, bool highs) {
    // The first bar with a full window is left + right. Returning before that also keeps the
    // unsigned subtractions below from wrapping round.
    if (i < left + right) return NAN;
    auto price = [&](std::size_t k) { return highs ? bars[k].high : bars[k].low; };
    // A pivot is known only `right` bars late. With 2 and 2 at bar 4, the candidate is bar 2, bars
    // 0 and 1 are its left side, and bars 3 and 4 its right.
    const double c = price(i - right);
    if (std::isnan(c)) return NAN;
    // The left side is strict, so an equal value there rules the candidate out. The right side
    // below allows equals, and so the earliest of a group of equal highs is the one marked.
    for (std::size_t k = i - right - left; k < i - right; ++k)
        if (!std::isnan(price(k)) && !(highs ? price(k) < c : price(k) > c)) return NAN;
    for (std::size_t k = i - right + 1; k <= i; ++k)
        if (!std::isnan(price(k)) && !(highs ? price(k) <= c : price(k) >= c)) return NAN;
    return c;
}

// The pivot marks are those of the rule, bar by bar, whatever the two sides'
// lengths and however many values are missing or tied.
TEST(Wave2Rows, PivotMarksFollowTheWindowRule) {
    const auto bars = awkward_bars(1200);
    const std::pair<std::int64_t, std::int64_t> sides[] = {{10, 10}, {1, 1}, {2, 7}, {7, 2}, {1, 30}};
    for (const auto& [left, right] : sides) {
        const auto got = run_study("pivots_hl", inputs({{"left", left}, {"right", right}}), bars).outputs.values;
        // A second check runs beside the study: pivot_value on a plain window must agree with the
        // written rule too, so the helper and the study cannot drift apart.
        RollingWindow highs = window_new(std::size_t(left + right + 1));
        std::size_t marks = 0;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const double high = pivot_by_rule(bars, i, std::size_t(left), std::size_t(right), true);
            const double low = pivot_by_rule(bars, i, std::size_t(left), std::size_t(right), false);
            // Must come before the comparison: the window has to include bar i for its candidate
            // to be bar i - right, the one the rule looks at.
            window_push(highs, bars[i].high);
            ASSERT_TRUE(orv::test::same_value(pivot_value(highs, std::size_t(left), std::size_t(right), true), high))
                << left << "/" << right << " window rule at " << i;
            marks += std::size_t(!std::isnan(high)) + std::size_t(!std::isnan(low));
            ASSERT_TRUE(orv::test::same_value(got[0][i], high)) << left << "/" << right << " high at " << i;
            ASSERT_TRUE(orv::test::same_value(got[1][i], low)) << left << "/" << right << " low at " << i;
        }
        // Two results that are NaN throughout would also match, so the test asks for more than
        // twenty real pivots for each pair of sides.
        EXPECT_GT(marks, 20u) << left << "/" << right;
    }
}

TEST(Wave2Rows, RegressionMedianAndRules) {
    const auto line = close_bars(ramp(30));
    const auto se = run_study("stderr", {}, line);
    EXPECT_EQ(orv::test::first_value(se.outputs.values[0]), 20);
    // The closes lie on a straight line, so the regression leaves no error.
    EXPECT_NEAR(se.outputs.values[0][25], 0.0, 1e-9);
    const auto seb = run_study("stderr_bands", {}, line);
    EXPECT_NEAR(seb.outputs.values[0][25], 25.0, 1e-9);  // mean of the last three line values
    // With no error to add or subtract, both outer bands fall on the middle one. The close at
    // index 25 is 26, and the mean of 24, 25 and 26 is 25.
    EXPECT_NEAR(seb.outputs.values[1][25], 25.0, 1e-6);
    EXPECT_NEAR(seb.outputs.values[2][25], 25.0, 1e-6);

    const auto med = run_study("median", inputs({{"length", std::int64_t{4}}, {"source", std::string("close")}}),
                               close_bars({1, 4, 2, 3}));
    // With an even count the lower of the two middle values is taken: 1, 2, 3, 4 gives 2, not 2.5.
    EXPECT_EQ(med.outputs.values[1][3], 2.0);
    const auto gap = run_study("median", inputs({{"length", std::int64_t{3}}, {"source", std::string("close")}}),
                               close_bars({1, NAN, 3}));
    // The missing close is left out, and of the remaining 1 and 3 the lower is the median.
    EXPECT_EQ(gap.outputs.values[1][2], 1.0);

    const auto mr = run_study("majority_rule", {}, line);
    // At index 13 the 14-bar window still holds bar 0, which has no earlier close to beat, so 13
    // of 14 bars count. One bar later it has left and the share is 100.
    EXPECT_NEAR(mr.outputs.values[0][13], 13.0 / 14.0 * 100.0, 1e-12);
    EXPECT_EQ(mr.outputs.values[0][14], 100.0);

    const auto up = run_study("trend_strength", {}, line);
    // A steady rise gives 1 and a steady fall -1, though the second series moves twice as fast:
    // the size of the step does not matter. Without movement there is no value.
    EXPECT_NEAR(up.outputs.values[0][20], 1.0, 1e-12);
    const auto down = run_study("trend_strength", {}, close_bars(ramp(30, 100, -2)));
    EXPECT_NEAR(down.outputs.values[0][20], -1.0, 1e-12);
    EXPECT_EQ(orv::test::first_value(
                  run_study("trend_strength", {}, close_bars(std::vector<double>(30, 1))).outputs.values[0]),
              -1);

    const auto smi = run_study("smi", {}, close_bars(std::vector<double>(40, 9.0)));
    // Unlike the ratios above that go missing on flat prices, this one gives 0 when its range is
    // zero.
    EXPECT_EQ(smi.outputs.values[0][20], 0.0);

    const auto wc = run_study("woodies_cci", {}, orv::test::wandering_bars(40));
    EXPECT_EQ(wc.outputs.plot_flags[0][0], 1);  // missing CCI uses "Negative"
    // From index 13 on, the flag follows the sign of the value, with zero on the positive side.
    for (std::size_t i = 13; i < 40; ++i) {
        EXPECT_EQ(wc.outputs.plot_flags[0][i], wc.outputs.values[0][i] >= 0 ? 0 : 1);
    }
}

TEST(Wave2Rows, VolatilityStop) {
    const auto bars = orv::test::wandering_bars(60);
    const auto vs = run_study("volatility_stop", {}, bars);
    // The first bar has no earlier stop to follow, so it starts in an uptrend with the stop at its
    // own close.
    EXPECT_EQ(vs.outputs.values[0][0], bars[0].close);
    EXPECT_EQ(vs.outputs.plot_flags[0][0], 0);
    for (std::size_t i = 1; i < bars.size(); ++i) {
        const bool up = vs.outputs.plot_flags[0][i] == 0;
        // The stop sits below the price in an uptrend and above it in a downtrend.
        if (up) {
            // A stop equal to the close belongs to the uptrend, which is why this check allows
            // equality and the one for the downtrend does not.
            EXPECT_LE(vs.outputs.values[0][i], bars[i].close) << i;
        } else {
            EXPECT_GT(vs.outputs.values[0][i], bars[i].close) << i;
        }
    }
}

TEST(Wave2Rows, SessionAverages) {
    const auto daily = orv::test::wandering_bars(30);
    const auto twap = run_study("twap", {}, daily);
    for (std::size_t i = 0; i < daily.size(); ++i) {
        // Each daily bar is a session of its own, so the average restarts on every bar and equals
        // that bar's own mean price.
        EXPECT_EQ(twap.outputs.values[0][i], source_value(Source::Ohlc4, daily[i]));
    }
    const auto adr = run_study("adr", {}, daily);
    SmaState s = sma_new(14);
    for (std::size_t i = 0; i < daily.size(); ++i) {
        // On daily bars the study is a plain 14-bar average of high less low, warm-up included.
        EXPECT_TRUE(orv::test::same_value(adr.outputs.values[0][i], sma_update(s, daily[i].high - daily[i].low)));
    }
    // Intraday: constant through each day, first value on the 15th day.
    const auto hourly = orv::test::wandering_bars(24 * 16, utc_ms(2024, 3, 4), kHour);
    const auto adr_h = run_study("adr", {}, hourly, 1, TimeUnit::Hour);
    EXPECT_EQ(orv::test::first_value(adr_h.outputs.values[0]), 24 * 14);
    // Bars 336 and 359 are the first and last hours of the 15th day. Equal values show that the
    // running day's own range does not feed into the average while it forms.
    EXPECT_EQ(adr_h.outputs.values[0][24 * 14], adr_h.outputs.values[0][24 * 15 - 1]);
}

TEST(Wave2Rows, Volume24h) {
    std::vector<Bar> bars;
    for (int i = 0; i < 30; ++i) bars.push_back(Bar{i * kHour, 1, 1, 1, 1, 10});
    // Placed at hour 78, 49 hours after the bar before it, so all the earlier bars have left the
    // 24-hour window.
    bars.push_back(Bar{30 * kHour + 2 * kDay, 1, 1, 1, 1, 10});
    const auto v = run_study("volume_24h", {}, bars, 1, TimeUnit::Hour);
    EXPECT_EQ(v.outputs.values[0][0], 10.0);
    EXPECT_EQ(v.outputs.values[0][23], 240.0);
    // The window goes by time: at hour 29 it covers hours 6 to 29, so it still holds 24 bars of
    // 10.
    EXPECT_EQ(v.outputs.values[0][29], 240.0);
    EXPECT_EQ(v.outputs.values[0][30], 10.0);  // after a gap of more than a day

    // A missing or infinite volume is skipped instead of poisoning the sum for good.
    std::vector<Bar> bad = bars;
    bad[3].volume = NAN;
    bad[4].volume = INFINITY;
    const auto b = run_study("volume_24h", {}, bad, 1, TimeUnit::Hour);
    // At bar 4 only bars 0 to 2 count, giving 30. At bar 20 there are 21 bars less the two
    // skipped, so 190. By bar 29 both bad bars have left the window and the full 240 returns.
    EXPECT_EQ(b.outputs.values[0][4], 30.0);
    EXPECT_EQ(b.outputs.values[0][20], 190.0);
    EXPECT_EQ(b.outputs.values[0][29], 240.0);
    EXPECT_EQ(b.outputs.values[0][30], 10.0);
}

TEST(Wave2Rows, TradingSessions) {
    struct Case {
        std::int64_t time;
        Rgba want;
    };
    // London's colour shows at 14:00 UTC, and from 09:30 in New York that city's colour takes its
    // place. Start times are included and the end of a session is not, and London's opening
    // follows summer time: 08:00 UTC in January but 07:00 in July.
    const Case cases[] = {
        {utc_ms(2024, 1, 10, 14, 30), 0x08998114},  // Wednesday 09:30 New York
        {utc_ms(2024, 1, 13, 14, 30), 0},           // Saturday
        {utc_ms(2024, 1, 10, 14, 0), 0x2962FF14},   // 14:00 London, 09:00 New York
        {utc_ms(2024, 1, 10, 15, 0), 0x08998114},   // 15:00 London, 10:00 New York
        {utc_ms(2024, 1, 10, 8, 0), 0x2962FF14},    // 08:00 London in winter
        {utc_ms(2024, 7, 10, 7, 0), 0x2962FF14},    // 08:00 London in summer
        {utc_ms(2024, 7, 10, 6, 59), 0},
        {utc_ms(2024, 1, 10, 6, 0), 0},           // 15:00 Tokyo: the session has ended
        {utc_ms(2024, 1, 10, 1, 0), 0xF2364514},  // 10:00 Tokyo
    };
    for (const auto& c : cases) {
        const std::vector<Bar> bars = {Bar{c.time, 1, 1, 1, 1, 1}};
        EXPECT_EQ(orv::series::output_at(run_study("sessions", {}, bars, 1, TimeUnit::Hour).outputs.bg_colors, 0),
                  c.want)
            << c.time;
        // The same moments on daily bars get no shading, since such a bar spans whole sessions.
        EXPECT_EQ(orv::series::output_at(run_study("sessions", {}, bars, 1, TimeUnit::Day).outputs.bg_colors, 0), 0u);
    }
}

TEST(Wave2Rows, MoonPhases) {
    struct Case {
        std::int64_t from;
        std::int64_t want;
        std::uint8_t kind;
    };
    const std::int64_t new1 = utc_ms(2024, 1, 11, 11, 58);
    const auto first = moon_phase_event(utc_ms(2024, 1, 1));
    // Kind 0 is a new moon and 1 a full moon. The second search starts one millisecond after the
    // first event, so that it finds the next one and not the same one again.
    const Case cases[] = {{utc_ms(2024, 1, 1), new1, 0},
                          {first.first + 1, utc_ms(2024, 1, 25, 17, 55), 1},
                          {utc_ms(2024, 1, 26), utc_ms(2024, 2, 9, 23, 0), 0}};
    for (const auto& c : cases) {
        const auto [t, kind] = moon_phase_event(c.from);
        EXPECT_EQ(kind, c.kind);
        // The wanted times are given to the minute, so a result may be up to a minute away.
        EXPECT_LT(std::llabs(t - c.want), 60'000) << t - c.want;
    }
    std::vector<Bar> days;
    for (int i = 0; i < 60; ++i) days.push_back(Bar{utc_ms(2024, 1, 1) + i * kDay, 1, 1, 1, 1, 1});
    const auto moon = run_study("moon", {}, days);
    EXPECT_EQ(moon.outputs.values[0][10], 1.0);  // 11 January
    EXPECT_EQ(moon.outputs.values[1][24], 1.0);  // 25 January
    int marks = 0;
    for (std::size_t i = 0; i < days.size(); ++i)
        marks += !std::isnan(moon.outputs.values[0][i]) + !std::isnan(moon.outputs.values[1][i]);
    // The sixty days run to 29 February and hold two new moons and two full ones, each marked on
    // one bar only: indices 10, 24, 39 and 54.
    EXPECT_EQ(marks, 4);
}

TEST(Wave2Rows, Fractals) {
    auto bars = close_bars({1, 2, 5, 2, 1});
    // Mirrored lows give a trough on the same bar as the peak, so one series tests both
    // directions.
    for (auto& b : bars) b.low = -b.high;
    const auto f = run_study("fractals", {}, bars);
    // The middle bar, index 2, is confirmed only when the second bar after it arrives, so the mark
    // appears at index 4.
    EXPECT_EQ(f.outputs.values[1][4], 1.0);
    EXPECT_EQ(f.outputs.values[0][4], 1.0);
    EXPECT_TRUE(std::isnan(f.outputs.values[1][3]));
    const auto tie = run_study("fractals", {}, close_bars({1, 2, 5, 5, 1}));
    // An equal high two bars either side is enough to deny a fractal; the peak must stand strictly
    // above its neighbours.
    EXPECT_TRUE(std::isnan(tie.outputs.values[1][4]));

    // The rule bar by bar, on bars with gaps (a missing neighbour spoils a
    // fractal) and ties, at several periods.
    const auto awkward = awkward_bars(1200);
    for (const std::int64_t n : {2, 3, 7}) {
        const auto got = run_study("fractals", inputs({{"n", n}}), awkward).outputs.values;
        const std::size_t m = std::size_t(n);
        std::size_t marks = 0;
        for (std::size_t i = 0; i < awkward.size(); ++i) {
            double up = NAN, down = NAN;
            if (i >= 2 * m) {
                bool u = true, d = true;
                for (std::size_t k = i - 2 * m; k <= i; ++k) {
                    // The middle bar is left out, as it can never be strictly above or below
                    // itself and would rule out every fractal.
                    if (k == i - m) continue;
                    // A comparison with NaN is false, so one missing neighbour denies the fractal.
                    // The pivot rule above differs here: it passes missing values over.
                    u = u && awkward[i - m].high > awkward[k].high;
                    d = d && awkward[i - m].low < awkward[k].low;
                }
                if (u) up = 1.0;
                if (d) down = 1.0;
            }
            marks += std::size_t(!std::isnan(up)) + std::size_t(!std::isnan(down));
            ASSERT_TRUE(orv::test::same_value(got[1][i], up)) << n << " up at " << i;
            ASSERT_TRUE(orv::test::same_value(got[0][i], down)) << n << " down at " << i;
        }
        EXPECT_GT(marks, 20u) << n;
    }
}

}  // namespace

namespace {

using orv::test::same_bits;

// The simple ribbon's plots as four separate simple averages would give them.
std::vector<std::vector<double>> separate_averages(const std::vector<Bar>& bars,
                                                   const std::array<std::int64_t, 4>& lengths) {
    std::vector<std::vector<double>> out(4);
    for (std::size_t p = 0; p < 4; ++p) {
        // Each length gets a state of its own, fed every close in order, so its rounding cannot
        // depend on the other lengths.
        SmaState s = sma_new(std::size_t(lengths[p]));
        for (const Bar& b : bars) out[p].push_back(sma_update(s, b.close));
    }
    return out;
}

// Plot p of the ribbon belongs to the p-th length, counting from zero, the order separate_averages
// also uses, so the two can be compared plot by plot.
Inputs ribbon_inputs(const std::array<std::int64_t, 4>& lengths) {
    return inputs({{"type", std::string("SMA")},
                   {"len1", lengths[0]},
                   {"len2", lengths[1]},
                   {"len3", lengths[2]},
                   {"len4", lengths[3]}});
}

}  // namespace

// The simple ribbon works its sums out several bars at a time; every value
// is still the one a lone simple average gives, bit for bit, however the bars
// arrive and whatever bars it was shown ahead.
TEST(Wave2Rows, SimpleRibbonAheadGivesTheLoneAverages) {
    auto bars = orv::test::wandering_bars(2100);
    bars[700].close = NAN;  // a gap inside a block worked out ahead
    bars[1290].close = -0.0;
    // The lengths come unsorted, repeated, as small as 1, and longer than the 512 bars shown ahead
    // at a time, so a window may reach back over several blocks.
    const std::array<std::int64_t, 4> cases[] = {{20, 50, 100, 200}, {200, 20, 100, 50}, {7, 7, 30, 30},
                                                 {1, 2, 3, 4},       {5, 5, 5, 5},       {1, 600, 3, 1100}};
    for (const auto& lengths : cases) {
        SCOPED_TRACE(testing::Message() << lengths[0] << "," << lengths[1] << "," << lengths[2] << "," << lengths[3]);
        const auto want = separate_averages(bars, lengths);
        // A failed ASSERT leaves only this lambda, not the test, so the other ways of feeding the
        // bars are still tried. same_bits also tells -0.0 from 0.0, which == would not.
        auto expect_same = [&](const std::vector<std::vector<double>>& got, std::size_t n, const char* how) {
            for (std::size_t p = 0; p < 4; ++p)
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_TRUE(same_bits(got[p][i], want[p][i]))
                        << how << " plot " << p << " bar " << i << ": " << got[p][i] << " vs " << want[p][i];
        };

        // All bars at once.
        expect_same(run_study("ma_ribbon", ribbon_inputs(lengths), bars).outputs.values, bars.size(), "at once");

        // One bar at a time, then the rest at once.
        StudyInstance grown = create_study(*find_builtin("ma_ribbon"), ribbon_inputs(lengths));
        // The same instance is computed again with one more bar each time, passing the gap at bar
        // 700 on the way, and then takes the last 1200 bars in one call.
        for (std::size_t n = 1; n <= 900; ++n) compute_study(grown, bars.data(), n, nullptr, 0, 1, TimeUnit::Day);
        compute_study(grown, bars.data(), bars.size(), nullptr, 0, 1, TimeUnit::Day);
        expect_same(grown.outputs.values, bars.size(), "grown");

        // Shown other bars ahead than those it then steps.
        StudyInstance inst = create_study(*find_builtin("ma_ribbon"), ribbon_inputs(lengths));
        std::vector<Bar> other = bars;
        // Blocks start at multiples of 512, so the third, from bar 1024, is true up to bar 1199
        // and wrong after it. Sums prepared from the wrong closes must not reach the output.
        for (std::size_t i = 1200; i < other.size(); ++i) other[i].close += 1.0;
        StepOutputs out;
        out.resize(4, 0);
        std::vector<std::vector<double>> got(4);
        for (std::size_t i = 0; i < bars.size(); ++i) {
            // The last block is shorter: 2100 - 2048 leaves 52 bars, and the minimum keeps the
            // view inside the array.
            if (i % 512 == 0) inst.state->look_ahead(other.data() + i, std::min<std::size_t>(512, bars.size() - i));
            out.reset();
            inst.state->step(BarCtx{i, bars.size(), bars[i]}, out);
            for (std::size_t p = 0; p < 4; ++p) got[p].push_back(out.values[p]);
        }
        expect_same(got, bars.size(), "shown other bars");
    }
}

// The ultimate oscillator sums its three lengths out of one window each for
// the buying pressure and the true range; in whatever order the lengths come,
// equal or not, it gives what three separate sums of each give.
TEST(Wave2Rows, UltimateOscillatorSharedSumsMatchSeparateSums) {
    auto bars = orv::test::wandering_bars(400);
    bars[120].low = NAN;
    // The weights go with the inputs' names and not with their sizes, so unsorted lengths would
    // expose a study that sorts them and forgets which was which.
    const std::array<std::int64_t, 3> cases[] = {{7, 14, 28}, {28, 7, 14}, {5, 5, 5}, {1, 30, 2}, {9, 9, 3}};
    for (const auto& lengths : cases) {
        SCOPED_TRACE(testing::Message() << lengths[0] << "," << lengths[1] << "," << lengths[2]);
        const auto got =
            run_study("uo", inputs({{"fast", lengths[0]}, {"middle", lengths[1]}, {"slow", lengths[2]}}), bars);
        std::array<SumState, 3> bp, tr;
        for (std::size_t k = 0; k < 3; ++k) {
            bp[k] = sum_new(std::size_t(lengths[k]));
            tr[k] = sum_new(std::size_t(lengths[k]));
        }
        // No close comes before the first bar, so its true low and high are missing and it must
        // not count as a valid bar in the sums.
        double pc = NAN;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const Bar& b = bars[i];
            // The tests for NaN are needed because std::min(low, NaN) returns low, which would
            // hide the missing close.
            const double tl = (std::isnan(b.low) || std::isnan(pc)) ? NAN : std::min(b.low, pc);
            const double th = (std::isnan(b.high) || std::isnan(pc)) ? NAN : std::max(b.high, pc);
            // Updated only after both true prices are taken, since they need the close of the bar
            // before.
            pc = b.close;
            double avg[3];
            for (std::size_t k = 0; k < 3; ++k) {
                const double s_bp = sum_update(bp[k], b.close - tl);
                const double s_tr = sum_update(tr[k], th - tl);
                // A zero total range gives no average instead of a division by zero.
                avg[k] = s_tr == 0.0 ? NAN : s_bp / s_tr;
            }
            // The fast average weighs 4, the middle 2 and the slow 1, so three averages of 0.5
            // give 3.5 * 100 / 7 = 50. The additions must keep this order, because the result is
            // compared bit for bit and another order could round differently.
            const double want = ((2.0 * avg[1] + 4.0 * avg[0]) + avg[2]) * 100.0 / 7.0;
            ASSERT_TRUE(same_bits(got.outputs.values[0][i], want)) << "bar " << i;
        }
    }
}
