#include "app/layout_ops.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/active_symbol.hpp"
#include "app/app.hpp"
#include "app/arrangement_text.hpp"
#include "app/chart_slot.hpp"
#include "app/dialogs/dialogs_state.hpp"
#include "app/layouts/current_layout_state.hpp"
#include "app/layout_replay/layout_replay.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/chart/mod/saved_doc.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/chart_slots.hpp"
#include "app/drawings_store.hpp"
#include "app/layouts/grid.hpp"

namespace orv::app {

namespace {

// Ticks of the saved layout's change counter; the autosave compares sums.
void layout_changed(App& app) { ++app.layout.revision; }

void hub_send(App& app, data::HubRequest request) {
    if (app.hub) data::send_hub_request(app.hub->requests, std::move(request));
}

// The active slot's drawings written and every session of its chart closed.
void store_and_close_active(App& app) {
    drawings_store_write(app, true);
    Chart& chart = app.active_slot.chart;
    if (chart.request_id != 0) hub_send(app, data::req::CloseChart{chart.request_id});
    for (const ChartCompare& c : chart.compares)
        if (c.request_id != 0) hub_send(app, data::req::CloseChart{c.request_id});
}

void load_and_open_active(App& app) {
    drawings_store_read(app);
    note_active_symbol(app);
}

std::uint64_t layout_width(const App& app) { return std::max<std::uint64_t>(app.chart_slots.size(), 1); }

// ms as a whole number: truncated, NaN as 0, clamped to the 64-bit range.
std::int64_t whole_ms(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

std::int64_t time_at(std::span<const series::Bar> bars, std::int64_t len, double p) {
    const double last = double(bars.size() - 1);
    if (p <= 0.0) return bars.front().time + whole_ms(double(len) * p);
    if (p >= last) return bars.back().time + whole_ms(double(len) * (p - last));
    const auto k = static_cast<std::size_t>(p);
    return bars[k].time + whole_ms(double(bars[k + 1].time - bars[k].time) * (p - double(k)));
}

}  // namespace

Chart chart_from_state(const ChartState& s) {
    Chart chart = new_chart(0, s.symbol, s.tf.count, s.tf.unit);
    chart.style = s.style;
    chart.legend_collapsed = s.legend_collapsed;
    chart.log = s.log;
    chart.adj = s.adj;
    chart.ext = s.ext;
    chart.percent = s.percent;
    chart.compares.clear();
    for (const SavedCompare& saved : s.compares) {
        ChartCompare c;
        c.symbol = saved.symbol;
        c.color = saved.color;
        c.log = saved.log;
        c.pct = saved.pct;
        c.visible = saved.visible;
        c.mode = compare_placement(saved);
        c.pane = c.mode == CompareMode::Pane ? saved.pane : 0;
        chart.compares.push_back(std::move(c));
    }
    if (saved_panes_usable(s.panes)) chart.panes = s.panes;
    auto largest_pane = [&] {
        std::uint64_t m = 0;
        for (const Pane& p : chart.panes) m = std::max(m, p.id);
        return m;
    };
    for (ChartCompare& c : chart.compares) {
        if (c.mode != CompareMode::Pane) continue;
        const bool exists = c.pane != 0 && std::any_of(chart.panes.begin(), chart.panes.end(),
                                                       [&](const Pane& p) { return p.id == c.pane; });
        if (exists) continue;
        Pane pane;
        pane.id = chart.panes.empty() ? 1 : largest_pane() + 1;
        pane.weight = 1.0f;
        chart.panes.push_back(pane);
        c.pane = pane.id;
    }
    for (const SavedStudy& study : s.studies) add_saved_study(chart, study);
    std::erase_if(chart.panes, [&](const Pane& p) {
        if (p.id == 0) return false;
        for (const StudyEntry& st : chart.studies)
            if (st.pane == p.id) return false;
        for (const SavedStudy& st : chart.pending_scripts)
            if (st.pane == p.id) return false;
        for (const ChartCompare& c : chart.compares)
            if (c.pane == p.id) return false;
        return true;
    });
    std::uint64_t top = 0;
    for (const StudyEntry& st : chart.studies) top = std::max(top, st.id);
    for (const Pane& p : chart.panes) top = std::max(top, p.id);
    for (const ChartCompare& c : chart.compares) top = std::max(top, c.pane);
    chart.next_id = std::max(chart.next_id, top + 1);
    resolve_chart_time_zone(chart);
    return chart;
}

ChartSlot new_chart_slot(const ChartState& state) {
    ChartSlot slot;
    slot.chart = chart_from_state(state);
    return slot;
}

void set_active_chart(App& app, std::uint64_t index) {
    if (index == app.active_chart_index || index >= app.chart_slots.size()) return;
    std::optional<ChartSlot> incoming = std::move(app.chart_slots[index]);
    app.chart_slots[index].reset();
    if (!incoming) return;
    // The outgoing chart's gesture and half-placed drawing end with its turn.
    ChartUiState& ui = app.active_slot.ui;
    ui.drawing_in_progress.reset();
    ui.placement_clicks = 0;
    ui.drawing_drag.reset();
    ui.zoom_box = ZoomBox{};
    app.dialogs.study_menu.reset();
    app.dialogs.compare_menu.reset();
    std::swap(*incoming, app.active_slot);
    app.chart_slots[app.active_chart_index] = std::move(incoming);
    app.active_chart_index = index;
    layout_changed(app);
}

void set_layout_grid(App& app, LayoutGrid grid) {
    const std::size_t n = grid_chart_count(grid);
    if (grid == app.layout.grid && app.chart_slots.size() == n) return;
    exit_layout_replay(app);
    if (app.chart_slots.empty()) app.chart_slots.resize(1);
    if (app.active_chart_index >= n) set_active_chart(app, 0);
    while (app.chart_slots.size() > n) {
        with_chart_at(app, app.chart_slots.size() - 1, store_and_close_active);
        app.chart_slots.pop_back();
    }
    std::vector<ChartState>& unshown = app.layout.unshown;
    while (app.chart_slots.size() < n) {
        if (!unshown.empty()) {
            app.chart_slots.push_back(new_chart_slot(unshown.front()));
            unshown.erase(unshown.begin());
        } else {
            app.chart_slots.push_back(new_chart_slot(chart_state_of(app.active_slot.chart)));
        }
        with_chart_at(app, app.chart_slots.size() - 1, load_and_open_active);
    }
    app.layout.grid = grid;
    app.layout.maximized = false;
    app.layout.last_synced_view.reset();
    layout_changed(app);
}

LayoutState layout_state_of_app(const App& app) {
    LayoutState s;
    s.version = 2;
    s.grid = app.layout.grid;
    s.sync = app.layout.sync;
    s.active = app.active_chart_index;
    for (std::uint64_t i = 0; i < layout_width(app); ++i) {
        if (i == app.active_chart_index) s.charts.push_back(chart_state_of(app.active_slot.chart));
        else if (i < app.chart_slots.size() && app.chart_slots[i]) s.charts.push_back(chart_state_of(app.chart_slots[i]->chart));
    }
    s.charts.insert(s.charts.end(), app.layout.unshown.begin(), app.layout.unshown.end());
    return s;
}

void set_symbol_in_layout(App& app, const core::Symbol& symbol) {
    app.arrangement.overview = false;
    if (!app.layout.sync.symbol) {
        set_chart_symbol(app, symbol);
        return;
    }
    for (std::uint64_t i = 0; i < layout_width(app); ++i) with_chart_at(app, i, [&](App& a) { set_chart_symbol(a, symbol); });
}

void apply_layout(App& app, LayoutState state) {
    // A layout that lists no chart keeps the chart on screen as its only one.
    if (state.charts.empty()) state.charts.push_back(chart_state_of(app.active_slot.chart));
    exit_layout_replay(app);
    drawings_store_write(app, true);
    for (std::uint64_t i = 0; i < app.chart_slots.size(); ++i)
        if (i != app.active_chart_index) with_chart_at(app, i, store_and_close_active);
    store_and_close_active(app);

    const std::size_t n = grid_chart_count(state.grid);
    while (state.charts.size() < n) state.charts.push_back(state.charts.front());
    app.layout.unshown.assign(std::make_move_iterator(state.charts.begin() + static_cast<std::ptrdiff_t>(n)),
                              std::make_move_iterator(state.charts.end()));
    state.charts.resize(n);
    app.layout.grid = state.grid;
    app.layout.sync = state.sync;
    app.layout.maximized = false;
    app.layout.last_synced_view.reset();

    std::vector<std::optional<ChartSlot>> slots;
    slots.reserve(n);
    for (const ChartState& c : state.charts) slots.emplace_back(new_chart_slot(c));
    app.chart_slots = std::move(slots);
    const std::uint64_t a = std::min<std::uint64_t>(state.active, n - 1);
    app.active_slot = std::move(*app.chart_slots[a]);
    app.chart_slots[a].reset();
    app.active_chart_index = a;
    for (std::uint64_t i = 0; i < layout_width(app); ++i) with_chart_at(app, i, load_and_open_active);
    layout_changed(app);
}

double bar_index_at_time(std::span<const series::Bar> bars, std::int64_t interval_ms, std::int64_t time_ms) {
    if (bars.empty() || interval_ms <= 0) return 0.0;
    if (time_ms <= bars.front().time) return double(time_ms - bars.front().time) / double(interval_ms);
    const double last = double(bars.size() - 1);
    if (time_ms >= bars.back().time) return last + double(time_ms - bars.back().time) / double(interval_ms);
    auto it = std::upper_bound(bars.begin(), bars.end(), time_ms,
                               [](std::int64_t t, const series::Bar& b) { return t < b.time; });
    const auto k = static_cast<std::size_t>(std::distance(bars.begin(), it) - 1);
    const std::int64_t gap = bars[k + 1].time - bars[k].time;
    return double(k) + (gap > 0 ? double(time_ms - bars[k].time) / double(gap) : 0.0);
}

std::optional<std::pair<std::int64_t, std::int64_t>> visible_time_span(const Chart& chart) {
    if (chart.tf.unit == core::TimeUnit::Month || chart.bars.empty()) return std::nullopt;
    const std::int64_t len = chart.tf.length_ms();
    const double x = chart.right_bar;
    const double s = chart.bar_spacing > 0.0f ? chart.bar_spacing : 1.0;
    const std::int64_t right = time_at(chart.bars, len, x);
    const std::int64_t left = time_at(chart.bars, len, x - 800.0 / s);
    return std::pair{right, right - left};
}

void sync_views_from_chart(App& app, std::uint64_t lead) {
    const Sync& sync = app.layout.sync;
    if (!sync.time && !sync.date_range) return;
    std::optional<std::pair<std::int64_t, std::int64_t>> span;
    if (lead == app.active_chart_index) span = visible_time_span(app.active_slot.chart);
    else if (lead < app.chart_slots.size() && app.chart_slots[lead]) span = visible_time_span(app.chart_slots[lead]->chart);
    if (!span || app.layout.last_synced_view == span) return;
    app.layout.last_synced_view = span;
    const std::int64_t right = span->first, left = right - span->second;
    const bool range = sync.date_range;
    for (std::uint64_t i = 0; i < layout_width(app); ++i) {
        if (i == lead) continue;
        with_chart_at(app, i, [&](App& a) {
            Chart& c = a.active_slot.chart;
            if (c.tf.unit == core::TimeUnit::Month || c.bars.empty()) return;
            const std::int64_t len = c.tf.length_ms();
            const double j = bar_index_at_time(c.bars, len, right);
            if (range) {
                const double i0 = bar_index_at_time(c.bars, len, left);
                const auto& r = a.active_slot.ui.main_pane_rect;
                const float w = std::max(100.0f, r[2] - r[0]);
                c.bar_spacing = std::clamp(float(w / std::max(j - i0, 5.0)), 0.4f, 80.0f);
            }
            c.right_bar = j;
        });
    }
}

}  // namespace orv::app
