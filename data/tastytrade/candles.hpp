// The candle periods tastytrade serves, the DXLink candle symbol of a chart,
// and the candle history job: one short DXLink connection per request that
// waits for the service's snapshot.
#pragma once

#include "data/tastytrade/auth.hpp"
#include "data/tastytrade/dxlink.hpp"

#include "core/symbol.hpp"

#include <map>
#include <mutex>

namespace orv::data::tastytrade {

struct CandlePeriod {
    core::Timeframe timeframe;
    std::string_view text;  // "m", "5m", "15m", "30m", "h"
    int lookback_days = 0;
};

Fetched<CandlePeriod> candle_period(core::Timeframe tf);
std::vector<core::Timeframe> tastytrade_timeframes();
// Now minus the period's lookback.
std::int64_t window_start(const CandlePeriod& p, std::int64_t now_ms);

struct CandleStreamHandle;

// What every tastytrade chart shares with its context, and its own contract cache.
struct TastytradeChartContext {
    std::shared_ptr<TastytradeClient> client;
    std::shared_ptr<DxlinkConnectionCount> count;
    std::shared_ptr<CandleStreamHandle> stream;
    bool sandbox = false;
    bool extended_hours = false;
    WsOptions ws;  // the DXLink connections' limits and clock

    std::mutex contracts_lock;
    std::map<std::string, std::shared_ptr<const std::string>> contracts;  // root -> streamer symbol
};

// "<streamer>{=<period><attributes>}" for the chart's symbol and timeframe.
Fetched<std::string> candle_subscription_symbol(TastytradeChartContext& ctx, const core::Symbol& symbol,
                                                core::Timeframe tf);

// The bars in [max(from, window start), to), oldest first.
Fetched<std::vector<Bar>> tastytrade_history_job(TastytradeChartContext& ctx, const core::Symbol& symbol,
                                                 core::Timeframe tf, std::int64_t from, std::int64_t to);

}  // namespace orv::data::tastytrade
