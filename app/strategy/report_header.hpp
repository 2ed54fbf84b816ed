// The report panel's header row: the strategy's name or a chooser of the
// chart's strategies, the six tab pills, and on the right the "Strategy
// settings" and "Export" buttons with the export status. It only records
// what the user asked for; `apply_report_actions` carries it out.
#pragma once

#include "app/strategy/tester.hpp"
#include "app/ui/painter.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orv::app {

struct PanelEnv;

struct ReportAction {
    enum class Kind : std::uint8_t { SelectTab, ChooseRun, OpenSettings, Export, ShowTrade };
    Kind kind = Kind::SelectTab;
    ReportTab tab = ReportTab::Overview;
    std::uint64_t run_id = 0;
    std::size_t trade = 0;  // ShowTrade: the closed trade's index in the shown run, oldest first
};

struct ReportTabLabel {
    std::string_view label;
    std::string_view narrow;
};
inline constexpr std::array<ReportTabLabel, 6> kReportTabs{{{"Overview", "Overview"},
                                                            {"Performance", "Performance"},
                                                            {"Trades analysis", "Trades"},
                                                            {"Risk/performance ratios", "Ratios"},
                                                            {"List of trades", "List"},
                                                            {"Properties", "Properties"}}};

inline constexpr float kReportHeaderHeight = 26.0f;
inline constexpr float kReportNarrowWidth = 980.0f;

inline constexpr std::string_view kSettingsTooltip =
    "Strategy settings: capital, order size, commission, slippage and margin";
inline constexpr std::string_view kExportTooltip = "Export: save the list of trades as a CSV file";

// The run the tester shows: the selected one, else the first; null without runs.
const engine::StrategyRun* shown_run(const StrategyTesterState& tester);

// Draws the row into `row` (kReportHeaderHeight high) and appends the user's requests.
void report_header_row(PanelEnv& env, Rect row, const StrategyTesterState& tester, bool narrow,
                       std::vector<ReportAction>& actions);

}  // namespace orv::app
