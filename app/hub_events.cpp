// The hub-event router: one handler per event kind.
#include "app/hub_events.hpp"

#include "app/app.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/chart_slot.hpp"
#include "app/connection_text.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "app/overview/day_prices.hpp"
#include "app/side/hotlists.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/venue_label.hpp"
#include "engine/alerts/alert_series.hpp"
#include "base/clock.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <span>

namespace orv::app {
// Needs t.state set; t.hotlists may be null, and then only the map tiles take the price.
void spread_live_price(HubTargets& t, std::string_view symbol_id, double last, double prev_close) {
    apply_live_price(t.state->overview_data, symbol_id, last, prev_close);
    if (t.hotlists) update_quote_row(*t.hotlists, symbol_id, last, prev_close);
}

namespace {

namespace ev = data::ev;

// The venue fills the first placeholder and the symbol's name the second. Both texts pass through
// fmt::runtime, so the compiler doesn't check them: a placeholder without an argument throws when
// the notice is made.
constexpr const char* kNoLongerTrades = "{} no longer trades {}";
constexpr const char* kShowingInstead = "Showing {}'s {} instead.";

// Chart-session events go to the chart or compare that owns the session id;
// events for sessions nobody owns any more are dropped.
void route_chart_event(HubTargets& t, data::HubEvent event) {
    // Read before the event is moved on. Id 0 stops here, as it would otherwise match a chart or
    // compare whose request_id is 0.
    const std::uint64_t id = chart_event_session(event);
    if (id == 0) return;
    for (Chart* chart : t.charts) {
        if (chart->request_id == id) {
            // The event is moved from after this, so the search must end: one owner at most gets
            // it, the first in routing order.
            apply_chart_data_event(*chart, std::move(event));
            return;
        }
        for (const ChartCompare& c : chart->compares) {
            if (c.request_id == id) {
                apply_compare_data_event(chart->compares, std::move(event));
                return;
            }
        }
    }
}

// Tells whether a quote may be folded into the chart's last bar. A running replay refuses it, as
// today's price has no place among past bars; while the replay's start is still being picked the
// chart takes quotes as usual.
bool takes_quote(const Chart& chart, double price, std::int64_t now_ms) {
    if (chart.broker_feed || chart.ext || chart.bars.empty()) return false;
    if (chart.replay && !chart.replay->picking_start) return false;
    const series::Bar& last = chart.bars.back();
    // Written as !(price > 0.0) so that NaN is refused along with zero and negative prices;
    // isfinite then stops infinity. A price equal to the close is refused too.
    if (!(price > 0.0) || !std::isfinite(price) || price == last.close) return false;
    // A bar closing at 10:01:00.000 takes a quote at 10:00:59.999 but not one at 10:01:00.000,
    // which belongs to the next bar.
    return now_ms < core::bar_close_ms(chart.tf, last.time);
}

// What a chart's status or a history answer says of the connection: a
// failure blaming it says it is down, a chart loaded from its source that it
// is up (a history answer may come from the cache alone: it tells nothing).
void note_connection(HubEventsState& s, std::optional<bool> failed_for_connection) {
    // An empty optional means the event says nothing about the connection, and the flag keeps its
    // last value.
    if (failed_for_connection) s.no_connection = *failed_for_connection;
}
// Gives false for up, true for down and nothing for unknown. A failure whose text doesn't blame
// the connection is unknown, so it neither raises nor clears the flag.
std::optional<bool> connection_word(const ev::ChartStatus& e) {
    if (e.code == ev::ChartStatus::Ready) return false;
    if (e.code == ev::ChartStatus::Loading || !e.text) return std::nullopt;
    return blames_connection(*e.text) ? std::optional<bool>(true) : std::nullopt;
}
std::optional<bool> connection_word(const ev::History& e) {
    if (!e.error) return std::nullopt;
    return blames_connection(*e.error) ? std::optional<bool>(true) : std::nullopt;
}

// A price is first folded into the charts that accept it, then kept as the live quote, then spread
// to tiles and sidebar rows. An error ends early and leaves a quote held from before in place.
void on_quote(HubTargets& t, ev::Quote& q) {
    HubEventsState& s = *t.state;
    if (q.error) {
        // No price came with it: nothing to fold or show but the reason.
        s.quote_errors[q.symbol_id] = std::move(*q.error);
        return;
    }
    s.no_connection = false;
    s.quote_errors.erase(q.symbol_id);
    // Watched symbols are left out here, and so is the whole demo mode; their quotes still reach
    // the live quotes and the tiles below.
    if (!t.demo && !s.quote_watch_set.contains(q.symbol_id)) {
        for (Chart* chart : t.charts) {
            if (chart->symbol.id != q.symbol_id || !takes_quote(*chart, q.last, t.now_ms)) continue;
            series::Bar bar = chart->bars.back();
            // std::max and std::min would return a NaN first argument unchanged, so a missing high
            // or low starts from the price. With high 105 and low 99, a quote of 106 gives high
            // 106, low 99, close 106.
            bar.high = std::isnan(bar.high) ? q.last : std::max(bar.high, q.last);
            bar.low = std::isnan(bar.low) ? q.last : std::min(bar.low, q.last);
            bar.close = q.last;
            // The changed copy goes in as a LiveBar under the chart's own session id, the same way
            // a bar from the hub does, instead of writing to chart->bars directly.
            apply_chart_data_event(*chart, ev::LiveBar{bar, chart->request_id});
        }
    }
    // t.now is taken once per drain, so quotes of one batch share the same time.
    s.quote_times[q.symbol_id] = t.now;
    s.live_quotes[q.symbol_id] = LiveQuote{q.last, q.prev_close};
    // Unlike the live quote, this mark survives on_watched when the symbol leaves the watch set.
    if (!t.demo) s.quoted_symbols.insert(q.symbol_id);
    spread_live_price(t, q.symbol_id, q.last, q.prev_close);
}

// Replaces the watch set and forgets the quotes of symbols that left or joined it. Going from {A,
// B} to {B, C} forgets A and C and keeps B; after a restart all three are forgotten.
void on_watched(HubTargets& t, ev::WatchedSymbols& w) {
    HubEventsState& s = *t.state;
    std::set<std::string> old = std::move(s.quote_watch_set);
    auto forget = [&](const std::string& id) {
        s.live_quotes.erase(id);
        s.quote_times.erase(id);
        s.extended_quotes.erase(id);
    };
    for (const auto& id : old)
        if (w.restarted || !w.symbol_ids.contains(id)) forget(id);
    for (const auto& id : w.symbol_ids)
        if (w.restarted || !old.contains(id)) forget(id);
    // Moved only now, because both loops above still read w.symbol_ids.
    s.quote_watch_set = std::move(w.symbol_ids);
}

// Every chart of the symbol gets the rate; an error clears it, so an outdated rate doesn't stay on
// show.
void on_funding(HubTargets& t, ev::FundingRate& f) {
    for (Chart* chart : t.charts) {
        if (chart->symbol.id != f.symbol_id) continue;
        if (f.error) chart->funding.reset();
        else chart->funding = FundingInfo{f.symbol_id, f.rate, f.next_funding_ms};
    }
}

// Switches charts from the requested symbol to the one found, and queues the pair for the
// watchlists and alerts.
void on_symbol_details(HubTargets& t, ev::SymbolDetails& d) {
    HubEventsState& s = *t.state;
    for (Chart* chart : t.charts)
        if (chart->symbol.id == d.held.id) chart->symbol = d.found;
    // insert().second is true only the first time, so repeated answers for one symbol raise a
    // single notice.
    if (s.moved_symbols.insert(d.held.id).second) {
        const auto [old_venue, old_name] = venue_label(d.held);
        const auto [new_venue, new_name] = venue_label(d.found);
        s.notices.push_back(HubNotice{fmt::format(fmt::runtime(kNoLongerTrades), old_venue, old_name),
                                      fmt::format(fmt::runtime(kShowingInstead), new_venue, new_name)});
    }
    // Queued on every answer, with or without a notice. It must stay last, since it moves the
    // records that the charts and labels above read.
    s.symbol_moves.emplace_back(std::move(d.held), std::move(d.found));
}

// Charts receive the quote in every phase, Outside included, while the map by symbol holds an
// entry only for the other phases.
void on_extended_quote(HubTargets& t, ev::ExtendedQuote& q) {
    const ExtendedQuote quote{q.ext_price, q.regular_close, q.time_ms, q.phase};
    for (Chart* chart : t.charts)
        if (chart->symbol.id == q.symbol_id) chart->ext_quote = quote;
    if (q.phase == core::ExtendedPhase::Outside) t.state->extended_quotes.erase(q.symbol_id);
    else t.state->extended_quotes[q.symbol_id] = quote;
}

void on_search(HubTargets& t, ev::SearchResults& r) {
    HubEventsState& s = *t.state;
    // The id alone separates the two users of search: 8796093022208 (1 << 43) and up goes to the
    // agent's maps, anything lower is compared with the dialog's newest request.
    if (r.request_id >= kAgentSearchIdBase) {
        if (r.final) {
            s.agent_search_partial.erase(r.request_id);
            s.agent_search_results[r.request_id] = std::move(r.symbols);
        } else {
            // Each partial answer replaces the one before it, and the final answer removes it.
            s.agent_search_partial[r.request_id] = std::move(r.symbols);
        }
        return;
    }
    // Partial answers are taken as well, so the dialog's list can change before the final one.
    if (r.request_id == s.search_request_id) s.search_results = std::move(r);
}

// A market's new tiles and the live quotes agree: see apply_overview_quotes.
void overview_into_quotes(HubTargets& t, data::MarketScope market) {
    HubEventsState& s = *t.state;
    // Without a quote watch the span is empty, so no symbol counts as watched.
    const std::span<const std::string> watched =
        t.quote_ids ? std::span<const std::string>(*t.quote_ids) : std::span<const std::string>();
    apply_overview_quotes(s.overview_data, market, watched, s.live_quotes,
                          [&](std::string_view id, double last, double prev) {
                              if (t.hotlists) update_quote_row(*t.hotlists, id, last, prev);
                          });
}

// Accepts only the answer awaited for its market. The in-flight entry is erased on acceptance, so
// a second answer with the same id is dropped. On an error the tiles already held stay.
void on_overview(HubTargets& t, ev::MarketOverview& o) {
    HubEventsState& s = *t.state;
    const auto it = s.overview_in_flight.find(o.market);
    if (it == s.overview_in_flight.end() || it->second != o.request_id) return;
    s.overview_in_flight.erase(it);
    if (o.error) {
        s.overview_errors[o.market] = *o.error;
        s.overview_failed_at[o.market] = t.now;
        return;
    }
    s.overview_errors.erase(o.market);
    s.overview_data[o.market] = std::move(o.data);
    s.overview_prices_asked_at[o.market] = t.now;
    s.overview_answered_at[o.market] = t.now;
    // Full tiles bring their own prices. Forgetting the price request makes on_day_prices drop its
    // late answer, which would otherwise rebase the newer tiles.
    s.overview_prices_in_flight.erase(o.market);
    // Runs after the data is stored, as it works on the tiles in s.overview_data.
    overview_into_quotes(t, o.market);
}

void on_day_prices(HubTargets& t, ev::DayPrices& d) {
    HubEventsState& s = *t.state;
    const auto it = s.overview_prices_in_flight.find(d.market);
    if (it == s.overview_prices_in_flight.end() || it->second != d.request_id) return;
    // Erased before the checks below, so an answer without prices also ends the wait; the tiles,
    // day prices and answer time then stay as they were.
    s.overview_prices_in_flight.erase(it);
    if (!d.prices || !s.overview_data.contains(d.market)) return;
    // The tiles move to the new prices at once.
    if (const auto& held = s.overview_data[d.market]) s.overview_data[d.market] = rebase_overview(*held, *d.prices);
    // The rebase above reads *d.prices, so the pointer is moved only after it.
    s.day_prices[d.market] = std::move(d.prices);
    s.overview_answered_at[d.market] = t.now;
    overview_into_quotes(t, d.market);
}

void on_peeked_quotes(HubTargets& t, ev::PeekedQuotes& q) {
    HubEventsState& s = *t.state;
    // An answer arriving after the dialog closed is dropped; otherwise its rows are merged over
    // those already held.
    if (!s.search_dialog_open) return;
    for (const auto& row : q.rows) s.search_quotes[row.symbol_id] = LiveQuote{row.last, row.prev_close};
}

}  // namespace

// Takes the event by value so that each branch can move its contents into the state. Answers to
// one-off requests are kept only when their id is the newest asked for.
void route_hub_event(HubTargets& t, data::HubEvent event) {
    HubEventsState& s = *t.state;
    std::visit(
        [&](auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, ev::ChartReset> || std::is_same_v<T, ev::ChartOpened> ||
                          std::is_same_v<T, ev::ChartStreamState> || std::is_same_v<T, ev::ChartBars> ||
                          std::is_same_v<T, ev::LiveBar> || std::is_same_v<T, ev::ChartStatus> ||
                          std::is_same_v<T, ev::LotSize> || std::is_same_v<T, ev::ChartEvents>) {
                // At most 64 resets wait in the list; beyond that the session id isn't noted, but
                // the event still reaches its chart.
                if constexpr (std::is_same_v<T, ev::ChartReset>)
                    if (s.chart_resets.size() < 64) s.chart_resets.push_back(e.session_id);
                // Must come before the next line, which moves the event away.
                if constexpr (std::is_same_v<T, ev::ChartStatus>) note_connection(s, connection_word(e));
                route_chart_event(t, std::move(e));
            } else if constexpr (std::is_same_v<T, ev::OlderBarsDone>) {
                // Kept for the layout replay's start, which waits for older candles.
                s.older_loads.insert_or_assign(e.session_id, std::move(e));
            } else if constexpr (std::is_same_v<T, ev::Quote>) {
                on_quote(t, e);
            } else if constexpr (std::is_same_v<T, ev::WatchedSymbols>) {
                on_watched(t, e);
            } else if constexpr (std::is_same_v<T, ev::FundingRate>) {
                on_funding(t, e);
            } else if constexpr (std::is_same_v<T, ev::SymbolDetails>) {
                on_symbol_details(t, e);
            } else if constexpr (std::is_same_v<T, ev::ExtendedQuote>) {
                on_extended_quote(t, e);
            } else if constexpr (std::is_same_v<T, ev::SearchResults>) {
                on_search(t, e);
            } else if constexpr (std::is_same_v<T, ev::Movers>) {
                if (e.request_id == s.movers_request_id) s.movers = std::move(e);
            } else if constexpr (std::is_same_v<T, ev::News>) {
                if (e.request_id == s.news_request_id) s.news = std::move(e);
            } else if constexpr (std::is_same_v<T, ev::MarketOverview>) {
                on_overview(t, e);
            } else if constexpr (std::is_same_v<T, ev::DayPrices>) {
                on_day_prices(t, e);
            } else if constexpr (std::is_same_v<T, ev::OrderBook>) {
                if (e.request_id == s.dom_request_id) s.order_book = std::move(e);
            } else if constexpr (std::is_same_v<T, ev::PeekedQuotes>) {
                on_peeked_quotes(t, e);
            } else if constexpr (std::is_same_v<T, ev::Fundamentals>) {
                // An error keeps fundamentals already held.
                auto it = s.fundamentals.find(e.symbol_id);
                // An error is still stored when there is no entry or the entry has no data, so the
                // reason isn't lost.
                if (e.error && it != s.fundamentals.end() && it->second.data) return;
                s.fundamentals[e.symbol_id] = std::move(e);
            } else if constexpr (std::is_same_v<T, ev::History>) {
                note_connection(s, connection_word(e));
                // For the screener's scan and the seasonality tab, by request id.
                s.history_results[e.request_id] = std::move(e);
            } else {
                // The condition depends on T, so it fails only if this branch is instantiated: a
                // new event kind stops the build until it gets a branch above.
                static_assert(sizeof(T) == 0, "every hub event kind has a route");
            }
        },
        event);
}

