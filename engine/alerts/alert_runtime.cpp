#include "engine/alerts/alert_runtime.hpp"

#include "base/diag.hpp"
#include "base/text.hpp"
#include "base/unreadable.hpp"
#include "core/settings.hpp"
#include "core/symbol_text.hpp"
#include "core/workspace.hpp"
#include "engine/alerts/alert_doc.hpp"
#include "engine/alerts/alert_trigger.hpp"
#include "series/civil_date.hpp"
#include "series/display_text.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace orv::engine {
namespace {

// Refused before it is stored: the reader has no form for such a level.
std::optional<std::string> unstorable_level(const Alert& a) {
    if (const auto* p = std::get_if<condition::Price>(&a.condition); p && !std::isfinite(p->value))
        return "The alert's price level must be a finite number.";
    if (const auto* l = std::get_if<condition::Line>(&a.condition);
        l && !(std::isfinite(l->p1) && std::isfinite(l->p2)))
        return "The alert's line must have finite prices at both points.";
    return std::nullopt;
}

std::int64_t wall_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

bool blank(std::string_view s) {
    return std::ranges::all_of(s, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

bool same_value(double x, double y) { return x == y; }  // NaN never equal

// The entry of alert `id`: the one at `hint` when it is that alert (the pass
// knows where each alert it tests lies, and nothing in a pass moves an entry),
// else the first with the id. A search of the whole list for each firing
// made a pass over many alerts with many firings grow with their square.
std::vector<AlertEntry>::iterator entry_of(AlertRuntime& rt, std::int64_t id, std::size_t hint) {
    if (hint < rt.alerts.size() && rt.alerts[hint].alert.id == id) return rt.alerts.begin() + std::ptrdiff_t(hint);
    return std::ranges::find_if(rt.alerts, [&](const AlertEntry& e) { return e.alert.id == id; });
}

base::Result<void> store_alert(core::StoreWrite can_write, AlertRuntime& rt, core::Workspace& ws, Alert alert,
                               bool firing, std::size_t hint);

}  // namespace

std::uint64_t fired_away_count(std::optional<std::string_view> stored) {
    return stored ? base::parse_u64_text(*stored).value_or(0) : 0;
}

std::string unreadable_alert_key(std::int64_t id) { return "alert_" + std::to_string(id); }

std::string unreadable_alert_text(const UnreadableAlert& u) {
    const std::string key = unreadable_alert_key(u.id);
    return fmt::format("The stored alert {} couldn't be read ({}), so it isn't watched. {}", u.id, u.error,
                       u.kept ? "Its text is kept in the workspace settings as " + base::set_aside_key(key) + "."
                              : std::string("Its text couldn't be kept aside; it is left as it is stored."));
}

AlertRuntime load_alert_runtime(std::optional<core::StoreWrite> can_write, core::Workspace& ws,
                                std::filesystem::path scripts_dir) {
    AlertRuntime rt;
    rt.scripts_dir = std::move(scripts_dir);
    if (auto q = core::query_alerts(ws)) {
        while (auto row = core::collect_alert_rows(*q)) {
            auto alert = read_alert(row->json);
            if (!alert) {
                // Stays in the table, untouched; the user and the log hear of it.
                const base::Unreadable u{row->json, alert.error().message};
                const bool kept = can_write && core::keep_unreadable_setting(*can_write, ws, "alerts",
                                                                             unreadable_alert_key(row->id), u);
                rt.unreadable.push_back({row->id, u.error, kept});
                continue;
            }
            alert->id = row->id;
            rt.alerts.push_back({std::move(*alert)});
        }
    }
    std::ranges::sort(rt.alerts, {}, [](const AlertEntry& e) { return e.alert.id; });
    if (auto q = core::query_alert_log(ws, std::int64_t(kAlertLogInMemory))) {
        while (auto row = core::collect_alert_log_rows(*q))
            if (auto fired = read_fired(row->json)) {
                fired->log_id = row->id;
                // No process that sent it is left to tell how it went.
                for (DeliveryOutcome& d : fired->deliveries)
                    if (d.state == DeliveryState::Sending) {
                        d.state = DeliveryState::NotMade;
                        d.words = std::string(kDeliveryOutcomeLost);
                    }
                rt.log.push_back(std::move(*fired));
            }
    }
    return rt;
}

base::Result<void> alert_to_json(core::StoreWrite can_write, AlertRuntime& rt, core::Workspace& ws, Alert alert,
                                 bool firing) {
    return store_alert(can_write, rt, ws, std::move(alert), firing, rt.alerts.size());
}

namespace {

base::Result<void> store_alert(core::StoreWrite can_write, AlertRuntime& rt, core::Workspace& ws, Alert alert,
                               bool firing, std::size_t hint) {
    if (auto why = unstorable_level(alert)) {
        base::note_action("couldn't save an alert: " + *why);
        return base::fail(*why);
    }
    if (alert.created == 0) alert.created = wall_ms();
    // What fired belongs to the bars of one series under one repeat rule: a
    // save that watches other bars, or another rule, starts without it.
    if (!firing && alert.fired_on)
        if (const auto before = entry_of(rt, alert.id, hint); before != rt.alerts.end())
            if (before->alert.symbol != alert.symbol || before->alert.tf != alert.tf ||
                before->alert.freq != alert.freq)
                alert.fired_on.reset();
    auto id = core::save_alert(can_write, ws, alert.id, alert_json(alert));
    if (!id) {
        const std::string why = id.error().text();
        base::note_action("couldn't save an alert: " + why);
        return base::fail(why);
    }
    alert.id = *id;
    rt.checks.sync(rt.alerts);
    auto it = entry_of(rt, alert.id, hint);
    if (it == rt.alerts.end()) {
        rt.alerts.push_back({std::move(alert)});
        rt.checks.appended(rt.alerts);
    } else {
        it->alert = std::move(alert);
        // A firing's own save keeps what the test saw: clearing it would test
        // the unchanged pair again next tick, and an EveryTime alert would then
        // fire every second on a frozen price. The series is found again: a
        // save may change the symbol or the interval.
        rt.checks.replaced(rt.alerts, std::size_t(it - rt.alerts.begin()), firing);
    }
    if (!firing) rt.script_alerts.erase(*id);
    return {};
}

}  // namespace

base::Result<void> delete_alert(core::StoreWrite can_write, AlertRuntime& rt, core::Workspace& ws, std::int64_t id) {
    if (auto gone = core::delete_alert(can_write, ws, id); !gone) {
        const std::string why = gone.error().text();
        base::note_action("couldn't delete an alert: " + why);
        return base::fail(why);
    }
    rt.checks.sync(rt.alerts);
    std::vector<bool> gone(rt.alerts.size());
    for (std::size_t i = 0; i < rt.alerts.size(); ++i) gone[i] = rt.alerts[i].alert.id == id;
    std::erase_if(rt.alerts, [&](const AlertEntry& e) { return e.alert.id == id; });
    rt.checks.removed(rt.alerts, gone);
    rt.script_sessions.erase(id);
    rt.script_alerts.erase(id);
    return {};
}

std::string alert_time_text(std::int64_t ms) {
    if (!series::has_civil_date(ms)) return {};
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds(ms)};
    const auto day = floor<days>(t);
    const date::year_month_day ymd{day};
    const date::hh_mm_ss<milliseconds> hms{t - day};
    std::string out =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()),
                    hms.hours().count(), hms.minutes().count(), hms.seconds().count());
    if (const auto frac = hms.subseconds().count(); frac != 0) {
        std::string f = fmt::format("{:03}", frac);
        while (f.back() == '0') f.pop_back();
        out += "." + f;
    }
    return out + "Z";
}

