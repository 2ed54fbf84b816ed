// Made-up prices that need no network: the same symbol and interval give the
// same history on every run and machine, up to the current time.
#pragma once

#include "base/clock.hpp"
#include "data/chart_feed.hpp"
#include "data/earnings.hpp"
#include "data/source.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace orv::data {

// The instant the demo's prices are read at by a reader of `clock`: its own
// time, unless `clock` is the wall clock and a demo clock was set, whose time
// it is then. Tests set one, so that what the demo shows does not depend on
// when they run; a clock a test gives a reader itself still wins.
std::int64_t demo_now_ms(const base::Clock& clock = base::system_clock());
// nullptr puts the wall clock back. The clock must outlive its readers.
void set_demo_clock(const base::Clock* clock);

// A symbol has one made-up history, whatever the interval: a coarser bar is
// the exact aggregate of the finer bars over its span, stock bars keep to
// their exchange's sessions, and the history stays where it is in time (a
// new bar joins the end). The window of an interval is its newest bars at
// `now_ms`: 20,000 intraday, 5,000 daily, 1,000 weekly or 250 monthly.
std::vector<Bar> demo_bars(const core::Symbol& symbol, core::Timeframe tf, std::int64_t now_ms);
// The newest `count` bars of the window (all of them when fewer).
std::vector<Bar> demo_series(const core::Symbol& symbol, core::Timeframe tf, std::uint64_t count, std::int64_t now_ms);
// The newest `count` bars of the window that open before `t_ms`.
std::vector<Bar> demo_bars_before(const core::Symbol& symbol, core::Timeframe tf, std::int64_t t_ms,
                                  std::uint64_t count, std::int64_t now_ms);
// The symbol's one made-up price at `now_ms`, on its tick: the close of the
// newest bar of every interval, the same for the same symbol and instant,
// moving a little from one half second to the next and standing still while
// its market is closed. Every demo quote, list and book reads it.
double demo_live_price(const core::Symbol& symbol, std::int64_t now_ms);
// (last close, previous close) of the daily series: the price now and the
// close of the trading day before the newest.
std::pair<double, double> demo_quote(const core::Symbol& symbol, std::int64_t now_ms);
// The made-up U.S. pre-market or after-hours price beside a last price.
double demo_extended_price(double last);
std::vector<EarningsRow> demo_earnings(std::string_view symbol_id, std::int64_t now_ms);
// Made-up dividends (quarterly, the next one announced) and one split of a
// stock, the same for the same symbol and day.
ChartEventsData demo_corporate_actions(std::string_view symbol_id, std::int64_t now_ms);

class DemoSource final : public DataSource {
public:
    // `now_ms` defaults to `demo_now_ms()`, `sleep_ms` to the real clock's
    // sleep; tests inject their own.
    explicit DemoSource(std::function<std::int64_t()> now_ms = {}, std::function<void(int)> sleep_ms = {});

    std::vector<core::Timeframe> timeframes() const override;
    Fetched<std::vector<Bar>> latest(const core::Symbol&, core::Timeframe, std::uint64_t count) const override;
    Fetched<std::vector<Bar>> since(const core::Symbol&, core::Timeframe, std::int64_t t_ms) const override;
    Fetched<std::vector<Bar>> before(const core::Symbol&, core::Timeframe, std::int64_t t_ms,
                                     std::uint64_t count) const override;
    Fetched<void> stream(const core::Symbol&, core::Timeframe, const StreamSink& sink) const override;

private:
    std::function<std::int64_t()> now_ms_;
    std::function<void(int)> sleep_ms_;
};

// The source for a symbol nobody can serve: every request fails with the reason.
class UnavailableSource final : public DataSource {
public:
    explicit UnavailableSource(std::string reason) : reason_(std::move(reason)) {}
    std::vector<core::Timeframe> timeframes() const override;
    Fetched<std::vector<Bar>> latest(const core::Symbol&, core::Timeframe, std::uint64_t) const override;
    Fetched<std::vector<Bar>> since(const core::Symbol&, core::Timeframe, std::int64_t) const override;
    Fetched<std::vector<Bar>> before(const core::Symbol&, core::Timeframe, std::int64_t, std::uint64_t) const override;
    Fetched<void> stream(const core::Symbol&, core::Timeframe, const StreamSink&) const override;

private:
    std::string reason_;
};

}  // namespace orv::data
