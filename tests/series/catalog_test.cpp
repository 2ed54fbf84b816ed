/*
 * Holds the built-in catalogue to a fixed list of rows, to consistent links inside each row, and
 * to steady results while the newest bar is still changing. The table of expected rows pins ids,
 * names and order, and the structural tests walk builtin_catalog() to check that the keys and
 * indices in a row lead somewhere. The property tests then run every row over generated bars with
 * no inputs given. One compares an instance fed a growing series with one computed in a single
 * call, and the other drives the state objects directly.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "series/builtins/catalog.hpp"
#include "series/builtins/ma.hpp"
#include "series/profile.hpp"
#include "tests/series/series_support.hpp"

namespace {

using namespace orv::series;
using orv::test::same_series;
using orv::test::same_value;

// The three texts a catalogue entry is compared on. Only the id tells rows apart: two of the rows
// below share the short name "TSI".
struct Row {
    const char* id;
    const char* name;
    const char* short_name;
};

// Sorted by the name column without regard to case, with a space before any letter: "Ease of
// Movement", "Elder Force Index", "EMA Cross", "Envelope". A plain byte sort would put "EMA Cross"
// ahead of "Ease of Movement". The comparison goes by position, so a new catalogue row needs its
// line here at the same place.
const Row kRows[] = {
    {"volume_24h", "24-hour Volume", "24h Vol"},
    {"ad", "Accumulation/Distribution", "Accum/Dist"},
    {"alma", "Arnaud Legoux Moving Average", "ALMA"},
    {"aroon", "Aroon", "Aroon"},
    {"auto_fib_ext", "Auto Fib Extension", "Auto Fib Ext"},
    {"auto_fib", "Auto Fib Retracement", "Auto Fib"},
    {"adr", "Average Day Range", "ADR"},
    {"adx", "Average Directional Index", "ADX"},
    {"atr", "Average True Range", "ATR"},
    {"ao", "Awesome Oscillator", "AO"},
    {"bop", "Balance of Power", "BOP"},
    {"bb", "Bollinger Bands", "BB"},
    {"bbpb", "Bollinger Bands %B", "BB %B"},
    {"bbw", "Bollinger BandWidth", "BBW"},
    {"bbp", "Bull Bear Power", "BBP"},
    {"cmf", "Chaikin Money Flow", "CMF"},
    {"chaikin_osc", "Chaikin Oscillator", "Chaikin Osc"},
    {"ckstop", "Chande Kroll Stop", "Chande Kroll Stop"},
    {"cmo", "Chande Momentum Oscillator", "ChandeMO"},
    {"chop_zone", "Chop Zone", "Chop Zone"},
    {"chop", "Choppiness Index", "CHOP"},
    {"cci", "Commodity Channel Index", "CCI"},
    {"crsi", "Connors RSI", "CRSI"},
    {"coppock", "Coppock Curve", "Coppock Curve"},
    {"dpo", "Detrended Price Oscillator", "DPO"},
    {"dmi", "Directional Movement Index", "DMI"},
    {"dc", "Donchian Channels", "DC"},
    {"dema", "Double EMA", "DEMA"},
    {"eom", "Ease of Movement", "EOM"},
    {"efi", "Elder Force Index", "EFI"},
    {"ema_cross", "EMA Cross", "EMA Cross"},
    {"env", "Envelope", "Env"},
    {"fisher", "Fisher Transform", "Fisher"},
    {"hv", "Historical Volatility", "HV"},
    {"hma", "Hull Moving Average", "HMA"},
    {"ichimoku", "Ichimoku Cloud", "Ichimoku"},
    {"kc", "Keltner Channels", "KC"},
    {"kvo", "Klinger Oscillator", "KVO"},
    {"kst", "Know Sure Thing", "KST"},
    {"lsma", "Least Squares Moving Average", "LSMA"},
    {"linreg_channel", "Linear Regression Channel", "LinReg"},
    {"ma_cross", "MA Cross", "MA Cross"},
    {"macd", "MACD", "MACD"},
    {"majority_rule", "Majority Rule", "MR"},
    {"mass", "Mass Index", "Mass Index"},
    {"mcginley", "McGinley Dynamic", "McGinley Dynamic"},
    {"median", "Median", "Median"},
    {"mom", "Momentum", "Mom"},
    {"mfi", "Money Flow Index", "MFI"},
    {"moon", "Moon Phases", "Moon"},
    {"kama", "Moving Average Adaptive", "KAMA"},
    {"ma_channel", "Moving Average Channel", "MAC"},
    {"ema", "Moving Average Exponential", "EMA"},
    {"hamming", "Moving Average Hamming", "Hamming MA"},
    {"ma_ribbon", "Moving Average Ribbon", "MA Ribbon"},
    {"sma", "Moving Average Simple", "SMA"},
    {"wma", "Moving Average Weighted", "WMA"},
    {"net_volume", "Net Volume", "Net Volume"},
    {"obv", "On Balance Volume", "OBV"},
    {"psar", "Parabolic SAR", "SAR"},
    {"pivots_hl", "Pivot Points High Low", "Pivots HL"},
    {"pivots_std", "Pivot Points Standard", "Pivots"},
    {"ppo", "Price Oscillator", "PPO"},
    {"pvt", "Price Volume Trend", "PVT"},
    {"rci", "Rank Correlation Index", "RCI"},
    {"roc", "Rate Of Change", "ROC"},
    {"rci_ribbon", "RCI Ribbon", "RCI Ribbon"},
    {"rsi", "Relative Strength Index", "RSI"},
    {"rvgi", "Relative Vigor Index", "RVGI"},
    {"rvi", "Relative Volatility Index", "RVI"},
    {"seasonality", "Seasonality", "Seasonality"},
    {"vpsv", "Session Volume Profile", "SVP"},
    {"smi_ergodic", "SMI Ergodic Indicator", "SMII"},
    {"smi_ergodic_osc", "SMI Ergodic Oscillator", "SMIO"},
    {"smma", "Smoothed Moving Average", "SMMA"},
    {"stdev", "Standard Deviation", "StDev"},
    {"stderr", "Standard Error", "StdErr"},
    {"stderr_bands", "Standard Error Bands", "SEB"},
    {"stoch", "Stochastic", "Stoch"},
    {"smi", "Stochastic Momentum Index", "SMI"},
    {"stochrsi", "Stochastic RSI", "Stoch RSI"},
    {"supertrend", "Supertrend", "Supertrend"},
    {"twap", "Time Weighted Average Price", "TWAP"},
    {"sessions", "Trading Sessions", "Sessions"},
    {"trend_strength", "Trend Strength Index", "TSI"},
    {"tema", "Triple EMA", "TEMA"},
    {"trix", "TRIX", "TRIX"},
    {"tsi", "True Strength Index", "TSI"},
    {"uo", "Ultimate Oscillator", "UO"},
    {"vap", "Visible Average Price", "VAP"},
    {"volatility_stop", "Volatility Stop", "VStop"},
    {"volume", "Volume", "Vol"},
    {"vosc", "Volume Oscillator", "Volume Osc"},
    {"vpvr", "Volume Profile Visible Range", "VPVR"},
    {"vwma", "Volume Weighted Moving Average", "VWMA"},
    {"vortex", "Vortex Indicator", "VI"},
    {"vwap", "VWAP", "VWAP"},
    {"willr", "Williams %R", "%R"},
    {"alligator", "Williams Alligator", "Alligator"},
    {"fractals", "Williams Fractals", "Fractals"},
    {"woodies_cci", "Woodies CCI", "Woodies CCI"},
    {"zigzag", "Zig Zag", "ZigZag"},
};

TEST(Catalog, HoldsEveryRowInNameOrder) {
    const auto& catalog = builtin_catalog();
    // This stops the test on a different row count, which also keeps kRows[i] below from reading
    // past the table.
    ASSERT_EQ(catalog.size(), std::size(kRows));
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        EXPECT_EQ(catalog[i].id, kRows[i].id) << i;
        EXPECT_EQ(catalog[i].name, kRows[i].name) << i;
        EXPECT_EQ(catalog[i].short_name, kRows[i].short_name) << i;
    }
}

TEST(Catalog, RowsAreWellFormed) {
    std::set<std::string> ids;
    for (const auto& e : builtin_catalog()) {
        // insert() reports false in second when the id is already in the set, so a repeated id
        // fails at its second row.
        EXPECT_TRUE(ids.insert(e.id).second) << e.id;
        EXPECT_NE(e.factory, nullptr) << e.id;
        // A fresh set for each row: two rows may both have a "length" input, one row may not have
        // it twice. It must be filled before the plots are looked at, because their offsets are
        // checked against it.
        std::set<std::string> keys;
        for (const auto& in : e.inputs) {
            EXPECT_TRUE(keys.insert(in.key).second) << e.id << " " << in.key;
            // Limits apply by kind, and a range of a single value (minimum equal to maximum)
            // passes.
            if (in.kind == InputKind::Int) {
                EXPECT_LE(in.int_min, in.int_max) << e.id;
            }
            if (in.kind == InputKind::Float) {
                EXPECT_LE(in.float_min, in.float_max) << e.id;
            }
        }
        for (const auto& p : e.plots) {
            EXPECT_FALSE(p.colors.empty()) << e.id << " " << p.title;
            // An offset that refers to an input does so by key, and that key has to be one of this
            // same row's inputs. Other kinds of offset need no look-up and are passed over.
            if (const auto* off = std::get_if<InputOffset>(&p.offset)) {
                EXPECT_TRUE(keys.count(off->key)) << e.id << " " << off->key;
            }
        }
        for (const auto& f : e.fills) {
            // A fill's two ends are indices, into the plots when between is 0 and into the levels
            // otherwise. With three levels the limit is 3, so a fill from 0 to 2 passes and an end
            // of 3 fails.
            const std::size_t limit = f.between == 0 ? e.plots.size() : e.levels.size();
            EXPECT_LT(f.first, limit) << e.id;
            EXPECT_LT(f.second, limit) << e.id;
        }
    }
}

TEST(Catalog, LookupIsExact) {
    EXPECT_EQ(find_builtin("SMA"), nullptr);
    EXPECT_EQ(find_builtin(""), nullptr);
    const BuiltinEntry* sma = find_builtin("sma");
    ASSERT_NE(sma, nullptr);
    EXPECT_EQ(sma->name, "Moving Average Simple");
    // Compares pointers, not contents: repeated look-ups have to lead to the same entry object.
    EXPECT_EQ(sma, find_builtin("sma"));
}

TEST(Catalog, BuiltOnceAcrossThreads) {
    // Each thread writes only its own slot, and both slots are read after the joins, so the test
    // needs no lock. Equal addresses show that both threads were given one and the same vector,
    // where equal contents would also fit two separate builds.
    const std::vector<BuiltinEntry>* seen[2] = {nullptr, nullptr};
    std::thread a([&] { seen[0] = &builtin_catalog(); });
    std::thread b([&] { seen[1] = &builtin_catalog(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
}

TEST(Catalog, SharedRowShapes) {
    // The levels come back in argument order, 70, 50, 30, and the single fill joins indices 0 and
    // 2. It therefore spans the whole band from 70 to 30 and skips the middle line.
    const auto [levels, fills] = band_levels(70, 50, 30, 0x7E57C21A);
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0].title, "Upper Band");
    EXPECT_EQ(levels[1].color, 0x787B8680u);
    EXPECT_EQ(levels[2].value, 30.0);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].between, 1);
    EXPECT_EQ(fills[0].first, 0u);
    EXPECT_EQ(fills[0].second, 2u);

    const BuiltinEntry* cross = find_builtin("ema_cross");
    ASSERT_NE(cross, nullptr);
    // Inputs and plots are pinned by position here, so inserting one ahead of these moves the
    // checks onto another. std::get also checks the stored type and throws if the default is not a
    // whole number.
    EXPECT_EQ(std::get<std::int64_t>(cross->inputs[1].default_value), 26);
    EXPECT_EQ(cross->plots[2].style, PlotStyle::Cross);
    EXPECT_EQ(cross->plots[2].width, 4);

    const BuiltinEntry* alma = find_builtin("alma");
    ASSERT_NE(alma, nullptr);
    std::vector<std::string> keys;
    for (const auto& in : alma->inputs) keys.push_back(in.key);
    // The vectors are compared in order, so moving an input within the row fails as surely as
    // renaming it.
    EXPECT_EQ(keys, (std::vector<std::string>{"length", "alma_offset", "sigma", "floor", "source", "offset"}));

    const BuiltinEntry* vpsv = find_builtin("vpsv");
    ASSERT_NE(vpsv, nullptr);
    EXPECT_EQ(vpsv->inputs.size(), 11u);
    EXPECT_EQ(std::get<double>(vpsv->inputs[3].default_value), 70.0);
    const BuiltinEntry* vpvr = find_builtin("vpvr");
    EXPECT_EQ(std::get<std::string>(vpvr->inputs[7].default_value), "#2962FF4D");

    const BuiltinEntry* volume = find_builtin("volume");
    EXPECT_EQ(volume->placement, Placement::OwnScale);
    EXPECT_EQ(volume->plots[0].colors[1].title, "Falling");
    const BuiltinEntry* piv = find_builtin("pivots_hl");
    ASSERT_TRUE(piv->plots[0].shape.has_value());
    EXPECT_EQ(piv->plots[0].shape->text, "H");
    EXPECT_EQ(piv->plots[0].shape->mark, ShapeKind::LabelDown);
    // The offset is worked out against a set of input values, so the row's defaults are passed in
    // to get -10.
    EXPECT_EQ(plot_offset(piv->plots, 0, default_inputs(piv->inputs)), -10);
}

// Stepping the forming copy first and the committed state later gives the same
// series as stepping the committed state directly, for every row, also when
// the live bar changes several times before it closes.
TEST(CatalogProperty, FormingCopyNeverDisturbsCommittedState) {
    // 260 bars spaced 3'600'000 ms, one hour, apart cover more than ten days, so rows that depend
    // on the new-day flags meet several day changes.
    const auto bars = orv::test::wandering_bars(260, 1704067200000, 3'600'000);
    const auto flags = new_day_flags(bars.data(), bars.size(), TimeUnit::Hour, "America/New_York");
    for (const auto& entry : builtin_catalog()) {
        StudyInstance direct = create_study(entry, {});
        compute_study(direct, bars.data(), bars.size(), flags.data(), flags.size(), 1, TimeUnit::Hour);

        // One instance lives through all the calls, so whatever an early call leaves behind
        // reaches the later bars. Each length n is computed twice, which makes 520 calls for 260
        // bars.
        StudyInstance live = create_study(entry, {});
        std::vector<Bar> growing;
        for (std::size_t n = 1; n <= bars.size(); ++n) {
            growing.assign(bars.begin(), bars.begin() + std::ptrdiff_t(n));
            Bar& last = growing.back();
            // Copied before the edits, because last refers to the element in growing that is about
            // to be overwritten.
            const Bar final_bar = last;
            // With close set to open, high and low both come out as open too. A bar of open 100,
            // high 105, low 98, close 103 is first seen as 100 in all four prices, with its time
            // and volume already final.
            last.close = last.open;  // first tick
            last.high = std::max(last.open, last.close);
            last.low = std::min(last.open, last.close);
            // The flags span the whole series even while n is smaller; entry i belongs to bar i at
            // every length.
            compute_study(live, growing.data(), n, flags.data(), flags.size(), 1, TimeUnit::Hour);
            last = final_bar;  // the bar as it closes
            // The same n again with other prices: the last bar has to be worked out anew from the
            // state before it. Had the flat tick been kept in the state, this bar or a later one
            // would differ from the direct run.
            compute_study(live, growing.data(), n, flags.data(), flags.size(), 1, TimeUnit::Hour);
        }
        ASSERT_EQ(live.outputs.values.size(), direct.outputs.values.size());
        for (std::size_t p = 0; p < direct.outputs.values.size(); ++p) {
            for (std::size_t i = 0; i < bars.size(); ++i) {
                // Outputs can hold NaN, which == rejects even against itself, so values are
                // compared through same_value.
                ASSERT_TRUE(same_value(live.outputs.values[p][i], direct.outputs.values[p][i]))
                    << entry.id << " plot " << p << " bar " << i;
            }
            EXPECT_TRUE(same_series(live.outputs.plot_flags[p], direct.outputs.plot_flags[p], bars.size())) << entry.id;
        }
        EXPECT_TRUE(same_series(live.outputs.fill_flags, direct.outputs.fill_flags, bars.size())) << entry.id;
        EXPECT_TRUE(same_series(live.outputs.bg_colors, direct.outputs.bg_colors, bars.size())) << entry.id;
        // Drawings agree when neither instance has any, or when both have them and they are equal.
        // The pointers are tested before they are followed, so drawings on one side only give a
        // failure, not a null access.
        const bool both_none = !live.drawings && !direct.drawings;
        EXPECT_TRUE(both_none || (live.drawings && direct.drawings && *live.drawings == *direct.drawings)) << entry.id;
    }
}

TEST(CatalogProperty, EveryFactoryWorksFromAnEmptyMap) {
    auto bars = orv::test::wandering_bars(80);
    bars[10].volume = NAN;
    bars[20].close = NAN;
    for (const auto& entry : builtin_catalog()) {
        // The factory is called directly, without create_study in between, so it gets a map with
        // no keys at all and has to manage without them.
        std::unique_ptr<Study> state = entry.factory(Inputs{});
        ASSERT_NE(state, nullptr) << entry.id;
        StepOutputs out;
        // The outputs are sized from the row's plots and fills before the first step, since the
        // step writes into them.
        out.resize(entry.plots.size(), entry.fills.size());
        for (std::size_t i = 0; i < bars.size(); ++i) {
            out.reset();
            // The clone is taken from the state before this bar and dropped after one step, so the
            // state itself sees each bar once. The two contexts differ only in the next-to-last
            // flag, true for the clone and false for the state. Values are not compared here.
            std::unique_ptr<Study> copy = state->clone_box();
            copy->step(BarCtx{i, bars.size(), bars[i], 1, TimeUnit::Day, true, true, false}, out);
            out.reset();
            state->step(BarCtx{i, bars.size(), bars[i], 1, TimeUnit::Day, true, false, false}, out);
        }
        std::optional<DrawingOutput> d;
        // Asked for once, after the last bar, when the state has taken in the whole series
        // including the two NaN bars.
        state->emit_drawings(d);
    }
}

}  // namespace
