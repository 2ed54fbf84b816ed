// The day's movers of one market: gainers, losers or the most active, from
// Binance's 24-hour tickers, Yahoo's screeners or spark quotes of a fixed
// list of NSE stocks; made-up rows in demo mode.
#pragma once

#include "core/symbol.hpp"
#include "data/hub_messages.hpp"
#include "data/overview/overview_config.hpp"
#include "data/overview/spark_quotes.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orv::data {

enum class MoverMarket : std::uint8_t { Crypto = 0, Us = 1, India = 2 };
enum class MoverList : std::uint8_t { Gainers = 0, Losers = 1, MostActive = 2 };

struct MoverRow {
    core::Symbol symbol;
    double price = 0;
    double change_pct = 0;
    double volume = 0;  // 0 when the source gives none
};

inline constexpr std::string_view kByListOrder = "by list order";

struct MoversRows {
    std::vector<MoverRow> rows;
    std::string note;  // `kByListOrder` when a most-active list could not be ranked by volume
};

// A Yahoo exchange code the markets know gives "NASDAQ:", "NYSE:" or "AMEX:"
// ids; any other code gives nothing.
std::optional<core::Symbol> us_mover_symbol(std::string_view exchange_code, std::string_view ticker,
                                            std::string_view name);
core::Symbol nse_mover_symbol(std::string_view ticker);

std::vector<MoverRow> parse_binance_24h_movers(const nlohmann::json& tickers);
std::optional<MoverRow> parse_mover_row(const nlohmann::json& quote);
std::vector<MoverRow> nse_mover_rows(const QuoteMap& quotes);
// Stable, by IEEE total order; then at most 30 rows.
void sort_movers(std::vector<MoverRow>& rows, MoverList list);
// Demo mode's rows: each symbol at its one made-up price at `now_ms`.
std::vector<MoverRow> demo_mover_rows(MoverMarket market, std::int64_t now_ms);

// The rows for a list, or the user's text of the failure.
std::expected<MoversRows, std::string> load_movers(MoverMarket market, MoverList list, bool demo,
                                                   const OverviewConfig& config = {});
// Sends exactly one `Movers` event for the request.
void movers_job(const req::LoadMovers& request, bool demo, const HubEventSink& sink, const OverviewConfig& config = {});

}  // namespace orv::data
