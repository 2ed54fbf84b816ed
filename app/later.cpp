#include "app/later.hpp"

#include "app/app.hpp"
#include "app/chart/replay/chart_replay.hpp"
#include "app/overview/overview_settings.hpp"
#include "core/settings.hpp"

#include <string>

namespace orv::app {

// The map's remembered market and period.
void load_market_overview(App& app) {
    const auto stored = core::get_setting(app.workspace, "overview");
    const OverviewSettings s = parse_overview_settings(stored ? *stored : std::nullopt);
    app.overview_refresh.market = s.market;
    app.overview_view.period = s.period;
}

void start_replay_at(App& app, std::size_t bar) { start_chart_replay_at(app.active_slot.chart, bar); }

void stop_replay(App& app) { stop_chart_replay(app.active_slot.chart); }

}  // namespace orv::app
