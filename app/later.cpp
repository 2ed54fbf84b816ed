#include "app/later.hpp"

#include "app/app.hpp"
#include "app/chart/replay/chart_replay.hpp"

#include <string>

namespace orv::app {

void load_market_overview(App&) {}

void start_replay_at(App& app, std::size_t bar) { start_chart_replay_at(app.active_slot.chart, bar); }

void stop_replay(App& app) { stop_chart_replay(app.active_slot.chart); }

}  // namespace orv::app
