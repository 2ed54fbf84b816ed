#include "app/main/daemon.hpp"
#include "app/store_write_origin.hpp"

#include "base/channel.hpp"
#include "base/clock.hpp"
#include "base/diag.hpp"
#include "core/export/pending.hpp"
#include "core/scripts_tree.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "core/workspace_locks.hpp"
#include "data/bar_cache.hpp"
#include "data/hub.hpp"
#include "data/provider_secrets.hpp"
#include "engine/alerts/alert_delivery.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "engine/alerts/alert_series.hpp"
#include "pine/folder_libraries.hpp"
#include "platform/process.hpp"
#include "platform/stop_signals.hpp"
#include "script/alert_studies.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

namespace orv::app {

namespace {

using namespace std::chrono_literals;

constexpr auto kWindowWait = 30s;
constexpr auto kWindowProbe = 100ms;
constexpr auto kTickWait = 250ms;
constexpr auto kAppLockProbe = 200ms;

// A signal that ends the process (a logout, a shutdown): said once in the log.
bool stop_asked() {
    const int signal = platform::stop_signal();
    if (signal == 0) return false;
    static std::once_flag told;
    std::call_once(told, [signal] {
        base::write_log_line("ALERTS", fmt::format("the background process ends on {}", platform::signal_name(signal)));
    });
    return true;
}

// Delivery ends before the lock goes, so the window never loads alerts whose
// firings are still on their way; a delivery that hangs is given up on. Every
// end gives them the same time, and a signal that came meanwhile is told too.
// How each delivery went is stored with its firing before the lock goes too:
// the window reads it from the log.
void finish(core::StoreWrite can_write, engine::AlertRuntime& rt, core::Workspace& ws) {
    if (!engine::finish_delivery(rt, engine::kDeliveryFinishLimit))
        base::note_action("alerts: deliveries still running at the end were given up");
    (void)engine::take_delivery_reports(can_write, rt, ws);
    (void)stop_asked();
}

}  // namespace

int run_alert_daemon(const std::filesystem::path& folder, bool demo) {
    // The background process holds the workspace's alerts while no window does: it writes them.
    const core::StoreWrite can_write = StoreWriteOrigin::grant();
    // Each wait below ends early when a signal asks the process to end.
    auto wake = std::make_shared<base::Waker>();
    if (auto installed = platform::install_stop_signals([wake] { wake->wake(); }); !installed)
        base::write_log_line("ALERTS", "couldn't take the signals that end the process: " + installed.error());
    if (stop_asked()) return 0;
    if (core::import_is_pending(folder)) return 0;  // the next window applies it first
    auto alerts_lock = core::open_lock_file(folder, core::kAlertsLockName);
    if (!alerts_lock) {
        base::write_log_line("ALERTS", "the background process can't start: " + alerts_lock.error());
        return 1;
    }
    const auto got = alerts_lock->try_lock();
    if (!got) {
        base::write_log_line("ALERTS", "the background process can't take its lock: " + got.error().message());
        return 1;
    }
    if (!*got) return 0;  // another background process watches

    const auto wait_start = std::chrono::steady_clock::now();
    while (core::lock_is_held(folder, core::kAppLockName)) {
        if (std::chrono::steady_clock::now() - wait_start > kWindowWait) return 0;
        (void)wake->wait_for(kWindowProbe);
        if (stop_asked()) return 0;
    }

    auto opened = core::load_workspace(folder);
    if (!opened) {
        base::write_log_line("ALERTS", "couldn't open the workspace: " + opened.error().text());
        return 1;
    }
    core::Workspace ws = std::move(*opened);
    if (auto bg = core::get_setting(ws, core::setting_key::alerts_background); bg && *bg && **bg == "off") return 0;

    engine::AlertRuntime rt = engine::load_alert_runtime(
        can_write, ws, core::scripts_folder_in_use(core::folder_settings(ws).scripts, folder));
    if (!platform::headless()) engine::start_alert_delivery(rt, engine::system_delivery_setup());
    const std::size_t active =
        std::size_t(std::ranges::count_if(rt.alerts, [](const auto& e) { return e.alert.active; }));
    if (active == 0 || stop_asked()) {
        finish(can_write, rt, ws);
        return 0;
    }

    std::optional<data::ProviderSettings> provider_settings;
    if (!demo) provider_settings = data::load_provider_settings(ws);
    data::HubHandles hub = data::start_data_hub(
        data::bar_cache_folder(folder), demo, [wake] { wake->wake(); }, std::move(provider_settings));
    hub.events.attach(wake);
    base::note_action(fmt::format("alerts: watching {} in the background", active));

    std::uint64_t fired_away = engine::fired_away_count(core::read_setting(ws, core::setting_key::alerts_fired_away));

    // The background process has nothing else to do: studies are made in its own loop.
    script::AlertStudyEnv studies;
    studies.background = false;
    studies.libraries = pine::read_pine_libraries(rt.scripts_dir);

    auto probed = std::chrono::steady_clock::now();
    for (;;) {
        wake->wait_for(kTickWait);
        if (stop_asked()) break;
        if (const auto now = std::chrono::steady_clock::now(); now - probed >= kAppLockProbe) {
            probed = now;
            if (core::lock_is_held(folder, core::kAppLockName)) {
                base::note_action("alerts: the app opened, handing over");
                break;
            }
        }
        for (data::HubEvent& e : data::drain_hub_events(hub.events))
            (void)engine::apply_series_event(rt.series, std::move(e));
        (void)engine::take_delivery_reports(can_write, rt, ws);
        std::vector<const engine::Alert*> watched;
        for (const engine::AlertEntry& e : rt.alerts)
            if (e.alert.active) watched.push_back(&e.alert);
        if (watched.empty()) {
            base::note_action("alerts: none active, stopping");
            break;
        }
        engine::alert_bar_requests(rt.series, watched,
                                   [&](data::HubRequest r) { data::send_hub_request(hub.requests, std::move(r)); });
        const std::int64_t now_ms = base::system_clock().now_ms();
        script::keep_alert_studies(rt, watched);
        auto values = [&](const engine::AlertEntry& e) { return script::alert_feed_values(rt, e, studies, now_ms); };
        auto calls = [&](const engine::Alert& a) { return script::alert_script_calls(rt, a, studies); };
        auto price = [&](const engine::Alert& a) {
            if (auto c = engine::latest_close_for(rt.series, a.symbol)) return *c;
            return std::nan("");
        };
        const auto fired = engine::alert_pass(can_write, rt, ws, now_ms, values, price, calls);
        for (std::size_t i = 0; i < fired.size(); ++i)
            (void)core::put_setting(can_write, ws, core::setting_key::alerts_fired_away, std::to_string(++fired_away));
        if (!fired.empty())
            (void)core::put_setting(can_write, ws, core::setting_key::alerts_fired_away_at,
                                    std::to_string(fired.back().time));
    }
    finish(can_write, rt, ws);
    alerts_lock->unlock();  // the window may load alerts from here on
    return 0;
}

}  // namespace orv::app
