// Indian stocks and indices from Upstox for users with an Upstox token: the
// instrument keys (from the exchanges' published lists, loaded once per
// process), candle history walked in windows, and live bars from polled quotes.
#pragma once

#include "data/http.hpp"
#include "data/providers/request.hpp"
#include "data/source.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace orv::data {

struct UpstoxConfig {
    std::string token;
    std::string api_base;              // empty: the configured Upstox API host
    std::string lists_base;            // empty: the configured instrument-list host
    int max_pages = kMaxHistoryPages;  // requests one `since` makes at most
};

// Largest instrument list read, compressed and decompressed (the bound of every reply).
inline constexpr std::size_t kUpstoxMaxListBytes = 256u * 1024 * 1024;
inline constexpr std::size_t kUpstoxMaxListText = kMaxReplyBytes;
// A list that failed to load is tried again after this long.
inline constexpr std::int64_t kUpstoxListRetryMs = 60'000;

class UpstoxSource final : public DataSource {
public:
    UpstoxSource(UpstoxConfig config, HttpAgent agent);

    std::vector<core::Timeframe> timeframes() const override;
    Fetched<std::vector<Bar>> latest(const core::Symbol&, core::Timeframe, std::uint64_t count) const override;
    Fetched<std::vector<Bar>> since(const core::Symbol&, core::Timeframe, std::int64_t t_ms) const override;
    Fetched<std::vector<Bar>> before(const core::Symbol&, core::Timeframe, std::int64_t t_ms,
                                     std::uint64_t count) const override;
    Fetched<void> stream(const core::Symbol&, core::Timeframe, const StreamSink& sink) const override;

    Fetched<std::string> instrument_key(std::string_view symbol_id) const;
    Fetched<std::vector<Bar>> candles(const std::string& key, core::Timeframe, std::int64_t from_ms,
                                      std::int64_t to_ms) const;
    Fetched<std::vector<Bar>> intraday(const std::string& key, core::Timeframe) const;
    Fetched<std::vector<Bar>> history(const std::string& key, core::Timeframe, std::int64_t end_ms,
                                      std::uint64_t count) const;
    Fetched<nlohmann::json> get_json(const std::string& url) const;

private:
    Fetched<std::vector<Bar>> latest_by_key(const std::string& key, core::Timeframe, std::uint64_t count) const;

    UpstoxConfig config_;
    HttpAgent agent_;
};

// The candles of a reply, oldest first, one per time; daily rows at their Kolkata date.
Fetched<std::vector<Bar>> parse_upstox_candles(const nlohmann::json& reply, bool daily);
// The text of a gzip member, at most `max_text` bytes; nothing when it isn't gzip or is larger.
std::optional<std::string> gunzip_bounded(std::string_view compressed, std::size_t max_text);
// "YYYY-MM-DD" of the instant in Kolkata.
std::string upstox_date_text(std::int64_t ms);
struct UpstoxQuote {
    double price = 0.0;
    double volume = 0.0;  // the day's so far; 0 when the reply has none
};
// The quote of a market-quote reply (the first member of its "data"), or nothing.
std::optional<UpstoxQuote> read_upstox_quote(const nlohmann::json& reply);
// Empties the process-wide instrument map (tests).
void reset_upstox_instruments();

}  // namespace orv::data
