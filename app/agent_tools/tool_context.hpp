// What the agent's tools work on: the window's states they read and change,
// and what they ask other parts of the window to do, as functions the host
// fills in. The host builds it once; it lives as long as the agents, so it
// keeps no right to write: a function here that writes takes the right as an
// argument, from the tool call the frame's step runs.
#pragma once

#include "agent/agent_state.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/arrangement_text.hpp"
#include "app/chart/mod/drawing.hpp"
#include "app/chart_slot.hpp"
#include "app/editor/editor_state.hpp"
#include "app/hub_events_state.hpp"
#include "app/indices/custom_indices_state.hpp"
#include "app/lab/lab_app.hpp"
#include "app/lab/lab_setup.hpp"
#include "app/lab/lab_state.hpp"
#include "app/overview/overview_refresh.hpp"
#include "app/overview/overview_state.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/paper/paper_state.hpp"
#include "app/screener/screen_setup.hpp"
#include "app/screener/screen_state.hpp"
#include "app/seasonality/seasonality_data.hpp"
#include "app/snapshot/snapshot_state.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "base/error.hpp"
#include "base/json_value.hpp"
#include "core/workspace.hpp"
#include "data/hub_messages.hpp"
#include "data/scopes.hpp"
#include "engine/alerts/alert.hpp"
#include "engine/indices/index_def.hpp"
#include "engine/indices/index_summary.hpp"
#include "series/study.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::app {

class App;
struct ChartScriptsState;
enum class LayoutGrid : std::uint8_t;

struct AgentToolContext {
    ChartSlot& active;  // the active chart with its scripts and tester
    // The layout's other charts; the entry at `active_chart_index` stays empty.
    const std::vector<std::optional<ChartSlot>>& chart_slots;
    const std::uint64_t& active_chart_index;
    Arrangement& arrangement;
    std::map<DrawTool, DrawStyle>& drawing_styles;
    SnapshotState& snapshot;
    core::Workspace& workspace;
    std::optional<data::HubHandles>& hub;
    HubEventsState& hub_state;
    OverviewRefreshState& overview_refresh;
    OverviewViewState& overview_view;
    const WatchlistsState& watchlists;
    ScreenerState& screener;
    CustomIndicesState& custom_indices;
    std::uint64_t& search_counter;  // the agent's symbol searches sent so far
    AlertsState& alerts;
    const EditorState& editor;
    PaperState& paper;
    const LabSetup& lab;
    const LabState& lab_state;
    // The scripts on charts, once started.
    const std::shared_ptr<ChartScriptsState>& script_runs;

