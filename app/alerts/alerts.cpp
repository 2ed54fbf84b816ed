#include "app/alerts/alerts.hpp"

#include "script/alert_studies.hpp"

#include "app/alerts/alerts_state.hpp"
#include "app/chart_slot.hpp"
#include "app/chart/mod/bar_transform.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "app/notes/notes_state.hpp"
#include "core/workspace.hpp"
#include "data/hub_messages.hpp"
#include "app/live_prices.hpp"
#include "app/window/desktop.hpp"
#include "app/window/window.hpp"
#include "core/workspace_locks.hpp"
#include "app/notes/notes.hpp"
#include "app/notes/save_notice.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "core/scripts_tree.hpp"
#include "app/ui/icons.hpp"
#include "app/watchlists/watchlist_rules.hpp"
#include "base/clock.hpp"
#include "core/timeframe.hpp"
#include "engine/alerts/alert_delivery.hpp"
#include "engine/alerts/alert_plot.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "engine/alerts/alert_series.hpp"
#include "series/inputs_doc.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

constexpr std::string_view kDeleteFailed = "Couldn't delete the alert";

using engine::Alert;
using engine::WatchedPair;
namespace condition = engine::condition;

// The study's inputs as stored with an alert: {"values": {id: {"Int": 14}}}.
base::json::Value study_inputs_json(const series::Inputs& inputs) {
    base::json::Value values = base::json::Value::object();
    for (const auto& [key, v] : inputs.values) values.set(key, series::input_value_to_value(v));
    base::json::Value out = base::json::Value::object();
    out.set("values", std::move(values));
    return out;
}

// A line alert follows the drawing it was made from while that drawing is on the chart.
std::optional<condition::Line> line_of(const condition::Line& stored, const Chart& chart) {
    if (!stored.drawing) return stored;
    const auto d = std::ranges::find_if(chart.drawings, [&](const Drawing& x) { return x.id == *stored.drawing; });
    if (d == chart.drawings.end()) return stored;
    return drawing_line(*d, stored.op);
}

}  // namespace

std::string_view alert_study_key(const engine::Condition& c) {
    if (const auto* p = std::get_if<condition::Plot>(&c)) return p->study_key;
    if (const auto* s = std::get_if<condition::Script>(&c)) return s->study_key;
    return {};
}

std::expected<std::size_t, engine::PlotLost> alert_chart_plot(const engine::condition::Plot& p, const BoundStudy& b) {
    const series::BuiltinEntry* entry = b.study->instance.entry;
    if (!entry) return std::unexpected(engine::PlotLost::Missing);
    return engine::alert_plot_index(p, entry->plots, entry->source_digest);
}

std::optional<BoundStudy> alert_chart_study(const Alert& a, std::span<const Chart* const> charts) {
    const std::string_view key = alert_study_key(a.condition);
    if (key.empty()) return std::nullopt;
    std::optional<BoundStudy> out;
    for (const Chart* chart : charts) {
        if (!chart || chart->symbol.id != a.symbol) continue;
        const StudyEntry* s = find_study_by_key(*chart, key);
        if (!s) continue;
        // Two studies by one key (which the layout keeps from happening) is
        // no answer, and a key whose study runs something else is not the
        // alert's study: the alert then watches what it stored.
        if (out) return std::nullopt;
        if (!s->instance.entry || (a.study_spec && a.study_spec->id != s->instance.entry->id)) return std::nullopt;
        out = BoundStudy{chart, s};
    }
    return out;
}

namespace {

std::vector<const Chart*> open_charts(const AlertsContext& cx) {
    std::vector<const Chart*> out{&cx.chart};
    for (const auto& slot : cx.chart_slots)
        if (slot) out.push_back(&slot->chart);
    return out;
}

// A study the chart could not run gives the alert no values: its words say
// why; so does a study whose plots no longer hold the alert's.
std::string chart_study_failure(const Alert& a, const BoundStudy& b) {
    const auto it = b.chart->script_errors.find(b.study->id);
    if (it != b.chart->script_errors.end() && !it->second.empty()) return it->second;
    // A script still being made: the alert waits for its study without words.
    if (b.study->placeholder) return {};
    if (const auto* p = std::get_if<condition::Plot>(&a.condition))
        if (const auto plot = alert_chart_plot(*p, b); !plot) return std::string(engine::plot_lost_text(plot.error()));
    return {};
}

}  // namespace

