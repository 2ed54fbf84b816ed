// Chart slot exchange, the layout-wide strategy tester step, chart closes
// into the live quotes and the latest price of a symbol.
#include "app/chart_slots.hpp"

#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/side/side_state.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/chart/mod/compares.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/hub_events.hpp"
#include "app/strategy/props_cache.hpp"

#include <utility>

namespace orv::app {

void with_chart_at(App& app, std::uint64_t index, const std::function<void(App&)>& op) {
    if (index == app.active_chart_index) {
        op(app);
        return;
    }
    if (index >= app.chart_slots.size() || !app.chart_slots[index]) return;
    ChartSlot held = std::move(*app.chart_slots[index]);
    app.chart_slots[index].reset();
    std::swap(app.active_slot, held);
    auto restore = [&] {
        std::swap(app.active_slot, held);
        app.chart_slots[index] = std::move(held);
    };
    try {
        op(app);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void run_strategy_testers(App& app, std::int64_t now_ms) {
    TesterContext context;
    context.now_ms = now_ms;
    context.load_props = [&app](std::string_view id) {
        return cached_strategy_props(app.strategy_props, app.workspace, id);
    };
    auto step = [&](App& a) {
        ChartSlot& slot = a.active_slot;
        run_script_strategy(slot.chart, slot.strategy_state, slot.scripts, context);
    };
    step(app);
    for (std::uint64_t i = 0; i < app.chart_slots.size(); ++i)
        if (i != app.active_chart_index) with_chart_at(app, i, step);
}

void open_slot_sessions(ChartSlot& slot, const base::Sender<data::HubRequest>& hub) {
    Chart& chart = slot.chart;
    if (!slot.data_requested) {
        if (chart.request_id == 0) chart.request_id = data::next_session_id();
        request_chart_data(hub, chart);
        slot.data_requested = true;
    }
    for (ChartCompare& c : chart.compares) {
        if (c.request_id != 0) continue;
        c.request_id = data::next_session_id();
        data::send_hub_request(hub, open_chart_request(c.symbol, chart.tf, c.request_id, false));
    }
}

void open_chart_sessions(App& app) {
    if (!app.hub) return;
    open_slot_sessions(app.active_slot, app.hub->requests);
    for (std::uint64_t i = 0; i < app.chart_slots.size(); ++i)
        if (i != app.active_chart_index && app.chart_slots[i]) open_slot_sessions(*app.chart_slots[i], app.hub->requests);
}

std::uint64_t add_study_with_defaults(App& app, const series::BuiltinEntry& entry) {
    return add_study_with_defaults(app.active_slot.chart, entry, app.workspace.indicator_defaults);
}

void apply_study_template(App& app, std::string_view name) {
    const auto kind = app.workspace.templates.find("indicators");
    if (kind == app.workspace.templates.end()) return;
    for (const core::TemplateEntry& t : kind->second)
        if (t.name == name) {
            apply_study_template(app.active_slot.chart, t.json);
            return;
        }
}

void chart_add_compare(App& app, core::Symbol symbol, CompareMode mode) {
    if (app.hub) chart_add_compare(app.active_slot.chart, std::move(symbol), mode, app.hub->requests);
}

void remove_compare(App& app, std::size_t index) {
    if (app.hub) remove_compare(app.active_slot.chart, index, app.hub->requests);
}

std::vector<QuoteUpdate> chart_closes_into_quotes(std::span<Chart* const> charts, HubEventsState& state) {
    std::vector<QuoteUpdate> updates;
    if (state.live_quotes.empty()) return updates;
    for (const Chart* chart : charts) {
        if (chart->status.kind == ChartStatus::Kind::Loading) continue;
        if (!state.quoted_symbols.empty() && state.quoted_symbols.contains(chart->symbol.id)) continue;
        // In a replay past its start pick the bars end at the replay position.
        if (chart->replay && !chart->replay->picking_start) continue;
        if (chart->bars.empty()) continue;
        const double close = chart->bars.back().close;
        const auto it = state.live_quotes.find(chart->symbol.id);
        if (it == state.live_quotes.end() || it->second.last == close) continue;
        it->second.last = close;
        updates.push_back(QuoteUpdate{chart->symbol.id, close, it->second.prev_close});
    }
    return updates;
}

std::vector<QuoteUpdate> sync_chart_closes_to_quotes(App& app) {
    apply_hub_events(app);
    if (app.demo_mode) return {};
    HubTargets targets{charts_in_order(app), &app.hub_state, app.demo_mode, 0, {}, &app.side.hotlists, nullptr};
    std::vector<QuoteUpdate> updates = chart_closes_into_quotes(targets.charts, app.hub_state);
    for (const QuoteUpdate& u : updates) spread_live_price(targets, u.symbol_id, u.last, u.prev_close);
    return updates;
}

std::optional<double> latest_price(const Chart& active, const HubEventsState& state, std::string_view symbol_id) {
    if (symbol_id == active.symbol.id) {
        if (!active.replay || !active.replay->layout) {
            if (active.bars.empty()) return std::nullopt;
            return active.bars.back().close;
        }
        if (!active.replay->full_bars.empty()) return active.replay->full_bars.back().close;
    }
    const auto it = state.live_quotes.find(std::string(symbol_id));
    if (it == state.live_quotes.end()) return std::nullopt;
    return it->second.last;
}

std::optional<double> latest_price(const App& app, std::string_view symbol_id) {
    return latest_price(app.active_slot.chart, app.hub_state, symbol_id);
}

}  // namespace orv::app