// The active chart lives in active_slot, so its own index in chart_slots is passed over, as are
// empty slots. With three slots and index 1 active the order is active, 0, 2. The pointers hold
// only while the slots stay in place.
std::vector<Chart*> charts_in_order(App& app) {
    std::vector<Chart*> charts;
    charts.reserve(app.chart_slots.size() + 1);
    charts.push_back(&app.active_slot.chart);
    for (std::uint64_t i = 0; i < app.chart_slots.size(); ++i)
        if (i != app.active_chart_index && app.chart_slots[i]) charts.push_back(&app.chart_slots[i]->chart);
    return charts;
}

void apply_hub_events(App& app) {
    if (!app.hub) return;
    std::vector<data::HubEvent> events = data::drain_hub_events(app.hub->events);
    if (events.empty()) return;
    // Built once for the whole batch: all its events see the same clocks and chart pointers, so no
    // handler may add or remove charts.
    HubTargets targets{charts_in_order(app),
                       &app.hub_state,
                       app.demo_mode,
                       base::system_clock().now_ms(),
                       std::chrono::steady_clock::now(),
                       &app.side.hotlists,
                       &app.watchlists.quote_ids};
    for (data::HubEvent& e : events) {
        // Alerts' own bar series take their events first; the rest go on.
        auto rest = engine::apply_series_event(app.alerts.runtime.series, std::move(e));
        // Nothing comes back when an alert series took the event, and the router then never sees
        // it.
        if (rest) route_hub_event(targets, std::move(*rest));
    }
}

}  // namespace orv::app