bool alert_drawing_gone(const Alert& a, std::span<const Chart* const> charts) {
    const auto* l = std::get_if<condition::Line>(&a.condition);
    if (!l || !l->drawing) return false;
    bool shown = false;
    for (const Chart* chart : charts) {
        if (!chart || chart->symbol.id != a.symbol) continue;
        shown = true;
        if (std::ranges::any_of(chart->drawings, [&](const Drawing& d) { return d.id == *l->drawing; })) return false;
    }
    return shown;
}

namespace {

// The chart's studies step over the bars as the source sends them, which an
// alert's own series holds: no replay, no extended hours, no dividend
// adjustment and no bars made into bricks or Heikin Ashi candles.
bool computes_on_source_bars(const Chart& chart) {
    return !chart.replay && !chart.ext && !chart.adj && chart.transform_key.empty() &&
           chart_bar_transform_key(chart.style).empty();
}

// A script alert's own study would be the chart's one over again: the same
// script with the same inputs, for the same symbol record, over the same bars.
bool same_script_study(const Alert& a, const Chart& chart, const StudyEntry& study) {
    if (!a.study_spec || study.placeholder || !study.instance.entry) return false;
    // A Python study tells the chart no alert calls.
    if (const auto script = core::parse_script_study_id(a.study_spec->id);
        script && script->language == ScriptLang::Python)
        return false;
    if (!a.sym || !(*a.sym == chart.symbol) || !computes_on_source_bars(chart)) return false;
    return a.study_spec->id == study.instance.entry->id &&
           base::json::to_compact(a.study_spec->inputs) ==
               base::json::to_compact(study_inputs_json(study.instance.inputs));
}

}  // namespace

// Price and line alerts on the active chart's symbol take the chart's own
// bars; plot alerts too while their study (found by its saved key) is on it
// and the chart shows the alert's interval (a 1D volume is not the 1h chart's
// volume), and script alerts while that study is the one their own would be
// (so the script is not run twice, nor the window woken for a second run).
// Everything else watches a bar series of its own.
bool served_by_chart(const Alert& a, const Chart& chart, std::span<const Chart* const> open) {
    if (a.symbol != chart.symbol.id) return false;
    if (std::holds_alternative<condition::Price>(a.condition) || std::holds_alternative<condition::Line>(a.condition))
        return true;
    const bool plot = std::holds_alternative<condition::Plot>(a.condition);
    if (!plot && !std::holds_alternative<condition::Script>(a.condition)) return false;
    if (a.tf != core::format_timeframe(chart.tf)) return false;
    const auto bound = alert_chart_study(a, open);
    if (!bound || bound->chart != &chart) return false;
    return plot || same_script_study(a, chart, *bound->study);
}

bool served_by_chart(const Alert& a, const Chart& chart) {
    const Chart* only[] = {&chart};
    return served_by_chart(a, chart, only);
}

std::optional<WatchedPair> chart_alert_values(const Alert& a, const Chart& chart, std::int64_t now_ms) {
    if (chart.bars.empty()) return std::nullopt;
    const Bar& last = chart.bars.back();
    const std::int64_t bar_time =
        a.tf == core::format_timeframe(chart.tf) ? last.time : alert_bucket_start(a.tf, now_ms);
    WatchedPair out{last.close, 0.0, bar_time};
    if (const auto* p = std::get_if<condition::Price>(&a.condition)) {
        out.b = p->value;
        return out;
    }
    if (const auto* l = std::get_if<condition::Line>(&a.condition)) {
        const auto line = line_of(*l, chart);
        if (!line) return std::nullopt;
        // A live chart asks at the wall clock, as the series of the background
        // process does; a replayed bar is a moment of its own.
        const auto level = engine::line_level(*line, chart.replay ? last.time : now_ms);
        if (!level) return std::nullopt;
        out.b = *level;
        return out;
    }
    if (const auto* p = std::get_if<condition::Plot>(&a.condition)) {
        if (chart.replay) return std::nullopt;
        const Chart* only[] = {&chart};
        const auto bound = alert_chart_study(a, only);
        if (!bound) return std::nullopt;
        const auto plot = alert_chart_plot(*p, *bound);
        const auto& values = bound->study->instance.outputs.values;
        if (!plot || *plot >= values.size() || values[*plot].empty()) return std::nullopt;
        out.a = values[*plot].back();
        out.b = p->value ? *p->value : last.close;
        return out;
    }
    return std::nullopt;
}

