// The market overview's refresh while the map is on screen.
#include "app/arrangement_text.hpp"
#include "app/shell_state.hpp"
#include "app/overview/overview_refresh.hpp"
#include "app/steps/steps.hpp"
#include "app/ui/context.hpp"
#include "base/clock.hpp"

namespace orv::app {

void market_overview_step(const Arrangement& arrangement, const ShellState& shell, OverviewRefreshState& state,
                          HubEventsState& hub_state, std::optional<data::HubHandles>& hub, UiContext& ui) {
    // A hidden overview or an open settings page ends the step before any planning, so no repaint
    // is requested either.
    if (!arrangement.overview || shell.settings_page) return;
    const data::MarketScope m = state.market;
    const Instant now = std::chrono::steady_clock::now();
    const OverviewRefreshPlan plan = plan_overview_refresh(hub_state, m, base::system_clock().now_ms(), now);
    if (plan.request_overview) request_market_overview(state, hub_state, hub, m, now);
    if (plan.day_prices) {
        // Stamped even when the list is empty or no hub exists, so the ask time doesn't depend on
        // a request going out.
        hub_state.overview_prices_asked_at[m] = now;
        if (!plan.day_prices->empty() && hub) {
            const std::uint64_t id = ++state.request_counter;
            // The id is in the in-flight map before the request leaves; a later ask for the same
            // market overwrites it.
            hub_state.overview_prices_in_flight[m] = id;
            data::send_hub_request(hub->requests, data::req::LoadDayPrices{std::move(*plan.day_prices), id, m});
        }
    }
    ui.request_repaint_after(plan.repaint_after_s);
}

}  // namespace orv::app
