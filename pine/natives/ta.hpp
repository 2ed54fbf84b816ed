// The ta.* built-ins: each call site keeps one TaState, built from the series
// states the built-in indicators use (so a script's ta.sma and the SMA study
// agree bit for bit) and rebuilt when its length or shape changes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "pine/error.hpp"
#include "pine/value.hpp"
#include "series/ta.hpp"
#include "series/ta_ahead.hpp"

namespace orv::pine {

enum class TaFn : std::uint8_t {
    Sma,
    Ema,
    Rma,
    Wma,
    Vwma,
    Hma,
    Alma,
    Swma,
    Linreg,
    Stdev,
    Variance,
    Dev,
    Highest,
    Lowest,
    HighestBars,
    LowestBars,
    Change,
    Mom,
    Roc,
    Rsi,
    Tr,
    Atr,
    Stoch,
    Cci,
    Cmo,
    Mfi,
    Crossover,
    Crossunder,
    Cross,
    Cum,
    Dmi,
    Sar,
    Supertrend,
    Vwap,
    Max,
    Min,
    Macd,
    Tsi,
    Bb,
    Bbw,
    Kc,
    Kcw,
    Wpr,
    Obv,
    Accdist,
    Pvt,
    Wad,
    Nvi,
    Pvi,
    Iii,
    Wvad,
    Rising,
    Falling,
    Barssince,
    Valuewhen,
    Pivothigh,
    Pivotlow,
    Percentrank,
    Median,
    Mode,
    Range,
    Correlation,
    Cog,
    PercentileLinear,
    PercentileNearestRank,
};

// The Pine names, in the order of TaFn.
inline constexpr std::array<std::string_view, 65> kTaBuiltins = {
    "ta.sma",
    "ta.ema",
    "ta.rma",
    "ta.wma",
    "ta.vwma",
    "ta.hma",
    "ta.alma",
    "ta.swma",
    "ta.linreg",
    "ta.stdev",
    "ta.variance",
    "ta.dev",
    "ta.highest",
    "ta.lowest",
    "ta.highestbars",
    "ta.lowestbars",
    "ta.change",
    "ta.mom",
    "ta.roc",
    "ta.rsi",
    "ta.tr",
    "ta.atr",
    "ta.stoch",
    "ta.cci",
    "ta.cmo",
    "ta.mfi",
    "ta.crossover",
    "ta.crossunder",
    "ta.cross",
    "ta.cum",
    "ta.dmi",
    "ta.sar",
    "ta.supertrend",
    "ta.vwap",
    "ta.max",
    "ta.min",
    "ta.macd",
    "ta.tsi",
    "ta.bb",
    "ta.bbw",
    "ta.kc",
    "ta.kcw",
    "ta.wpr",
    "ta.obv",
    "ta.accdist",
    "ta.pvt",
    "ta.wad",
    "ta.nvi",
    "ta.pvi",
    "ta.iii",
    "ta.wvad",
    "ta.rising",
    "ta.falling",
    "ta.barssince",
    "ta.valuewhen",
    "ta.pivothigh",
    "ta.pivotlow",
    "ta.percentrank",
    "ta.median",
    "ta.mode",
    "ta.range",
    "ta.correlation",
    "ta.cog",
    "ta.percentile_linear_interpolation",
    "ta.percentile_nearest_rank",
};

// The ta.* member by its Pine name; none for other names.
std::optional<TaFn> ta_fn(std::string_view name);
constexpr std::string_view ta_name(TaFn fn) { return kTaBuiltins[std::size_t(fn)]; }

// The current bar as the ta built-ins read it; NaN fields when the runtime holds no bar.
// `bar_index` and `new_session` serve ta.vwap's reset.
struct TaBar {
    double open = series::kNaN;
    double high = series::kNaN, low = series::kNaN, close = series::kNaN, volume = series::kNaN;
    std::uint64_t bar_index = 0;
    bool new_session = false;
};

struct TaTrueRange {
    double prev_close = series::kNaN;
    bool handle_na = false;
};
struct TaCmo {
    series::LagState lag;
    series::SumState up, down;
};
// ta.sma's state, with the sums of the bars to come where its series is a
// bar's price: those are known ahead, and a window's sum is a chain of
// additions each waiting for the one before, which many bars' sums side by
// side do not. A copy holds none ahead (WindowAhead), so a restored state
// works its sums out afresh.
struct TaSma {
    series::SmaState sma;
    series::WindowAhead ahead;
};
struct TaChange {
    std::deque<Value> past;
    std::int64_t length = 1;
    std::int64_t longest = 0;  // the longest length given: the values kept
};
struct TaCross {
    double prev_a = series::kNaN, prev_b = series::kNaN;
};
struct TaTotal {
    double total = 0.0;
};

struct TaVwap {
    double volume = 0.0, volume_price = 0.0, volume_price2 = 0.0;
};
struct TaAccumulator {
    double total = series::kNaN, prev_close = series::kNaN, prev_volume = series::kNaN;
};
struct TaMacd {
    series::EmaState fast, slow, signal;
};
struct TaTsi {
    double prev = series::kNaN;
    series::EmaState a, b, c, d;
};
struct TaBands {
    series::RollingWindow mean, dev;
    std::size_t length = 1;
};
struct TaKeltner {
    series::EmaState basis, range;
    double prev_close = series::kNaN;
};
struct TaTwoWindows {
    series::RollingWindow a, b;
};
struct TaBarsSince {
    std::int64_t count = -1;
};
struct TaValueWhen {
    std::deque<Value> values;
    std::uint64_t largest = 0;
};

using TaState =
    std::variant<TaSma, series::EmaState, series::WmaState, series::VwmaState, series::HmaState, series::AlmaState,
                 series::RollingWindow, series::LinregState, series::StdevState, series::DevState, series::ExtremeState,
                 TaChange, series::RsiState, TaTrueRange, series::AtrState, series::StochState, series::CciState, TaCmo,
                 series::MfiState, TaCross, TaTotal, series::DmiState, series::SarState, series::SupertrendState,
                 TaVwap, TaAccumulator, TaMacd, TaTsi, TaBands, TaKeltner, TaTwoWindows, TaBarsSince, TaValueWhen>;

// A call site's state with the shape key it was built for.
struct TaSlot {
    std::uint64_t key = 0;
    TaState state;
};

// List statistics over the non-na values (na when none is left), shared with the array built-ins.
double percentile_linear(std::vector<double> values, double p);
double mode_of(std::vector<double> values);

// One evaluation of a ta.* call site: arguments in parameter order (missing ones na).
// A failed length leaves the slot as it was.
PineResult<Value> ta_call(TaFn fn, std::optional<TaSlot>& slot, std::span<const Value> args, const TaBar& bar);

}  // namespace orv::pine
