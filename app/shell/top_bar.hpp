// The top bar of the main window: the window-level group at its right end
// (settings, snapshot, full screen, layouts, grid, market overview) and the
// chart controls left of it (symbol, compare, intervals, chart type,
// indicators, templates, alert, replay, undo and redo).
#pragma once

#include "app/shell_state.hpp"
#include "app/widgets/panel_env.hpp"
#include "core/timeframe.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct Chart;

inline constexpr float kTopBarHeight = 44.0f;
// Narrower than this, the bar drops the labels of Alert, Replay and the layout button.
inline constexpr float kTopBarCompactWidth = 1240.0f;

inline constexpr std::string_view kSymbolSearchTip = "Symbol search (start typing anywhere)";
inline constexpr std::string_view kCompareTip = "Compare or add symbol";
inline constexpr std::string_view kMoreIntervalsTip = "More intervals";
inline constexpr std::string_view kBarsStyleTip = "Bars style";
inline constexpr std::string_view kIndicatorsTip = "Indicators, metrics and strategies (/)";
inline constexpr std::string_view kTemplatesTip = "Indicator templates";
inline constexpr std::string_view kAlertTip = "Create alert (Alt+A)";
inline constexpr std::string_view kReplayTip = "Bar replay";
inline constexpr std::string_view kUndoTip = "Undo (Ctrl Z)";
inline constexpr std::string_view kRedoTip = "Redo (Ctrl Y)";

// What the bar reads and changes: the active chart (its undo and redo act on
// it), the workspace (the starred intervals and templates), the shell's
// requests, page and window wishes, and a few facts of the layout.
struct TopBarContext {
    Chart& chart;
    const core::Workspace& workspace;
    ShellState& shell;
    bool overview_open = false;     // the market map covers the charts
    bool layout_replaying = false;  // every chart of the layout replays together
    std::size_t chart_count = 1;
    std::string_view layout_name;
};

// What the bar asks of the rest of the window, carried out by the caller in order.
struct TopBarAction {
    enum class Kind : std::uint8_t {
        SymbolSearch,  // `flag`: to compare
        SetInterval,   // `interval` on the layout
        IndicatorPicker,
        ApplyTemplate,  // `name`: a pinned indicator template
        AlertDialog,
        ToggleChartReplay,  // the one chart's replay
        SettingsButton,     // closes the settings, or opens their first page
        MarketOverview,     // `flag`: open it, else close it
    };
    Kind kind = Kind::SymbolSearch;
    core::Timeframe interval{};
    std::string name{};
    bool flag = false;
};
using TopBarActions = std::vector<TopBarAction>;

// The panel's body: the right-hand group, then the chart controls in what is
// left. The menus the buttons drop are drawn by the caller (top_bar_menu_ids).
TopBarActions top_bar_panel(const TopBarContext& ctx, PanelEnv& env, Rect area);
// The chart controls, left to right.
void top_bar(const TopBarContext& ctx, TopBarActions& actions, PanelEnv& env, bool compact, Rect area);
// The window-level group, right to left; returns what is left for `top_bar`.
Rect shell_top_bar(const TopBarContext& ctx, TopBarActions& actions, PanelEnv& env, bool compact, Rect area);

// The menus the bar's buttons drop, by the ids their buttons toggle.
struct TopBarMenuIds {
    WidgetId interval, chart_type, templates, replay, snapshot, layouts, grid;
};
TopBarMenuIds top_bar_menu_ids();
WidgetId chart_type_menu_id();

}  // namespace orv::app
