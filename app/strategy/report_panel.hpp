// The body of the bottom panel's Report tab: the strategy report of the
// active chart's shown strategy run, with its header row and six tabs.
#pragma once

#include "app/strategy/report_header.hpp"
#include "app/strategy/settings_request.hpp"
#include "app/ui/painter.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct Chart;
struct ChartSlot;
struct PanelEnv;
struct StrategyPropsCache;

// What the Report tab reads and changes besides its own drawing: the active
// chart's slot and the saved strategy properties.
struct ReportPanelContext {
    ChartSlot& slot;
    StrategyPropsCache& strategy_props;
    core::Workspace& workspace;
};

inline constexpr std::string_view kNoStrategyText = "No strategy on the chart";
inline constexpr std::string_view kFirstRunText = "Working out the strategy's first run\u2026";
inline constexpr std::string_view kPanelTooLowText = "Make the panel taller to see the equity curve.";

// Draws the panel into `region`, then carries out what the user asked for;
// the properties dialog asked for, which the caller opens.
std::optional<StrategySettingsRequest> strategy_report_panel(ReportPanelContext cx, PanelEnv& env, Rect region);

// The drawing part alone: reads the chart and its tester fields, appends the
// user's requests.
// `first_run_due`: a strategy is on the chart whose first run is not done yet;
// `failure`: what a strategy whose script failed says in place of a run.
void draw_strategy_report(PanelEnv& env, Rect region, const Chart& chart, const StrategyTesterState& tester,
                          std::vector<ReportAction>& actions, bool first_run_due = false,
                          std::string_view failure = {});

// Tab choice, strategy choice and the export; the settings dialog comes back.
std::optional<StrategySettingsRequest> apply_report_actions(ReportPanelContext cx,
                                                            std::span<const ReportAction> actions);

}  // namespace orv::app