std::optional<condition::Line> drawing_line(const Drawing& d, engine::AlertOp op) {
    if (d.pts.empty()) return std::nullopt;
    const Anchor& first = d.pts.front();
    const Anchor& second = d.pts.size() > 1 ? d.pts[1] : first;
    switch (d.tool) {
        case DrawTool::TrendLine: return condition::Line{op, first.t, first.p, second.t, second.p, false, d.id};
        case DrawTool::Ray:
        case DrawTool::ExtendedLine: return condition::Line{op, first.t, first.p, second.t, second.p, true, d.id};
        case DrawTool::HorizontalLine:
        case DrawTool::HorizontalRay: return condition::Line{op, 0, first.p, 1, first.p, true, d.id};
        default: return std::nullopt;
    }
}

std::int64_t alert_bucket_start(std::string_view tf, std::int64_t now_ms) {
    std::int64_t length = 86'400'000;
    if (const auto parsed = core::parse_timeframe_text(tf); parsed && parsed->unit != core::TimeUnit::Month)
        length = parsed->length_ms();
    if (length <= 0) length = 86'400'000;
    const std::int64_t r = now_ms % length;
    return now_ms - (r < 0 ? r + length : r);
}

void tell_unreadable_alerts(NotesState& notes, std::span<const engine::UnreadableAlert> unreadable) {
    if (unreadable.empty()) return;
    const std::string title = unreadable.size() == 1 ? std::string(kAlertUnreadable)
                                                     : fmt::format(fmt::runtime(kAlertsUnreadable), unreadable.size());
    std::string body = engine::unreadable_alert_text(unreadable.front());
    if (unreadable.size() > 1) body += fmt::format(" {} more didn't read either.", unreadable.size() - 1);
    post_note(notes, icon::kWarningCircle, title, body, std::nullopt, true);
}

void load_alerts(core::StoreWrite can_write, const AlertsContext& cx) {
    if (core::lock_is_held(cx.workspace.dir, core::kAlertsLockName)) {
        cx.alerts.loaded = false;  // the frame step loads them once the background process let go
        return;
    }
    cx.alerts.runtime = engine::load_alert_runtime(
        can_write, cx.workspace, core::scripts_folder_in_use(cx.own_scripts_folder, cx.workspace.dir));
    if (!headless()) {
        engine::DeliverySetup setup = engine::system_delivery_setup();
        setup.told = &wake_window;  // a delivery's outcome shows in the log at once
        engine::start_alert_delivery(cx.alerts.runtime, std::move(setup));
    }
    cx.alerts.loaded = true;
    tell_unreadable_alerts(cx.notes, cx.alerts.runtime.unreadable);
}

void finish_alert_delivery(core::StoreWrite can_write, AlertsState& alerts, core::Workspace& workspace) {
    // As long as the window gives its other workers: a close is not held up for a slow host.
    (void)engine::finish_delivery(alerts.runtime, engine::kDeliveryFinishLimit);
    // How each went is stored before the background process may load the log.
    (void)engine::take_delivery_reports(can_write, alerts.runtime, workspace);
}

bool any_active_alert(const AlertsState& alerts, core::Workspace& workspace) {
    auto active = [](const engine::AlertEntry& e) { return e.alert.active; };
    if (alerts.loaded) return std::ranges::any_of(alerts.runtime.alerts, active);
    // Never loaded (the background process kept them): what the tables hold decides.
    return std::ranges::any_of(engine::load_alert_runtime(std::nullopt, workspace, {}).alerts, active);
}

bool follow_alert_study(Alert& alert, std::span<const Chart* const> charts) {
    const auto bound = alert_chart_study(alert, charts);
    // A placeholder runs nothing: the alert keeps the inputs it stored.
    if (!bound || bound->study->placeholder) return false;
    alert.study_spec =
        engine::StudySpec{bound->study->instance.entry->id, study_inputs_json(bound->study->instance.inputs)};
    return true;
}

void refresh_alert_spec(const AlertsContext& cx, Alert& alert) {
    const std::vector<const Chart*> charts = open_charts(cx);
    for (const Chart* chart : charts)
        if (chart->symbol.id == alert.symbol) alert.sym = chart->symbol;
    (void)follow_alert_study(alert, charts);
    if (!alert.sym)
        for (const core::Symbol& s : all_watchlist_symbols(cx.watchlists))
            if (s.id == alert.symbol) {
                alert.sym = s;
                break;
            }
}

