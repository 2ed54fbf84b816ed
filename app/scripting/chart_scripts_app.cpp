#include "app/scripting/chart_scripts_app.hpp"
#include "app/strategy/props_cache.hpp"
#include "app/ui/icons.hpp"
#include "app/notes/notes.hpp"

#include "app/modal_state.hpp"

#include <cctype>

#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/hub_events_state.hpp"
#include "app/settings/folders_state.hpp"
#include "data/hub.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "app/scripting/python_notice.hpp"
#include "app/scripting/scripts_folder.hpp"
#include "app/ui/context.hpp"
#include "base/diag.hpp"
#include "core/settings.hpp"
#include "core/symbol_text.hpp"
#include "platform/folders.hpp"

namespace orv::app {

void start_python_notice_watch(App& app) {
    app.python_watch = python_notice_watch_at_start(scripts_folder_in_use(app.folders.scripts, app.workspace.dir));
}

std::shared_ptr<ChartScriptsState> make_chart_scripts(App& app) {
    auto st = std::make_shared<ChartScriptsState>();
    st->folder = scripts_folder_in_use(app.folders.scripts, app.workspace.dir);
    st->libraries.poll(st->folder);  // the first read of the Pine libraries starts now, off this thread
    auto held = core::get_setting(app.workspace, kPythonHeldKey);
    st->held = parse_python_held(held ? *held : std::nullopt, !held.has_value());
    st->python_dir = platform::user_config_folder() / "python";
    st->repaint = std::make_shared<const std::function<void()>>(&wake_window);
    st->start_off_thread = true;
    // The state lives inside the App, so the App outlives these callables.
    App* owner = &app;
    st->notice = [owner](std::string_view title, std::string_view body) {
        post_note(owner->notes, icon::kWarningCircle, title, body, std::nullopt, true);
    };
    // The same in-memory overrides the strategy tester reads: one database read per script.
    st->load_props = [owner](std::string_view path) -> base::json::Value {
        return cached_strategy_props(owner->strategy_props, owner->workspace, path);
    };
    const auto config = platform::user_config_folder();
    st->pywatch = watch_scripts_folder_at_start(st->folder, config.empty() ? config : config / "orvantis" / kPythonNoticeMarker,
                                                &wake_window);
    return st;
}

void run_chart_scripts(App& app, WindowFrame& frame) {
    if (!app.chart_scripts) return;
    // Replies to the scripts' other-symbol requests, by their id range.
    auto& results = app.hub_state.history_results;
    for (auto it = results.lower_bound(kSecurityIdBase); it != results.end() && it->first < kSecurityIdEnd;) {
        on_script_history(app, it->second);
        it = results.erase(it);
    }
    // The active chart, then every other chart of the layout with its own scripts.
    std::vector<ChartSlot*> slots{&app.active_slot};
    for (std::uint64_t i = 0; i < app.chart_slots.size(); ++i)
        if (i != app.active_chart_index && app.chart_slots[i]) slots.push_back(&*app.chart_slots[i]);
    for (ChartSlot* slot : slots) {
        ChartScriptsFrame out = update_chart_scripts(*app.chart_scripts, slot->chart, slot->scripts);
        if (out.repaint_soon) frame.ui.request_repaint_after(0.5);
        // An idle window still checks the script files, so an edit shows within a second or so.
        if (out.file_check_due) frame.ui.request_repaint_after(1.05);
        if (!app.hub) continue;
        for (const auto& f : out.fetches) {
            std::string_view id = f.key.symbol;  // the hub is asked for the trimmed id
            while (!id.empty() && std::isspace(static_cast<unsigned char>(id.front()))) id.remove_prefix(1);
            while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) id.remove_suffix(1);
            core::Symbol symbol = slot->chart.symbol.id == id ? slot->chart.symbol : core::default_symbol_info(id);
            app.hub->requests.send(data::req::LoadHistory{std::move(symbol), core::Timeframe{f.key.count, f.key.unit},
                                                          f.request_id, f.count});
        }
    }
    // The folder's watcher only reports that Python scripts appeared; the
    // notice step opens the one notice, under its one marker file.
    auto& pywatch = app.chart_scripts->pywatch;
    if (pywatch && !app.python_watch) pywatch.reset();
    else if (pywatch && pywatch->has_python()) app.python_watch->python_seen = true;
}

bool add_chart_script(App& app, std::string_view path) {
    if (!app.chart_scripts) return false;
    ChartSlot& slot = app.active_slot;
    return start_chart_script(*app.chart_scripts, slot.chart, slot.scripts, path).has_value();
}

void trust_chart_python_script(App& app, std::string_view path) {
    if (!app.chart_scripts) return;
    ChartSlot& slot = app.active_slot;
    trust_python_script(*app.chart_scripts, slot.chart, slot.scripts, path, [&](const std::string& text) {
        (void)core::put_setting(app.workspace, kPythonHeldKey, text);  // a failed write only keeps it held next time
    });
}

bool on_script_history(App& app, const data::ev::History& reply) {
    if (!app.chart_scripts) return false;
    if (reply.error) {
        if (reply.request_id >= kSecurityIdBase && reply.request_id < kSecurityIdEnd)
            base::write_log_line("WARN", "couldn't load " + reply.symbol_id + " for a script: " + *reply.error);
        // The scripts asking for the pair show the failure as their error at the next frame.
        return app.chart_scripts->security.on_reply(reply.request_id, nullptr, *reply.error);
    }
    return app.chart_scripts->security.on_reply(reply.request_id, &reply.bars);
}

}  // namespace orv::app
