// The market overview's refresh while the map is on screen.
#include "app/app.hpp"
#include "app/arrangement_text.hpp"
#include "app/shell_state.hpp"
#include "app/window/window.hpp"
#include "app/overview/overview_refresh.hpp"
#include "app/steps/steps.hpp"
#include "app/ui/context.hpp"
#include "base/clock.hpp"

namespace orv::app {

void market_overview_step(App& app, WindowFrame& frame) {
    if (!app.arrangement.overview || app.shell.settings_page) return;
    OverviewRefreshState& state = app.overview_refresh;
    const data::MarketScope m = state.market;
    const Instant now = std::chrono::steady_clock::now();
    const OverviewRefreshPlan plan = plan_overview_refresh(app.hub_state, m, base::system_clock().now_ms(), now);
    if (plan.request_overview) request_market_overview(state, app.hub_state, app.hub, m, now);
    if (plan.day_prices) {
        app.hub_state.overview_prices_asked_at[m] = now;
        if (!plan.day_prices->empty() && app.hub) {
            const std::uint64_t id = ++state.request_counter;
            app.hub_state.overview_prices_in_flight[m] = id;
            data::send_hub_request(app.hub->requests, data::req::LoadDayPrices{std::move(*plan.day_prices), id, m});
        }
    }
    frame.ui.request_repaint_after(plan.repaint_after_s);
}

}  // namespace orv::app
