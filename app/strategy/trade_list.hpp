// The List of trades tab: every closed trade of the shown run, newest first,
// two lines per trade (exit above entry) under fixed column titles. Only the
// rows in view are laid out, so a run of many thousands of trades costs
// little more than the visible rows.
#pragma once

#include "app/ui/painter.hpp"

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orv::engine {
struct StrategyRun;
}

namespace orv::app {

class UiContext;

struct TradeColumn {
    std::string_view title;
    float width = 0.0f;
    bool right = false;
};

inline constexpr std::array<TradeColumn, 10> kTradeColumns{{{"Trade #", 64.0f, false},
                                                            {"Type", 92.0f, false},
                                                            {"Signal", 190.0f, false},
                                                            {"Date/Time", 136.0f, false},
                                                            {"Price", 120.0f, true},
                                                            {"Contracts", 110.0f, true},
                                                            {"Profit", 190.0f, true},
                                                            {"Cum. profit", 150.0f, true},
                                                            {"Run-up", 130.0f, true},
                                                            {"Drawdown", 130.0f, true}}};
// The column of the trades' times, whose title names their zone.
inline constexpr std::size_t kTradeTimeColumn = 3;
inline constexpr float kTradeListWidth = 1312.0f;
inline constexpr float kTradeLineHeight = 22.0f;
inline constexpr float kTradeHeaderHeight = 26.0f;
inline constexpr float kTradeRowGap = 4.0f;  // the toolkit's vertical item spacing
inline constexpr std::string_view kNoClosedTrades = "No closed trades yet.";

struct TradeRowsInput {
    const engine::StrategyRun* run = nullptr;
    std::span<const double> cumulative;  // running profit sums, oldest trade first
    std::string_view suffix;
    std::string_view time_zone;
};

inline constexpr std::string_view kShowTradeTip = "Click to show this trade on the chart";

// Paints rows first..end (end excluded) of the list, row r's strip starting at
// `top` + (r - first) x row pitch; `clip` bounds what senses the pointer. The
// trade whose row was clicked, as its index in the run's closed trades.
std::optional<std::size_t> trade_list_rows(UiContext& ui, Painter& painter, const ThemePalette& palette,
                                           std::size_t first, std::size_t end, std::size_t count,
                                           const TradeRowsInput& in, float left, float top, Rect clip);

// The whole tab in `region`; the trade clicked, as in `trade_list_rows`.
std::optional<std::size_t> trade_list_tab(UiContext& ui, Painter& painter, const ThemePalette& palette, Rect region,
                                          const engine::StrategyRun& run, std::string_view suffix,
                                          std::string_view time_zone, std::vector<double>& cumulative);

}  // namespace orv::app
