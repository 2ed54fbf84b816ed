// The seasonality's data: asking the hub for monthly and daily bars of the
// active symbol, taking the replies that are still current, the default
// window of years, the column statistics and the agent tool's answer.
#pragma once

#include "app/seasonality/seasonality_state.hpp"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orv::data {
struct HubHandles;
}
namespace orv::data::ev {
struct History;
}

namespace orv::app {

struct Chart;
struct HubEventsState;

// What the seasonality reads and asks with: the active chart gives the symbol.
struct SeasonalityContext {
    SeasonalState& seasonal;
    const Chart& chart;
    std::optional<data::HubHandles>& hub;
    HubEventsState& hub_state;
};

// Called every frame the tab is drawn and by the tool: a new symbol starts a
// new monthly request; a failed one is asked again after its wait.
void refresh_seasonality_symbol(SeasonalityContext cx);
// The chart view's daily bars, asked once per symbol.
void request_daily_seasonality(SeasonalityContext cx);
// Takes a history reply when it answers the awaited monthly or daily request.
void accept_seasonal_history(SeasonalState& s, const data::ev::History& reply);
// Every seasonality reply the router kept, taken.
void take_seasonal_replies(SeasonalityContext cx);
// The wait before the next try after `failures` failures: 5 s doubling, at most 5 minutes.
std::chrono::seconds seasonal_retry_wait(std::uint32_t failures);

struct YearWindow {
    std::int16_t oldest = 0, newest = 0, from = 0, to = 0;
};
// The years shown: the stored range when set, else the newest six (or the still's count).
std::optional<YearWindow> seasonality_window(const SeasonalState& s);

struct ColumnStats {
    double average = 0.0;  // NaN when no finite value
    int rises = 0, falls = 0;
};
// Thirteen columns: the months, then the year.
std::array<ColumnStats, 13> seasonal_column_stats(const std::vector<const series::SeasonalityRow*>& rows);
double seasonal_cell(const series::SeasonalityRow& row, int column);

// The agent tool's answer: pending while loading, an error text, or the JSON object's text.
struct SeasonalToolResult {
    enum class Kind : std::uint8_t { Pending, Error, Json };
    Kind kind = Kind::Pending;
    std::string text;
};
SeasonalToolResult seasonality_stats(SeasonalityContext cx, std::optional<std::int16_t> from,
                                     std::optional<std::int16_t> to);

}  // namespace orv::app
