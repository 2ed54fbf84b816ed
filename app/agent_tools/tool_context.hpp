// What the agent's tools work on: the window's states they read and change,
// and what they ask other parts of the window to do, as functions the host
// fills in. The host builds it once; it lives as long as the agents.
#pragma once

#include "agent/agent_state.hpp"
#include "app/arrangement_text.hpp"
#include "app/chart/mod/drawing.hpp"
#include "app/chart_slot.hpp"
#include "app/hub_events_state.hpp"
#include "app/overview/overview_refresh.hpp"
#include "app/overview/overview_state.hpp"
#include "app/seasonality/seasonality_data.hpp"
#include "app/snapshot/snapshot_state.hpp"
#include "base/json_value.hpp"
#include "core/workspace.hpp"
#include "data/hub.hpp"
#include "data/scopes.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

class App;

struct AgentToolContext {
    ChartSlot& active;  // the active chart with its scripts and tester
    Arrangement& arrangement;
    std::map<DrawTool, DrawStyle>& drawing_styles;
    SnapshotState& snapshot;
    core::Workspace& workspace;
    std::optional<data::HubHandles>& hub;
    HubEventsState& hub_state;
    OverviewRefreshState& overview_refresh;
    OverviewViewState& overview_view;

    // The agents' side of the window, for a call that waits for data.
    std::function<std::unique_ptr<agent::AgentHost>()> make_host;
    // Elsewhere in the window.
    std::function<void(BottomTab)> open_bottom_tab;
    std::function<void(SnapshotTarget)> request_screenshot;
    std::function<void(bool open)> open_market_overview;
    std::function<void(data::MarketScope, data::PerfPeriod, std::optional<std::string> sector)> choose_market_map;
    std::function<void(std::string_view script, const base::json::Value& overrides)> apply_strategy_props;
    std::function<SeasonalToolResult(std::optional<std::int16_t> from, std::optional<std::int16_t> to)> seasonality_stats;
};

// The tools' context over the window's state.
AgentToolContext agent_tool_context(App& app);

}  // namespace orv::app