std::string alert_message(const Alert& alert, double price, std::int64_t time_ms, std::string_view override_text) {
    // What the log, a notification and a delivery keep of it: no more than an alert shows.
    if (!override_text.empty()) return series::display_text(override_text);
    const std::string_view symbol = alert.symbol;
    const std::string_view ticker = core::symbol_ticker(symbol);
    if (blank(alert.message)) return std::string(ticker) + " \u2014 " + alert_condition_text(alert.condition);
    const std::string_view exchange = core::symbol_exchange(symbol);
    const std::string price_text = alert_number_text(price);
    const std::string time = alert_time_text(time_ms);
    // Cut before its placeholders are filled in, and after, as they may lengthen it.
    std::string m = series::display_text(alert.message);
    replace_all(m, "{{ticker}}", ticker);
    replace_all(m, "{{exchange}}", exchange);
    replace_all(m, "{{interval}}", alert.tf);
    replace_all(m, "{{close}}", price_text);
    replace_all(m, "{{time}}", time);
    replace_all(m, "{{timenow}}", time);
    return series::display_text(m);
}

Fired alert_fire(core::StoreWrite can_write, AlertRuntime& rt, core::Workspace& ws, std::size_t index, double price,
                 std::string_view override_text, std::int64_t now_ms, std::optional<FiredOn> on) {
    Alert& stored = rt.alerts[index].alert;
    ++stored.fired;
    stored.last_fired = now_ms;
    if (on) stored.fired_on = on;
    if (stored.freq == AlertFreq::Once) stored.active = false;
    const Alert alert = stored;

    const std::string ticker(core::symbol_ticker(alert.symbol));
    Fired fired{alert.id, alert.name.empty() ? ticker : series::display_text(alert.name), alert.symbol, now_ms,
                alert_message(alert, price, now_ms, override_text)};
    // The job is made first: the logged firing names each way it goes out, under way.
    std::optional<DeliveryJob> job;
    if (rt.notifier) {
        job = DeliveryJob{"Orvantis: " + fired.name,
                          fired.message,
                          alert.webhook,
                          std::nullopt,
                          std::nullopt,
                          alert.notify,
                          alert.sound,
                          alert.id};
        if (alert.email) job->email = email_settings(ws);
        if (alert.telegram)
            if (auto chat = core::get_setting(ws, core::setting_key::telegram_chat_id); chat && *chat && !blank(**chat))
                job->telegram_chat_id = **chat;
        fired.deliveries = delivery_channels(*job);
        fired.firing = job->firing = ++rt.firings;
    }
    if (auto logged = core::append_alert_log(can_write, ws, alert.id, now_ms, fired_json(fired), &fired.log_id);
        !logged)
        base::note_action("couldn't log an alert: " + logged.error().text());
    rt.log.push_front(fired);
    while (rt.log.size() > kAlertLogInMemory) rt.log.pop_back();
    base::note_action("alert " + std::to_string(alert.id) + " fired");
    if (job) {
        job->log_id = fired.log_id;
        rt.notifier->send(std::move(*job));
    }
    (void)store_alert(can_write, rt, ws, alert, true, index);
    return fired;
}