    // The agents' side of the window, for a call that waits for data.
    std::function<std::unique_ptr<agent::AgentHost>()> make_host;
    // Elsewhere in the window.
    std::function<void(BottomTab)> open_bottom_tab;
    std::function<void(std::uint64_t chart)> set_active_chart;
    std::function<void(core::StoreWrite, LayoutGrid)> set_layout_grid;
    std::function<void(core::StoreWrite, core::Symbol)> set_chart_symbol;
    // The active chart's interval changed as the layout's interval rule has it.
    std::function<void(std::uint32_t count, core::TimeUnit unit)> set_interval;
    // A built-in study added to the active chart with the user's defaults; its id.
    std::function<std::uint64_t(const series::BuiltinEntry&)> add_study;
    std::function<void(SnapshotTarget)> request_screenshot;
    std::function<void(bool open)> open_market_overview;
    std::function<void(core::StoreWrite, data::MarketScope, data::PerfPeriod, std::optional<std::string> sector)>
        choose_market_map;
    std::function<void(core::StoreWrite, std::string_view script, const base::json::Value& overrides)>
        apply_strategy_props;
    // An alert's condition worked out again from its source; an alert paused or resumed.
    std::function<void(engine::Alert&)> refresh_alert_spec;
    std::function<base::Result<void>(core::StoreWrite, std::int64_t id, bool active)> set_alert_active;
    // The watchlists' changes, each saved as the panel saves it.
    std::function<std::int64_t(core::StoreWrite, std::string name)> create_watchlist;
    std::function<void(core::StoreWrite, std::size_t index)> show_watchlist;
    std::function<void(core::StoreWrite, std::size_t index, std::string name)> rename_watchlist;
    std::function<bool(core::StoreWrite, std::size_t index)> delete_watchlist;
    std::function<void(core::StoreWrite, std::size_t index, std::string title)> add_watchlist_section;
    std::function<std::size_t(core::StoreWrite, std::size_t index, std::span<const std::string> upper_keys)>
        remove_watchlist_symbols;
    std::function<void(core::StoreWrite, std::int64_t list_id, std::span<const core::Symbol> symbols)>
        add_watchlist_symbols;
    // The paper accounts' changes and their saving, as the paper panel makes them.
    std::function<bool(core::StoreWrite)> save_paper_store;
    std::function<std::string(std::string_view symbol)> symbol_currency;
    std::function<std::expected<std::uint64_t, std::string>(const engine::OrderRequest&)> place_paper_order;
    std::function<std::expected<std::vector<PaperLimited>, std::string>(core::StoreWrite, const PaperAccountForm&)>
        apply_paper_account_form;
    std::function<void(core::StoreWrite, std::size_t index)> switch_paper_account;
    std::function<void(core::StoreWrite)> delete_paper_account;
    std::function<void(core::StoreWrite)> reset_paper_account;
    // The strategy lab: its setup read and replaced, its strategy, its runs and their results.
    std::function<void(core::StoreWrite)> read_lab_setup;
    std::function<base::Result<void>(core::StoreWrite, LabSetup)> set_lab_setup;
    std::function<std::expected<LabStrategy, std::string>()> lab_strategy_source;
    std::function<bool()> lab_busy;
    std::function<void(core::StoreWrite)> start_lab_run;
    std::function<void()> stop_lab_run;
    std::function<base::json::Value()> lab_summary;
    std::function<void(std::span<const engine::LabParam>, std::span<const engine::InputValue>)> apply_lab_inputs;
    // The custom indices: their changes as the Indices tab makes them, their worked-out series and quotes.
    std::function<base::Result<std::string>(core::StoreWrite, const std::optional<std::string>& edited,
                                            std::string_view name, std::vector<core::Symbol> members,
                                            engine::indices::Weighting weighting)>
        upsert_custom_index;
    std::function<void(core::StoreWrite, std::string_view ticker)> delete_custom_index;
    std::function<void(std::string_view ticker)> show_custom_index;
    std::function<bool(core::StoreWrite, std::string_view ticker, std::string_view id)> toggle_custom_index_member;
    std::function<void(std::string_view ticker)> rebalance_custom_index;
    std::function<bool()> custom_indices_save_failing;
    std::function<void()> request_index_member_history;
    std::function<bool(const engine::indices::IndexDef&)> shown_index_data_ready;
    std::function<std::shared_ptr<const engine::indices::IndexResult>(std::string_view ticker)> custom_index_series;
    std::function<std::optional<std::pair<double, double>>(const engine::indices::IndexDef&)> symbol_quote_change;
    // The active chart's symbol changed as the layout's symbol rule has it.
    std::function<void(core::StoreWrite, const core::Symbol&)> set_symbol_in_layout;
    // The screener's setup (loaded on first use), its replacement and saving, its universe's label and a run.
    std::function<const ScreenSetup&(core::StoreWrite)> screener_setup;
    std::function<base::Result<void>(core::StoreWrite, ScreenSetup)> set_screener_setup;
    std::function<std::string()> screener_universe_name;
    std::function<bool(core::StoreWrite)> start_screener_run;
    // The scripts folder in use, and a script of it shown in the editor.
    std::function<std::filesystem::path()> scripts_folder;
    std::function<void(std::string_view path)> show_script_in_editor;
    // A script of the folder put on the active chart.
    std::function<bool(std::string_view path)> add_chart_script;
    std::function<SeasonalToolResult(std::optional<std::int16_t> from, std::optional<std::int16_t> to)>
        seasonality_stats;
};

// The tools' context over the window's state; it keeps the agents' search count, so the agents are made first.
AgentToolContext agent_tool_context(App& app);

}  // namespace orv::app
