// The drop-down of the top bar's Replay button when the layout has several
// charts: replay this chart, replay all charts together, or leave the
// layout replay.
#include "app/app.hpp"
#include "app/chart_slot.hpp"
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

void replay_all_charts_item(App& app, MenuBody& menu) {
    WidgetEnv w = menu.env;
    w.enabled = layout_ready_for_replay(app);
    const Response r = menu_item(w, menu.row(kMenuRowHeight), widget_id("replay-all-charts"),
                                 icon::text(icon::kRewind), kAllChartsLabel, "", false);
    if (!w.enabled) hover_text(r, kAllChartsDisabledTip);
    if (w.enabled && r.clicked) {
        begin_layout_replay(app);
        menu.close = true;
    }
}

}  // namespace

void layout_replay_start_ui(App& app, MenuBody& menu) {
    WidgetEnv& w = menu.env;
    if (app.layout_replay.replay.mode == LayoutReplayMode::Off) {
        const bool replaying = app.active_slot.chart.replay.has_value();
        if (menu_item(w, menu.row(kMenuRowHeight), widget_id("replay-this-chart"), icon::text(icon::kRewind),
                      kThisChartLabel, "", replaying).clicked) {
            toggle_chart_replay(app.active_slot.chart);
            menu.close = true;
        }
        replay_all_charts_item(app, menu);
        return;
    }
    if (menu_item(w, menu.row(kMenuRowHeight), widget_id("replay-exit-layout"), icon::text(kExitReplayIcon),
                  kExitLayoutReplayLabel, "", false).clicked) {
        exit_layout_replay(app);
        menu.close = true;
    }
}

}  // namespace orv::app