bool take_delivery_reports(core::StoreWrite can_write, AlertRuntime& rt, core::Workspace& ws) {
    if (!rt.delivery_reports) return false;
    bool any = false;
    while (auto report = rt.delivery_reports->try_recv()) {
        any = true;
        const auto it =
            std::ranges::find_if(rt.log, [&](const Fired& f) { return f.firing != 0 && f.firing == report->firing; });
        // A firing cleared from the log (or past its 500 newest) keeps its row as it stands.
        if (it == rt.log.end()) continue;
        for (DeliveryOutcome& d : it->deliveries)
            if (d.channel == report->outcome.channel) d = report->outcome;
        if (it->log_id != 0)
            if (auto stored = core::replace_alert_log(can_write, ws, it->log_id, fired_json(*it)); !stored)
                base::note_action("couldn't log an alert's delivery: " + stored.error().text());
    }
    return any;
}

std::vector<std::string> script_call_firings(AlertRuntime& rt, const Alert& alert, const ScriptCalls& calls) {
    const auto* cond = std::get_if<condition::Script>(&alert.condition);
    if (!cond) return {};
    const auto [seen_it, priming] = rt.script_alerts.try_emplace(alert.id);
    SeenScriptCalls& seen = seen_it->second;
    std::vector<std::string> out;
    for (const AlertCall& c : calls.calls) {
        if (cond->title ? c.title != *cond->title : !c.title.empty()) continue;
        // A call on the still-forming bar may yet go away: wait for the close.
        if (alert.freq == AlertFreq::OncePerBarClose && c.time >= calls.bar_time) continue;
        if (!seen.calls.emplace(c.time, c.message).second) continue;
        if (!priming && c.time >= seen.bar_time) out.push_back(c.message);
    }
    seen.bar_time = calls.bar_time;
    return out;
}

