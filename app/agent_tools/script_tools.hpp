// The agent's tools over the scripts folder: list, check, and put a script
// on the chart. Every path comes from the agent and stays inside the folder.
#pragma once

#include "agent/agent_state.hpp"
#include "app/chart/mod/drawing.hpp"
#include "series/bar.hpp"

#include <expected>
#include <span>
#include <string>
#include <vector>

namespace orv::app {

struct AgentToolContext;
struct ScreenerState;

// The file a tool's arguments name: the first text of "file", "path",
// "file_path" or "name", trimmed, made relative when it starts with the
// scripts folder.
std::string resolve_script_arg(const std::filesystem::path& scripts, const nlohmann::json& args);

// True when `file` is a script the folder walk lists, reached through no link.
bool script_in_folder(const std::filesystem::path& folder, const std::string& file);

// Compiles the script the way the chart would and says what it declares, or
// why it does not compile.
nlohmann::json tool_check_script(AgentToolContext& cx, const std::string& file);

void add_script_tools(AgentToolContext& cx, agent::ToolTable& table);
void add_symbol_tools(AgentToolContext& cx, agent::ToolTable& table);
void add_view_tools(AgentToolContext& cx, agent::ToolTable& table);
void add_report_tools(AgentToolContext& cx, agent::ToolTable& table);
void add_watchlist_tool(AgentToolContext& cx, agent::ToolTable& table);
void add_alert_tool(AgentToolContext& cx, agent::ToolTable& table);
void add_paper_tool(AgentToolContext& cx, agent::ToolTable& table);
void add_screener_tool(AgentToolContext& cx, agent::ToolTable& table);
void add_panel_tools(AgentToolContext& cx, agent::ToolTable& table);
void add_drawing_tool(AgentToolContext& cx, agent::ToolTable& table);
void add_seasonality_tool(AgentToolContext& cx, agent::ToolTable& table);
void add_lab_tool(AgentToolContext& cx, agent::ToolTable& table);
void add_strategy_settings_tool(AgentToolContext& cx, agent::ToolTable& table);
void add_market_tool(AgentToolContext& cx, agent::ToolTable& table);
void add_chart_view_tool(AgentToolContext& cx, agent::ToolTable& table);
void add_custom_index_tool(AgentToolContext& cx, agent::ToolTable& table);

// The anchors of one drawing's "points" on a chart of `bars` (oldest first),
// or why a point can't be placed.
std::expected<std::vector<Anchor>, std::string> place_drawing_points(std::span<const series::Bar> bars,
                                                                     const nlohmann::json& points);

// The screener's rows as the agent reads them: those passing the filters,
// best change first, the first `top` of them, and every failed symbol.
nlohmann::json screener_results_json(const ScreenerState& screener, const std::string& universe, std::uint64_t top);

// The symbol id a paper order's "symbol" means: the chart's when empty or its
// ticker, an id as written, else a watchlist's entry or the exchange guessed.
std::string paper_order_symbol(const AgentToolContext& cx, std::string_view text);

// The symbol texts of "symbols": an array's trimmed texts, or a text split at
// commas; empty ones left out, at most 200.
std::vector<std::string> symbols_arg(const nlohmann::json& args);

}  // namespace orv::app
