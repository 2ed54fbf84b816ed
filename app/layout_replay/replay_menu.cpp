// The drop-down of the top bar's Replay button when the layout has several
// charts: replay this chart, replay all charts together, or leave the
// layout replay.
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/chart/replay/chart_replay.hpp"
#include "app/layout_replay/layout_replay.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/ui/icons.hpp"

namespace orv::app {

namespace {

constexpr std::string_view kThisChartLabel = "This chart";
constexpr std::string_view kAllChartsLabel = "All charts";
constexpr std::string_view kAllChartsDisabledTip = "Load intraday history in every chart to replay together";
constexpr std::string_view kExitLayoutReplayLabel = "Exit layout replay";
constexpr char32_t kExitReplayIcon = 0xE4F6;

// Draws the row that starts a replay of all charts, greyed out until layout_ready. The environment
// is copied, not referenced, so clearing enabled here stays with this row and doesn't disable rows
// drawn after it from menu.env.
bool replay_all_charts_item(bool layout_ready, MenuBody& menu) {
    WidgetEnv w = menu.env;
    w.enabled = layout_ready;
    const Response r = menu_item(w, menu.row(kMenuRowHeight), widget_id("replay-all-charts"), icon::text(icon::kRewind),
                                 kAllChartsLabel, "", false);
    // The tip explains why the row can't be used, so it is attached only while disabled; the next
    // test also drops a click that arrives in that state.
    if (!w.enabled) hover_text(r, kAllChartsDisabledTip);
    if (!w.enabled || !r.clicked) return false;
    menu.close = true;
    return true;
}

}  // namespace

// Draws one of two menus depending on the layout's replay mode. Replaying the active chart is
// carried out here, while starting or leaving the layout replay is only reported through the
// return value for the caller to act on.
ReplayMenuChoice layout_replay_start_ui(const LayoutReplayState& state, Chart& active, bool layout_ready,
                                        MenuBody& menu) {
    WidgetEnv& w = menu.env;
    if (state.replay.mode == LayoutReplayMode::Off) {
        // Read before the row is drawn, so the row shows the state from before a click toggles it.
        const bool replaying = active.replay.has_value();
        if (menu_item(w, menu.row(kMenuRowHeight), widget_id("replay-this-chart"), icon::text(icon::kRewind),
                      kThisChartLabel, "", replaying)
                .clicked) {
            toggle_chart_replay(active);
            menu.close = true;
        }
        // Still drawn in the pass where the row above was clicked, so the menu keeps both rows
        // until it closes.
        return replay_all_charts_item(layout_ready, menu) ? ReplayMenuChoice::ReplayAllCharts : ReplayMenuChoice::None;
    }
    if (menu_item(w, menu.row(kMenuRowHeight), widget_id("replay-exit-layout"), icon::text(kExitReplayIcon),
                  kExitLayoutReplayLabel, "", false)
            .clicked) {
        menu.close = true;
        return ReplayMenuChoice::ExitLayoutReplay;
    }
    return ReplayMenuChoice::None;
}

}  // namespace orv::app
