// The ta.* built-ins: each call site keeps one TaState, built from the series
// states the built-in indicators use (so a script's ta.sma and the SMA study
// agree bit for bit) and rebuilt when its length or shape changes.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "pine/error.hpp"
#include "pine/value.hpp"
#include "series/ta.hpp"

namespace orv::pine {

enum class TaFn : std::uint8_t {
    Sma, Ema, Rma, Wma, Vwma, Hma, Alma, Swma, Linreg, Stdev, Variance, Dev,
    Highest, Lowest, HighestBars, LowestBars, Change, Mom, Roc,
    Rsi, Tr, Atr, Stoch, Cci, Cmo, Mfi,
    Crossover, Crossunder, Cross, Cum,
};

// The ta.* member by its Pine name; none for other names.
std::optional<TaFn> ta_fn(std::string_view name);

// The current bar as the ta built-ins read it; NaN fields when the runtime holds no bar.
struct TaBar {
    double high = series::kNaN, low = series::kNaN, close = series::kNaN, volume = series::kNaN;
};

struct TaTrueRange {
    double prev_close = series::kNaN;
    bool handle_na = false;
};
struct TaCmo {
    series::LagState lag;
    series::SumState up, down;
};
struct TaChange {
    std::deque<Value> past;
};
struct TaCross {
    double prev_a = series::kNaN, prev_b = series::kNaN;
};
struct TaTotal {
    double total = 0.0;
};

using TaState = std::variant<series::SmaState, series::EmaState, series::WmaState, series::VwmaState,
                             series::HmaState, series::AlmaState, series::RollingWindow, series::LinregState,
                             series::StdevState, series::DevState, series::ExtremeState, TaChange,
                             series::RsiState, TaTrueRange, series::AtrState, series::StochState,
                             series::CciState, TaCmo, series::MfiState, TaCross, TaTotal>;

// A call site's state with the shape key it was built for.
struct TaSlot {
    std::uint64_t key = 0;
    TaState state;
};

// One evaluation of a ta.* call site: arguments in parameter order (missing ones na).
// A failed length leaves the slot as it was.
PineResult<Value> ta_call(TaFn fn, std::optional<TaSlot>& slot, std::span<const Value> args, const TaBar& bar);

}  // namespace orv::pine
