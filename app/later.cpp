#include "app/later.hpp"

#include "app/dialogs/openers.hpp"

#include "app/app.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/chart/replay/chart_replay.hpp"
#include "app/multi/layout_ops.hpp"
#include "base/text.hpp"

#include <string>
#include <string_view>

namespace orv::app {

void load_paper_accounts(App&) {}
void load_alerts(App&) {}
void load_custom_indices(App&) {}
void load_market_overview(App&) {}
void refresh_watchlist_quotes(App&) {}
void remove_transfer_files(App&) {}

void save_paper_accounts(App&) {}
void sync_alert_specs(App&) {}
void stop_agents(App&) {}
bool any_active_alert(const App&) { return false; }
std::size_t alert_log_count(const App&) { return 0; }

void stage_agent_prompt(App&, std::string) {}
void start_replay_at(App& app, std::size_t bar) { start_chart_replay_at(app.active_slot.chart, bar); }

void stop_replay(App& app) { stop_chart_replay(app.active_slot.chart); }

void continue_construction(App& app, const char* still) {
    if (!still) return;
    std::string_view rest = still;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view opt = rest.substr(0, comma);
        if (opt.starts_with("menu:")) app.shell.menu_request = std::string(opt.substr(5));
        if (opt.starts_with("popup:")) app.shell.popup_request = std::string(opt.substr(6));
        if (opt.starts_with("grid:"))
            if (auto n = base::parse_integer(opt.substr(5)); n && *n >= 0 && *n <= int(LayoutGrid::Eight))
                set_layout_grid(app, LayoutGrid(*n));
        if (opt.starts_with("type:"))
            if (auto n = base::parse_integer(opt.substr(5)); n && *n >= 0 && *n <= int(ChartType::PointFigure)) {
                ChartStyle style = app.active_slot.chart.style;
                style.kind = ChartType(*n);
                set_chart_style(app.active_slot.chart, std::move(style));
            }
        if (opt.starts_with("claude:")) app.still.prompt = std::string(opt.substr(7));
        if (opt == "replay:play") app.still.replay = true;
        if (opt == "measure") app.still.measure = true;
        if (opt == "drawings") app.still.drawings = true;
        if (opt.starts_with("script:")) app.still.script = std::string(opt.substr(7));
        if (opt.starts_with("dialog:")) open_still_dialog(app, opt.substr(7));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

}  // namespace orv::app
