#include "app/layout_ops.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/active_symbol.hpp"
#include "app/app.hpp"
#include "app/arrangement_text.hpp"
#include "app/bottom_state.hpp"
#include "app/chart_slot.hpp"
#include "app/dialogs/dialogs_state.hpp"
#include "app/layouts/current_layout_state.hpp"
#include "app/layout_replay/layout_replay.hpp"
#include "app/layout_replay/replay_date_load.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/chart/mod/saved_doc.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/chart_slots.hpp"
#include "app/drawings_store.hpp"
#include "app/layouts/grid.hpp"
#include "app/watchlists/watchlist_quotes.hpp"
#include "app/notes/notes.hpp"
#include "app/startup.hpp"
#include "app/ui/icons.hpp"

namespace orv::app {

namespace {

// Ticks of the saved layout's change counter; the autosave compares sums.
void layout_changed(App& app) { ++app.layout.revision; }

void hub_send(App& app, data::HubRequest request) {
    if (app.hub) data::send_hub_request(app.hub->requests, std::move(request));
}

// The active slot's drawings written and every session of its chart closed.
void store_and_close_active(core::StoreWrite can_write, App& app) {
    drawings_store_write(can_write, app, true);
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

void set_layout_grid(core::StoreWrite can_write, App& app, LayoutGrid grid) {
    const std::size_t n = grid_chart_count(grid);
    if (grid == app.layout.grid && app.chart_slots.size() == n) return;
    exit_layout_replay(app);
    if (app.chart_slots.empty()) app.chart_slots.resize(1);
    if (app.active_chart_index >= n) set_active_chart(app, 0);
    while (app.chart_slots.size() > n) {
        with_chart_at(app, app.chart_slots.size() - 1, [can_write](App& a) { store_and_close_active(can_write, a); });
        app.chart_slots.pop_back();
    }
    std::vector<ChartState>& unshown = app.layout.unshown;
    while (app.chart_slots.size() < n) {
        if (!unshown.empty()) {
            app.chart_slots.push_back(new_chart_slot(unshown.front()));
            unshown.erase(unshown.begin());
        } else {
            // A copy of the active chart: its studies are new ones.
            std::vector<ChartState> both{chart_state_of(app.active_slot.chart), chart_state_of(app.active_slot.chart)};
            keep_study_keys_apart(both);
            app.chart_slots.push_back(new_chart_slot(both[1]));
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
        else if (i < app.chart_slots.size() && app.chart_slots[i])
            s.charts.push_back(chart_state_of(app.chart_slots[i]->chart));
    }
    s.charts.insert(s.charts.end(), app.layout.unshown.begin(), app.layout.unshown.end());
    return s;
}

void set_symbol_in_layout(core::StoreWrite can_write, App& app, const core::Symbol& symbol) {
    app.arrangement.overview = false;
    if (!app.layout.sync.symbol) {
        set_chart_symbol(can_write, app, symbol);
        return;
    }
    for (std::uint64_t i = 0; i < layout_width(app); ++i)
        with_chart_at(app, i, [&](App& a) { set_chart_symbol(can_write, a, symbol); });
}

void apply_layout(core::StoreWrite can_write, App& app, LayoutState state) {
    // A layout that lists no chart keeps the chart on screen as its only one.
    if (state.charts.empty()) state.charts.push_back(chart_state_of(app.active_slot.chart));
    exit_layout_replay(app);
    drawings_store_write(can_write, app, true);
    for (std::uint64_t i = 0; i < app.chart_slots.size(); ++i)
        if (i != app.active_chart_index)
            with_chart_at(app, i, [can_write](App& a) { store_and_close_active(can_write, a); });
    store_and_close_active(can_write, app);

    const std::size_t n = grid_chart_count(state.grid);
    while (state.charts.size() < n) state.charts.push_back(state.charts.front());
    keep_study_keys_apart(state.charts);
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
    else if (lead < app.chart_slots.size() && app.chart_slots[lead])
        span = visible_time_span(app.chart_slots[lead]->chart);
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

IndicesContext indices_context(App& app) {
    return {
        .indices = app.custom_indices,
        .workspace = app.workspace,
        .notes = app.notes,
        .hub = app.hub,
        .hub_state = app.hub_state,
        .demo_mode = app.demo_mode,
        .arranged_tab = app.arrangement.tab,
        .shown_tab = app.bottom.shown_tab,
        .chart_symbol = app.active_slot.chart.symbol,
        .set_chart_symbol = [&app](core::StoreWrite can_write,
                                   const core::Symbol& symbol) { set_chart_symbol(can_write, app, symbol); },
        .set_symbol_in_layout = [&app](core::StoreWrite can_write,
                                       const core::Symbol& symbol) { set_symbol_in_layout(can_write, app, symbol); },
        .refresh_watchlist_quotes = [&app] { refresh_watchlist_quotes(app); }};
}

bool layout_ready_for_replay(const App& app) { return layout_ready_for_replay(layout_replay_context(app)); }

void pick_layout_replay_candle(App& app, std::int64_t open_ms) {
    pick_layout_replay_candle(layout_replay_context(app), open_ms);
}

void try_start_layout_replay(App& app, const ReplayClock& clock, ReplayWake& wake) {
    try_start_layout_replay(layout_replay_context(app), clock, wake);
}

std::optional<std::int64_t> next_layout_replay_time(const App& app, std::int64_t t) {
    return next_layout_replay_time(layout_replay_context(app), t);
}

void layout_replay_tick(App& app, const ReplayClock& clock, ReplayWake& wake) {
    layout_replay_tick(layout_replay_context(app), clock, wake);
}

void exit_layout_replay(App& app) { exit_layout_replay(layout_replay_context(app)); }

void layout_replay_play_pause(App& app, const ReplayClock& clock, ReplayWake& wake) {
    layout_replay_play_pause(layout_replay_context(app), clock, wake);
}

void layout_replay_cycle_speed(App& app, const ReplayClock& clock, ReplayWake& wake) {
    layout_replay_cycle_speed(layout_replay_context(app), clock, wake);
}

bool layout_replay_waits_for_pick(const App& app) { return layout_replay_waits_for_pick(layout_replay_context(app)); }

void cancel_replay_date_load(App& app) { cancel_replay_date_load(app.layout_replay); }

namespace {

// Every study of the live layout, shown or not, under its new key.
void move_live_study_keys(App& app, const std::unordered_map<std::string, std::string>& moved) {
    auto move = [&](std::string& key) {
        if (const auto it = moved.find(key); it != moved.end()) key = it->second;
    };
    auto move_chart = [&](Chart& chart) {
        for (StudyEntry& s : chart.studies) move(s.key);
    };
    move_chart(app.active_slot.chart);
    for (auto& slot : app.chart_slots)
        if (slot && &slot->chart != &app.active_slot.chart) move_chart(slot->chart);
    for (ChartState& state : app.layout.unshown)
        for (SavedStudy& s : state.studies) move(s.key);
}

}  // namespace

LayoutStoreContext layout_store_context(App& app) {
    return {
        .layout = app.layout,
        .workspace = app.workspace,
        .notes = app.notes,
        .layout_state = [&app] { return layout_state_of_app(app); },
        .revision_sum = [&app] { return revision_sum(app); },
        .apply_layout = [&app](core::StoreWrite can_write,
                               LayoutState state) { apply_layout(can_write, app, std::move(state)); },
        .move_study_keys =
            [&app](const std::unordered_map<std::string, std::string>& moved) { move_live_study_keys(app, moved); }};
}

void apply_layouts_menu_actions(core::StoreWrite can_write, App& app, std::span<const LayoutsMenuAction> actions) {
    using Kind = LayoutsMenuAction::Kind;
    const LayoutStoreContext cx = layout_store_context(app);
    for (const LayoutsMenuAction& a : actions) {
        switch (a.kind) {
            case Kind::Rename: rename_layout(can_write, cx, a.name); break;
            case Kind::Save:
                // The save is confirmed as other explicit saves are; a failure has its own notice.
                if (save_layout_now(can_write, cx))
                    post_note(app.notes, icon::kFloppyDisk, kLayoutSaved, app.layout.name, std::nullopt, true);
                break;
            case Kind::Copy: copy_layout(can_write, cx); break;
            case Kind::New: new_layout(can_write, cx); break;
            case Kind::Open: open_layout(can_write, cx, a.id); break;
            case Kind::Delete: delete_layout(can_write, cx, a.id); break;
            case Kind::SyncSymbol: set_symbol_in_layout(can_write, app, app.active_slot.chart.symbol); break;
            case Kind::SyncInterval:
                set_interval_in_layout(app, app.active_slot.chart.tf.count, app.active_slot.chart.tf.unit);
                break;
            case Kind::Grid: set_layout_grid(can_write, app, a.grid); break;
        }
    }
}

}  // namespace orv::app
