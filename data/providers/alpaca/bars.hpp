// U.S. stocks from Alpaca's market-data service for users with an Alpaca key:
// the bars request with its paging, and the history operations on it. The
// live side follows the trades stream (stream.cpp beside this file).
#pragma once

#include "data/http.hpp"
#include "data/source.hpp"
#include "data/ws_connection.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace date {
class time_zone;
}

namespace orv::data {

struct AlpacaConfig {
    std::string key_id;
    std::string secret;
    bool sip = false;  // the "sip" feed, else "iex"
    std::string rest_base = "https://data.alpaca.markets";
    std::string stream_base = "wss://stream.data.alpaca.markets";
    WsOptions stream{};  // the stream's connection; its clock is the agent's
};

struct AlpacaPage {
    std::vector<Bar> bars;  // oldest first
    std::optional<std::string> next_page_token;
};

// Pages of `since` stop once this many bars are gathered.
inline constexpr std::size_t kAlpacaMaxSinceBars = 200'000;

class AlpacaSource final : public DataSource {
public:
    AlpacaSource(AlpacaConfig config, HttpAgent agent) : config_(std::move(config)), agent_(std::move(agent)) {}

    std::vector<core::Timeframe> timeframes() const override;
    Fetched<std::vector<Bar>> latest(const core::Symbol&, core::Timeframe, std::uint64_t count) const override;
    Fetched<std::vector<Bar>> since(const core::Symbol&, core::Timeframe, std::int64_t t_ms) const override;
    Fetched<std::vector<Bar>> before(const core::Symbol&, core::Timeframe, std::int64_t t_ms,
                                     std::uint64_t count) const override;
    Fetched<void> stream(const core::Symbol&, core::Timeframe, const StreamSink& sink) const override;

    // One bars request; `extra` is appended to the query.
    Fetched<AlpacaPage> bars(const core::Symbol&, core::Timeframe, std::string_view extra) const;

private:
    AlpacaConfig config_;
    HttpAgent agent_;
};

// The timeframe text Alpaca takes ("5Min", "4Hour", "1Day"), or nothing.
std::optional<std::string> alpaca_timeframe(core::Timeframe tf);
// One element of a reply's `bars`; nothing when it can't be read.
std::optional<Bar> parse_alpaca_bar(const nlohmann::json& element, bool daily, const date::time_zone* zone);

struct AlpacaTrade {
    std::int64_t time;
    double price;
    double size;
};
// One message of the trades stream: its trades are added to `trades`; an
// error message from the service is the error.
Fetched<void> read_alpaca_stream_message(std::string_view text, std::vector<AlpacaTrade>& trades);

}  // namespace orv::data
