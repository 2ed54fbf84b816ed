// Symbols with the IBKR prefix, charted through the Client Portal gateway
// that the user runs: contract lookup (cached for the process), history with
// its period arithmetic, and live bars from snapshot polling.
#pragma once

#include "data/http.hpp"
#include "data/source.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace date {
class time_zone;
}

namespace orv::data {

class IbkrSource final : public DataSource {
public:
    // `gateway_url` without trailing '/'; the agent is the gateway agent.
    IbkrSource(std::string gateway_url, HttpAgent agent) : url_(std::move(gateway_url)), agent_(std::move(agent)) {}

    std::vector<core::Timeframe> timeframes() const override;
    Fetched<std::vector<Bar>> latest(const core::Symbol&, core::Timeframe, std::uint64_t count) const override;
    Fetched<std::vector<Bar>> since(const core::Symbol&, core::Timeframe, std::int64_t t_ms) const override;
    Fetched<std::vector<Bar>> before(const core::Symbol&, core::Timeframe, std::int64_t t_ms,
                                     std::uint64_t count) const override;
    Fetched<void> stream(const core::Symbol&, core::Timeframe, const StreamSink& sink) const override;

    Fetched<std::string> conid(const core::Symbol&) const;
    Fetched<std::vector<Bar>> history(const core::Symbol&, core::Timeframe, std::uint64_t count,
                                      std::optional<std::int64_t> end_ms) const;

private:
    Fetched<nlohmann::json> get(std::string_view path) const;

    std::string url_;
    HttpAgent agent_;
};

// The `bar` value for a timeframe, or nothing.
std::optional<std::string> ibkr_bar_size(core::Timeframe tf);
// The `period` value for n bars of the timeframe ("4d", "2m", "4y").
std::string ibkr_period(core::Timeframe tf, std::uint64_t count);
// One row of a history reply's "data", or nothing.
std::optional<Bar> ibkr_history_row(const nlohmann::json& row, bool daily, const date::time_zone* zone);
struct IbkrSnapshot {
    double price = 0.0;   // field 31, after any "C" (closing) and "H" (halted) marks
    double volume = 0.0;  // field 87; 0 when the reply has none
};
// The market-data snapshot of one contract, or nothing when it has no price.
std::optional<IbkrSnapshot> read_ibkr_snapshot(const nlohmann::json& reply);
// Forgets every cached contract id (tests).
void clear_ibkr_conid_cache();

}  // namespace orv::data
