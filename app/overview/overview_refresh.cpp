/*
 * Decides when a market's overview and day prices are due and sends the overview request. Planning
 * only reads the hub state: it returns what to ask for and how long the window may sleep, and the
 * caller acts on that. Sending stamps the time and the request id, and the in-flight entry then
 * keeps later plans from asking again. Waits are in seconds, where zero means due now and infinity
 * means that an answer will wake the window.
 */
#include "app/overview/overview_refresh.hpp"

#include "core/sessions.hpp"
#include "data/overview/records.hpp"

#include <algorithm>
#include <limits>

namespace orv::app {

namespace {

using Seconds = std::chrono::duration<double>;

// A value outside the enum falls back to the US calendar here, unlike the map panel's own mapping,
// which falls back to crypto.
core::Market calendar_market(data::MarketScope m) {
    switch (m) {
        case data::MarketScope::Us: return core::Market::UnitedStates;
        case data::MarketScope::India: return core::Market::India;
        case data::MarketScope::Crypto: return core::Market::Crypto;
    }
    return core::Market::UnitedStates;
}

// `span` minus what has passed since `at`, never below zero.
double remaining(Seconds span, Instant at, Instant now) {
    // With a span of 30 s, 12 s passed leaves 18, and 45 s passed gives 0 instead of a negative
    // wait.
    const Seconds left = span - std::chrono::duration_cast<Seconds>(now - at);
    return std::max(0.0, left.count());
}

}  // namespace

bool overview_market_trading(data::MarketScope market, std::int64_t now_ms) {
    const core::Market m = calendar_market(market);
    if (core::market_session_state(m, now_ms).kind == core::SessionState::Kind::Open) return true;
    return market == data::MarketScope::Us && core::us_extended_phase(now_ms) != core::ExtendedPhase::Outside;
}

bool overview_market_open_between(data::MarketScope market, std::int64_t since_ms, std::int64_t now_ms) {
    const core::Market m = calendar_market(market);
    if (since_ms > now_ms) return false;
    // Testing both ends misses a session that opened and closed in between, which the third test
    // catches. Data fetched before the opening and looked at after the close therefore still
    // counts as outdated.
    return core::is_market_open_at(m, since_ms) || core::is_market_open_at(m, now_ms) ||
           core::session_close_between(m, since_ms, now_ms);
}

std::vector<std::string> overview_row_symbols(std::span<const data::OverviewItem> rows) {
    std::vector<std::string> out;
    out.reserve(rows.size());
    for (const data::OverviewItem& item : rows)
        if (!item.quote_symbol.empty()) out.push_back(item.quote_symbol);
    return out;
}

OverviewRefreshPlan plan_overview_refresh(const HubEventsState& hub, data::MarketScope m, std::int64_t now_ms,
                                          Instant now) {
    OverviewRefreshPlan plan;
    const bool trading = overview_market_trading(m, now_ms);
    double d1 = 0.0;
    const auto data = hub.overview_data.find(m);
    const bool has_data = data != hub.overview_data.end() && data->second;
    if (has_data) {
        const std::int64_t t = data->second->fetched_at;
        if (trading || overview_market_open_between(m, t, now_ms)) {
            // A fetch time ahead of the clock counts as age 0, so the wait never exceeds 180 s. An
            // age of 170 s leaves 10.
            const double age = std::max<std::int64_t>(0, now_ms - t) / 1000.0;
            d1 = std::max(0.0, 180.0 - age);
        } else {
            // The market has not been open since the fetch, so the data can't have aged. The fixed
            // wait is never zero, which means no request, only another look a minute later.
            d1 = 60.0;
        }
    }
    double d2 = 0.0;
    if (const auto f = hub.overview_failed_at.find(m); f != hub.overview_failed_at.end())
        d2 = remaining(Seconds(30), f->second, now);
    // Both waits must have run out. Without data, a failure 10 s ago still holds the request back
    // for 20 s.
    double d = std::max(d1, d2);
    const bool in_flight = hub.overview_in_flight.contains(m);
    // A request in flight needs no frame until its answer wakes the window.
    if (d == 0.0) {
        if (in_flight) d = std::numeric_limits<double>::infinity();
        else plan.request_overview = true;
    }

    if (trading && !in_flight && has_data) {
        // Stays at 1 s when prices are asked for below, so the next plan comes soon after.
        double e = 1.0;
        const auto asked = hub.overview_prices_asked_at.find(m);
        const double wait =
            asked != hub.overview_prices_asked_at.end() ? remaining(Seconds(30), asked->second, now) : 0.0;
        if (wait > 0.0) {
            e = wait;
        } else if (hub.overview_prices_in_flight.contains(m)) {
            e = std::numeric_limits<double>::infinity();  // the answer wakes the window
        } else {
            // Set even when no tile has a quote symbol, because an empty list still tells the
            // caller to stamp the time.
            plan.day_prices = overview_row_symbols(data->second->items);
        }
        // The earlier event wins: an overview due in 100 s and prices due in 12 s give 12.
        d = std::min(d, e);
    }
    // The floor stops a wait of zero from redrawing without pause; infinity passes through
    // unchanged.
    plan.repaint_after_s = std::max(1.0, d);
    return plan;
}

void request_market_overview(OverviewRefreshState& state, HubEventsState& hub,
                             const std::optional<data::HubHandles>& handles, data::MarketScope market, Instant now) {
    // Only a request still in flight holds the next one back, and for 90 s at most.
    if (const auto sent = state.overview_sent_at.find(market); hub.overview_in_flight.contains(market) &&
                                                               sent != state.overview_sent_at.end() &&
                                                               now - sent->second < std::chrono::seconds(90))
        return;
    // Returns before any stamp, so a market is not marked as in flight when nothing was sent.
    if (!handles) return;
    const std::uint64_t id = ++state.request_counter;
    state.overview_sent_at[market] = now;
    // A request sent after the 90 s limit overwrites the older id, so the entry names the latest
    // request for this market.
    hub.overview_in_flight[market] = id;
    data::send_hub_request(handles->requests, data::req::LoadMarketOverview{id, market});
}

}  // namespace orv::app