void sync_alert_specs(core::StoreWrite can_write, const AlertsContext& cx) {
    engine::AlertRuntime& rt = cx.alerts.runtime;
    const std::size_t n = rt.alerts.size();
    for (std::size_t i = 0; i < n && i < rt.alerts.size(); ++i) {
        Alert copy = rt.alerts[i].alert;
        refresh_alert_spec(cx, copy);
        if (copy == rt.alerts[i].alert) continue;
        // Refused, the alert goes on as stored (the background process watches
        // that) and the next save tries again; the first of a run is told.
        if (auto saved = engine::alert_to_json(can_write, rt, cx.workspace, std::move(copy)); !saved)
            note_save_failed(cx.notes, kAlertsSaveKind, saved.error().message);
        else note_save_ok(cx.notes, kAlertsSaveKind);
    }
}

bool remove_alert(core::StoreWrite can_write, const AlertsContext& cx, std::int64_t id) {
    auto gone = engine::delete_alert(can_write, cx.alerts.runtime, cx.workspace, id);
    if (!gone) post_note(cx.notes, icon::kWarningCircle, kDeleteFailed, gone.error().message, std::nullopt, true);
    return gone.has_value();
}

void follow_drawing_alerts(core::StoreWrite can_write, const AlertsContext& cx, const Chart& chart) {
    engine::AlertRuntime& rt = cx.alerts.runtime;
    std::vector<Alert> moved;
    for (const engine::AlertEntry& e : rt.alerts) {
        const auto* l = std::get_if<condition::Line>(&e.alert.condition);
        if (!l || !l->drawing || e.alert.symbol != chart.symbol.id) continue;
        const auto d = std::ranges::find_if(chart.drawings, [&](const Drawing& x) { return x.id == *l->drawing; });
        if (d == chart.drawings.end()) continue;  // a deleted drawing leaves the alert its stored points
        const auto line = drawing_line(*d, l->op);
        if (!line || *line == *l) continue;
        Alert copy = e.alert;
        copy.condition = *line;
        moved.push_back(std::move(copy));
    }
    for (Alert& a : moved)
        if (auto saved = engine::alert_to_json(can_write, rt, cx.workspace, std::move(a)); !saved)
            post_note(cx.notes, icon::kWarningCircle, "Couldn't save the alert", saved.error().message, std::nullopt,
                      true);
}

void keep_alert_drawing_ids(Chart& chart, std::span<const engine::AlertEntry> alerts) {
    for (const engine::AlertEntry& e : alerts)
        if (const auto* l = std::get_if<condition::Line>(&e.alert.condition);
            l && l->drawing && e.alert.symbol == chart.symbol.id)
            chart.last_drawing_id = std::max(chart.last_drawing_id, *l->drawing);
}

base::Result<void> set_alert_active(core::StoreWrite can_write, const AlertsContext& cx, std::int64_t id, bool active) {
    auto& list = cx.alerts.runtime.alerts;
    const auto it = std::ranges::find_if(list, [&](const engine::AlertEntry& e) { return e.alert.id == id; });
    if (it == list.end()) return std::unexpected(base::Error{"No alert with that id."});
    engine::Alert copy = it->alert;
    copy.active = active;
    if (active && copy.expires && base::system_clock().now_ms() >= *copy.expires) copy.expires.reset();
    refresh_alert_spec(cx, copy);
    return engine::alert_to_json(can_write, cx.alerts.runtime, cx.workspace, std::move(copy));
}

bool open_charts_changed(std::vector<std::pair<std::uint64_t, std::uint64_t>>& followed,
                         std::span<const Chart* const> charts) {
    bool same = followed.size() == charts.size();
    for (std::size_t i = 0; same && i < charts.size(); ++i)
        same = followed[i] == std::pair{charts[i]->identity, charts[i]->revision};
    if (same) return false;
    followed.clear();
    for (const Chart* c : charts) followed.emplace_back(c->identity, c->revision);
    return true;
}

