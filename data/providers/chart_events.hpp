// Corporate events under stock charts: dividends and splits from the daily
// Yahoo chart, and earnings gathered from Yahoo's earnings search, its quote
// summary (the next report date) and Nasdaq's earnings-surprise table.
#pragma once

#include "data/earnings.hpp"
#include "data/http.hpp"
#include "data/source.hpp"

#include <nlohmann/json_fwd.hpp>

#include <vector>

namespace date {
class time_zone;
}

namespace orv::data {

struct ChartEventsData;

// The dividends and splits of the symbol's whole daily history.
Fetched<ChartEventsData> yahoo_chart_events(const HttpAgent& agent, std::string_view symbol_id);

// Earnings rows from the three sources, merged; an error only when every source failed.
Fetched<std::vector<EarningsRow>> fetch_chart_events(const HttpAgent& agent, const core::Symbol& symbol);
Fetched<std::vector<EarningsRow>> fetch_chart_events(const core::Symbol& symbol);

// Readers of the rows of a Yahoo earnings-search reply and of a Nasdaq table;
// unusable rows are skipped.
std::vector<EarningsRow> parse_visualization_rows(const nlohmann::json& rows, const date::time_zone* zone);
std::vector<EarningsRow> parse_nasdaq_earnings(const nlohmann::json& rows, const date::time_zone* zone);

}  // namespace orv::data
