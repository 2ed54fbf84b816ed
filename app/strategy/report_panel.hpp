// The body of the bottom panel's Report tab: the strategy report of the
// active chart's shown strategy run, with its header row and six tabs.
#pragma once

#include "app/strategy/report_header.hpp"
#include "app/ui/painter.hpp"

#include <optional>
#include <span>
#include <string_view>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct Chart;
struct ChartSlot;
struct ModalDialog;
struct PanelEnv;
struct StrategyPropsCache;

// What the Report tab reads and changes besides its own drawing: the active
// chart's slot, the saved strategy properties and the dialog it may open.
struct ReportPanelContext {
    ChartSlot& slot;
    StrategyPropsCache& strategy_props;
    core::Workspace& workspace;
    std::optional<ModalDialog>& modal;
};

inline constexpr std::string_view kNoStrategyText = "No strategy on the chart";
inline constexpr std::string_view kPanelTooLowText = "Make the panel taller to see the equity curve.";

// Draws the panel into `region`, then carries out what the user asked for.
void strategy_report_panel(ReportPanelContext cx, PanelEnv& env, Rect region);

// The drawing part alone: reads the chart and its tester fields, appends the
// user's requests.
void draw_strategy_report(PanelEnv& env, Rect region, const Chart& chart, const StrategyTesterState& tester,
                          std::vector<ReportAction>& actions);

// Tab choice, strategy choice, the settings dialog and the export.
void apply_report_actions(ReportPanelContext cx, std::span<const ReportAction> actions);

}  // namespace orv::app
