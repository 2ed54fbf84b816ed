// The bar on which each built-in draws its first value under its defaults.
#include <gtest/gtest.h>

#include "tests/series/series_support.hpp"

namespace {

using namespace orv::series;

// One row asks which bar, counted from 0, is the first where output number plot of study id has a
// value. first is signed because first_value gives -1 for an output that stays empty. One id may
// take several rows, since the outputs of a study can start on different bars.
struct Case {
    const char* id;
    std::size_t plot;
    long first;
};

TEST(BuiltinsFirstValue, DefaultsOverFinitePrices) {
    // The numbers show how smoothing passes add up. ema starts at bar 8, dema at 16 and tema at
    // 24, so each further pass waits another eight bars. In macd, plot 1 starts at 25, while plots
    // 0 and 2 also need an average taken over it and start at 33.
    const Case cases[] = {
        {"sma", 0, 8},
        {"ema", 0, 8},
        {"wma", 0, 8},
        {"vwma", 0, 19},
        {"hma", 0, 10},
        {"alma", 0, 8},
        {"lsma", 0, 24},
        {"dema", 0, 16},
        {"tema", 0, 24},
        {"smma", 0, 6},
        {"mcginley", 0, 13},
        {"kama", 0, 10},
        {"hamming", 0, 9},
        {"ma_channel", 0, 19},
        {"ma_channel", 1, 19},
        {"ema_cross", 0, 8},
        {"ema_cross", 1, 25},
        {"bb", 0, 19},
        {"bb", 2, 19},
        {"bbpb", 0, 19},
        {"bbw", 0, 19},
        {"kc", 0, 19},
        {"dc", 1, 19},
        {"env", 2, 19},
        {"mfi", 0, 13},
        {"cmf", 0, 19},
        {"vosc", 0, 9},
        {"eom", 0, 14},
        {"volume", 0, 0},
        {"volume", 1, 19},
        {"obv", 0, 0},
        {"ad", 0, 0},
        {"pvt", 0, 0},
        {"coppock", 0, 23},
        {"bbp", 0, 12},
        {"efi", 0, 13},
        {"bop", 0, 0},
        {"atr", 0, 13},
        {"hv", 0, 10},
        {"stdev", 0, 19},
        {"macd", 1, 25},
        {"macd", 2, 33},
        {"macd", 0, 33},
        {"ao", 0, 33},
        {"rsi", 0, 14},
        {"rsi", 1, 27},
        {"stoch", 0, 13},
        {"stoch", 1, 15},
        {"stochrsi", 0, 17},
        {"stochrsi", 1, 19},
        {"cci", 0, 19},
        {"mom", 0, 10},
        {"roc", 0, 9},
        {"willr", 0, 13},
        {"uo", 0, 28},
        {"tsi", 0, 37},
        {"tsi", 1, 49},
        {"cmo", 0, 9},
        {"fisher", 0, 8},
        {"fisher", 1, 9},
        {"ppo", 0, 20},
        {"kst", 0, 44},
        {"kst", 1, 52},
        {"ichimoku", 2, 0},
        {"ichimoku", 0, 8},
        {"ichimoku", 1, 25},
        {"ichimoku", 3, 25},
        {"ichimoku", 4, 51},
        {"psar", 0, 1},
        {"alligator", 0, 12},
        {"alligator", 1, 7},
        {"alligator", 2, 4},
        {"supertrend", 2, 1},
        {"adx", 0, 27},
        {"dmi", 1, 14},
        {"dmi", 2, 14},
        {"aroon", 0, 14},
        {"aroon", 1, 14},
        {"vortex", 0, 14},
        {"vortex", 1, 14},
        {"chop", 0, 13},
        {"mass", 0, 25},
        {"dpo", 0, 31},
        {"trix", 0, 52},
        {"chaikin_osc", 0, 9},
        {"kvo", 0, 54},
        {"kvo", 1, 66},
        {"net_volume", 0, 0},
        {"crsi", 0, 100},
        {"rvgi", 0, 12},
        {"rvgi", 1, 15},
        {"smi_ergodic", 0, 24},
        {"smi_ergodic", 1, 28},
        {"smi_ergodic_osc", 0, 28},
        {"ma_ribbon", 0, 19},
        {"ma_ribbon", 1, 49},
        {"ma_ribbon", 2, 99},
        {"ma_ribbon", 3, 199},
        {"rci", 0, 9},
        {"rci_ribbon", 0, 9},
        {"rci_ribbon", 1, 29},
        {"rci_ribbon", 2, 49},
        {"ckstop", 0, 9},
        {"ckstop", 1, 9},
        {"chop_zone", 0, 0},
        {"stderr", 0, 20},
        {"stderr_bands", 0, 22},
        {"median", 1, 2},
        {"median", 3, 4},
        {"median", 0, 13},
        {"median", 2, 13},
        {"majority_rule", 0, 13},
        {"smi", 0, 13},
        {"smi", 1, 22},
        {"trend_strength", 0, 13},
        {"woodies_cci", 1, 5},
        {"woodies_cci", 0, 13},
        {"woodies_cci", 2, 13},
        {"volatility_stop", 0, 0},
        {"twap", 0, 0},
        {"adr", 0, 13},
        {"volume_24h", 0, 0},
    };
    // The series has to outlast the slowest row: ma_ribbon plot 3 starts at bar 199, so at least
    // 200 bars are needed.
    const auto bars = orv::test::wandering_bars(260);
    for (const auto& c : cases) {
        // Empty inputs leave each study on its defaults, so a changed default length shows up here
        // as a moved first bar.
        const StudyInstance inst = orv::test::run_study(c.id, {}, bars);
        // The plot number indexes values on the next line, so a row beyond the study's outputs has
        // to end the test here rather than read past the vector.
        ASSERT_LT(c.plot, inst.outputs.values.size()) << c.id;
        EXPECT_EQ(orv::test::first_value(inst.outputs.values[c.plot]), c.first) << c.id << " plot " << c.plot;
    }
}

TEST(BuiltinsFirstValue, DependOnInputsAndInterval) {
    const auto bars = orv::test::wandering_bars(120);
    using orv::test::inputs;
    // A row gives just the inputs it changes; the rest stay at their defaults.
    struct InputCase {
        const char* id;
        Inputs in;
        std::size_t plot;
        long first;
    };
    // Centred dpo starts at bar 20, where its 21-close average is first full; the default in the
    // table above starts 11 bars later, at 31. The ma_channel rows show that each length moves its
    // own plot: 5 gives bar 4 and 30 gives bar 29. A length of 1 still makes stderr wait until bar
    // 2 and trend_strength until bar 1.
    const InputCase cases[] = {
        {"dpo", inputs({{"centered", true}}), 0, 20},
        {"ma_channel", inputs({{"upper_len", std::int64_t{5}}, {"lower_len", std::int64_t{30}}}), 0, 4},
        {"ma_channel", inputs({{"upper_len", std::int64_t{5}}, {"lower_len", std::int64_t{30}}}), 1, 29},
        {"ppo", inputs({{"exp", true}}), 0, 20},
        {"kc", inputs({{"style", std::string("True Range")}}), 0, 19},
        {"atr", inputs({{"smoothing", std::string("SMA")}}), 0, 13},
        {"stderr", inputs({{"length", std::int64_t{1}}}), 0, 2},
        {"trend_strength", inputs({{"length", std::int64_t{1}}}), 0, 1},
    };
    for (const auto& c : cases) {
        const StudyInstance inst = orv::test::run_study(c.id, c.in, bars);
        // Plot is used as an index directly, so a new row must name an output the study has.
        EXPECT_EQ(orv::test::first_value(inst.outputs.values[c.plot]), c.first) << c.id;
    }
}

}  // namespace