std::optional<WatchedPair> alert_entry_price_values(const AlertRuntime& rt, const AlertEntry& entry, std::int64_t now) {
    const AlertCheck* check = rt.checks.check_of(rt.alerts, entry);
    if (!check) return alert_price_values(rt.series, entry.alert, now);
    const AlertSeries* s = rt.checks.series_of(rt.series, *check);
    if (!s || s->bars.empty()) return std::nullopt;
    const series::Bar& newest = s->bars.back();
    WatchedPair out{newest.close, 0.0, newest.time};
    if (check->kind == AlertKind::Price) {
        out.b = check->operand.level;
        return out;
    }
    if (check->kind == AlertKind::Line) {
        const auto level = line_level(rt.checks.line_of(*check), now);
        if (!level) return std::nullopt;
        out.b = *level;
        return out;
    }
    return std::nullopt;
}

std::vector<Fired> alert_pass(core::StoreWrite can_write, AlertRuntime& rt, core::Workspace& ws, std::int64_t now_ms,
                              const AlertValues& values, const AlertPrice& price, const AlertCalls& calls) {
    std::vector<std::size_t> expired;
    std::vector<std::size_t> fire;
    std::vector<FiredOn> fired_on;
    std::vector<std::pair<std::int64_t, std::string>> script_fire;
    rt.checks.sync(rt.alerts);
    const std::span<AlertCheck> checks = rt.checks.rows();
    // The checks are read in order and the caches keep up on their own; the
    // series each names lie all over the heap, so they are asked for ahead:
    // the series first, then its newest bar once the series is near.
    constexpr std::size_t kSeriesAhead = 16, kBarAhead = 8;
    const std::size_t n = checks.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kSeriesAhead < n) rt.series.prefetch_series(rt.checks.handle_of(checks[i + kSeriesAhead]));
        if (i + kBarAhead < n) rt.series.prefetch_newest_bar(rt.checks.handle_of(checks[i + kBarAhead]));
        AlertCheck& c = checks[i];
        if (!(c.flags & AlertCheck::kActive)) continue;
        // Only an alert with an expiry reads its rule for it.
        if (c.flags & AlertCheck::kMayExpire) {
            if (const auto& expires = rt.alerts[i].alert.expires; expires && now_ms >= *expires) {
                expired.push_back(i);
                continue;
            }
        }
        const AlertEntry& e = rt.alerts[i];
        if (c.kind == AlertKind::Script) {
            if (!calls) continue;
            if (const auto got = calls(e.alert))
                for (std::string& m : script_call_firings(rt, e.alert, *got))
                    script_fire.emplace_back(e.alert.id, std::move(m));
            continue;
        }
        const auto pair = values(e);
        if (!pair) continue;
        // Tested on a change only: bars sent again as they were (a whole set
        // after a reconnect, a reload) are no new tick.
        const bool tested = (c.flags & AlertCheck::kTested) != 0;
        if (tested && same_value(c.last.first, pair->a) && same_value(c.last.second, pair->b) &&
            c.last_bar == pair->bar_time)
            continue;
        if (const auto on = alert_check_fires(c, {pair->a, pair->b}, now_ms, pair->bar_time)) {
            fire.push_back(i);
            fired_on.push_back(*on);
        }
    }
    // Saving can append or replace entries, never reorder them: fire by id.
    std::vector<std::int64_t> fire_ids;
    for (std::size_t i : fire) fire_ids.push_back(rt.alerts[i].alert.id);
    for (std::size_t i : expired) {
        Alert off = rt.alerts[i].alert;
        off.active = false;
        (void)store_alert(can_write, rt, ws, std::move(off), false, i);
    }
    std::vector<Fired> out;
    for (std::size_t k = 0; k < fire_ids.size(); ++k) {
        const auto it = entry_of(rt, fire_ids[k], fire[k]);
        if (it == rt.alerts.end()) continue;
        const std::size_t index = std::size_t(it - rt.alerts.begin());
        out.push_back(alert_fire(can_write, rt, ws, index, price(it->alert), {}, now_ms, fired_on[k]));
    }
    // Every new call of a script fires, also after a one-time alert went off with the first.
    for (const auto& [id, message] : script_fire) {
        // A structured binding is captured by name: clang 14 (the fuzz build) cannot capture it otherwise.
        const auto it = std::ranges::find_if(rt.alerts, [&id = id](const AlertEntry& e) { return e.alert.id == id; });
        if (it == rt.alerts.end()) continue;
        const std::size_t index = std::size_t(it - rt.alerts.begin());
        out.push_back(alert_fire(can_write, rt, ws, index, price(it->alert), message, now_ms));
    }
    return out;
}

}  // namespace orv::engine