void alerts_step(core::StoreWrite can_write, const AlertsContext& cx, WindowFrame& frame) {
    if (!cx.alerts.loaded) {
        const auto now = std::chrono::steady_clock::now();
        if (now < cx.alerts.next_probe) return;
        cx.alerts.next_probe = now + std::chrono::milliseconds(200);
        load_alerts(can_write, cx);
        if (!cx.alerts.loaded) return;
    }
    engine::AlertRuntime& rt = cx.alerts.runtime;
    if (engine::take_delivery_reports(can_write, rt, cx.workspace)) frame.ui.request_repaint();
    rt.watch_problems.clear();
    if (rt.alerts.empty()) return;
    const Chart& chart = cx.chart;
    const std::int64_t now_ms = base::system_clock().now_ms();
    const std::vector<const Chart*> charts = open_charts(cx);
    // A study's inputs changed (its settings, the agent, the lab): the stored
    // alerts on it follow now, so a kill before the next save keeps them.
    if (open_charts_changed(cx.alerts.followed, charts)) sync_alert_specs(can_write, cx);

    // Bar series for every active alert the active chart cannot serve.
    std::vector<const Alert*> off_chart;
    std::vector<std::int64_t> on_chart;
    for (const engine::AlertEntry& e : rt.alerts) {
        if (!e.alert.active) continue;
        if (!served_by_chart(e.alert, chart, charts)) {
            off_chart.push_back(&e.alert);
            continue;
        }
        on_chart.push_back(e.alert.id);
        if (const auto bound = alert_chart_study(e.alert, charts))
            if (std::string why = chart_study_failure(e.alert, *bound); !why.empty())
                rt.watch_problems[e.alert.id] = std::move(why);
    }
    for (const engine::AlertEntry& e : rt.alerts) {
        if (!e.alert.active) continue;
        if (alert_drawing_gone(e.alert, charts)) rt.watch_problems[e.alert.id] = std::string(kAlertDrawingGone);
        else if (const auto* l = std::get_if<condition::Line>(&e.alert.condition); l && engine::line_ended(*l, now_ms))
            rt.watch_problems[e.alert.id] = std::string(engine::kAlertLineEnded);
    }
    engine::alert_bar_requests(rt.series, off_chart, [&](data::HubRequest r) {
        if (cx.hub) data::send_hub_request(cx.hub->requests, std::move(r));
    });

    script::keep_alert_studies(rt, off_chart);
    // Another scripts folder: every script study is made again from the new one.
    if (std::filesystem::path folder = core::scripts_folder_in_use(cx.own_scripts_folder, cx.workspace.dir);
        folder != rt.scripts_dir) {
        rt.scripts_dir = std::move(folder);
        rt.script_sessions.clear();
    }
    script::AlertStudyEnv studies;
    if (cx.chart_scripts) {
        studies.libraries = cx.chart_scripts->libraries.current();
        if (auto repaint = cx.chart_scripts->repaint) studies.wake = [repaint] { (*repaint)(); };
    }
    auto values = [&](const engine::AlertEntry& e) -> std::optional<WatchedPair> {
        if (std::ranges::find(on_chart, e.alert.id) != on_chart.end())
            return chart_alert_values(e.alert, chart, now_ms);
        return script::alert_feed_values(rt, e, studies, now_ms);
    };
    auto calls = [&](const Alert& a) -> std::optional<engine::ScriptCalls> {
        if (std::ranges::find(on_chart, a.id) == on_chart.end()) return script::alert_script_calls(rt, a, studies);
        const Chart* only[] = {&chart};
        const auto bound = alert_chart_study(a, only);
        if (!bound || chart.bars.empty()) return std::nullopt;
        return script::study_alert_calls(bound->study->instance, chart.bars.back().time);
    };
    auto price = [&](const Alert& a) {
        if (auto p = latest_price(cx.chart, cx.hub_state, a.symbol)) return *p;
        if (auto c = engine::latest_close_for(rt.series, a.symbol)) return *c;
        return std::nan("");
    };
    const std::vector<engine::Fired> fired =
        engine::alert_pass(can_write, rt, cx.workspace, now_ms, values, price, calls);
    for (const engine::Fired& f : fired) {
        cx.notes.toasts.push_back(AlertToast{f.name, f.message, f.symbol, std::uint64_t(f.alert_id),
                                             std::chrono::steady_clock::now(), f.time});
        // The notice carries the firing's own time, so it reads as the log row does.
        post_note(cx.notes, icon::kBellSimple, f.name, f.message, std::nullopt, false,
                  NoteTimes{f.time, std::chrono::steady_clock::now()});
        frame.ui.request_repaint();
    }
}

}  // namespace orv::app
