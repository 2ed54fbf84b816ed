// The Yahoo chart source: history for every supported interval from the one
// chart request, the clean-up of its last bar, the completion of Indian daily
// charts from the quote, the repair of unadjusted split jumps and the corporate
// events of a chart reply. Its live side polls the same request (stream.cpp beside this file).
#pragma once

#include "data/http.hpp"
#include "data/source.hpp"

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace date {
class time_zone;
}

namespace orv::data {

struct ChartEventsData;

// The quote fields of a chart reply's `meta` that the stream, the quote
// poller and the daily completion read.
struct YahooMeta {
    std::string timezone;  // exchangeTimezoneName, empty when absent
    std::optional<double> regular_market_price;
    std::optional<std::int64_t> regular_market_time;  // whole seconds, a valid instant
    std::optional<double> fullday_change;
    std::optional<double> day_high;
    std::optional<double> day_low;
    std::optional<double> volume;
    std::optional<double> chart_previous_close;
    std::optional<double> previous_close;
    std::optional<std::string> data_granularity;
    std::optional<std::pair<std::int64_t, std::int64_t>> regular_period;   // seconds
    std::optional<std::pair<std::int64_t, std::int64_t>> extended_period;  // pre.start .. post.end
};

struct YahooChart {
    std::vector<Bar> bars;  // oldest first
    YahooMeta meta;
};

using DayValues = std::vector<std::pair<std::int64_t, double>>;

// Reads one chart reply as the request for `tf` at `interval` asked for it:
// rows, the last-bar rule, split repair, Indian daily completion, granularity.
Fetched<YahooChart> read_yahoo_chart(const nlohmann::json& reply, std::string_view symbol_id, core::Timeframe tf,
                                     std::string_view interval, bool include_prepost);

// The dividends and splits of a chart reply (earnings stay empty); never fails.
ChartEventsData parse_yahoo_chart(const nlohmann::json& reply);

// Rescales the bars before each split whose jump the prices still show;
// nothing when no split applied. Bars already stamped with their local date
// (daily and longer) are read with a null (UTC) zone.
std::optional<std::vector<Bar>> repair_split_jumps(std::span<const Bar> bars, const DayValues& splits,
                                                   const date::time_zone* zone);

class YahooSource final : public DataSource {
public:
    explicit YahooSource(HttpAgent agent, bool include_prepost = false)
        : agent_(std::move(agent)), include_prepost_(include_prepost) {}

    std::vector<core::Timeframe> timeframes() const override;
    Fetched<std::vector<Bar>> latest(const core::Symbol&, core::Timeframe, std::uint64_t count) const override;
    Fetched<std::vector<Bar>> since(const core::Symbol&, core::Timeframe, std::int64_t t_ms) const override;
    Fetched<std::vector<Bar>> before(const core::Symbol&, core::Timeframe, std::int64_t, std::uint64_t) const override {
        return std::vector<Bar>{};  // older pages are never fetched from Yahoo
    }
    Fetched<void> stream(const core::Symbol&, core::Timeframe, const StreamSink& sink) const override;

    Fetched<YahooChart> fetch_chart(const core::Symbol&, core::Timeframe, std::string_view range) const;
    Fetched<YahooChart> fetch_since(const core::Symbol&, core::Timeframe, std::int64_t since_ms) const;
    const HttpAgent& agent() const { return agent_; }

private:
    HttpAgent agent_;
    bool include_prepost_ = false;
};

// The range `latest` asks for at an interval, or nothing when Yahoo has none.
std::optional<std::string_view> yahoo_latest_range(core::Timeframe tf);

}  // namespace orv::data
