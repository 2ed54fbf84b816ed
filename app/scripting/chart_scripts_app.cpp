#include "app/scripting/chart_scripts_app.hpp"

#include "app/chart_slot.hpp"
#include "app/hub_events_state.hpp"
#include "app/notes/notes.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "app/scripting/python_notice.hpp"
#include "app/scripting/python_watch_state.hpp"
#include "core/scripts_tree.hpp"
#include "app/scripting/props_cache.hpp"
#include "app/ui/context.hpp"
#include "app/ui/icons.hpp"
#include "app/window/window.hpp"
#include "base/diag.hpp"
#include "core/settings.hpp"
#include "core/symbol_text.hpp"
#include "core/workspace.hpp"
#include "data/hub_messages.hpp"
#include "platform/folders.hpp"

#include <cctype>

namespace orv::app {

void start_python_notice_watch(std::optional<PythonWatch>& watch,
                               const std::optional<std::filesystem::path>& own_scripts_folder,
                               const std::filesystem::path& workspace_dir) {
    watch = python_notice_watch_at_start(core::scripts_folder_in_use(own_scripts_folder, workspace_dir));
}

std::shared_ptr<ChartScriptsState> make_chart_scripts(const ChartScriptsSetup& setup) {
    auto st = std::make_shared<ChartScriptsState>();
    st->folder = core::scripts_folder_in_use(setup.own_scripts_folder, setup.workspace.dir);
    st->libraries.poll(st->folder);  // the first read of the Pine libraries starts now, off this thread
    auto held = core::get_setting(setup.workspace, kPythonHeldKey);
    st->held = parse_python_held(held ? *held : std::nullopt, !held.has_value());
    st->python_dir = platform::user_config_folder() / "python";
    st->repaint = std::make_shared<const std::function<void()>>(&wake_window);
    st->start_off_thread = true;
    // The window's states outlive the scripts' state, and so these callables.
    NotesState* notes = &setup.notes;
    st->notice = [notes](std::string_view title, std::string_view body) {
        post_note(*notes, icon::kWarningCircle, title, body, std::nullopt, true);
    };
    // The same in-memory overrides the strategy tester reads: one database read per script.
    StrategyPropsCache* props = &setup.strategy_props;
    core::Workspace* workspace = &setup.workspace;
    st->load_props = [props, workspace](std::string_view path) -> base::json::Value {
        return cached_strategy_props(*props, *workspace, path);
    };
    const auto config = platform::user_config_folder();
    st->pywatch = watch_scripts_folder_at_start(
        st->folder, config.empty() ? config : config / "orvantis" / kPythonNoticeMarker, &wake_window);
    return st;
}

void run_chart_scripts(const ChartScriptsContext& cx, UiContext& ui) {
    if (!cx.runs) return;
    // Replies to the scripts' other-symbol requests, by their id range.
    auto& results = cx.hub_state.history_results;
    for (auto it = results.lower_bound(kSecurityIdBase); it != results.end() && it->first < kSecurityIdEnd;) {
        on_script_history(cx.runs, it->second);
        it = results.erase(it);
    }
    // The active chart, then every other chart of the layout with its own scripts.
    std::vector<ChartSlot*> slots{&cx.active_slot};
    for (std::uint64_t i = 0; i < cx.chart_slots.size(); ++i)
        if (i != cx.active_chart_index && cx.chart_slots[i]) slots.push_back(&*cx.chart_slots[i]);
    for (ChartSlot* slot : slots) {
        ChartScriptsFrame out = update_chart_scripts(*cx.runs, slot->chart, slot->scripts);
        if (out.repaint_soon) ui.request_repaint_after(0.5);
        // An idle window still checks the script files, so an edit shows within a second or so.
        if (out.file_check_due) ui.request_repaint_after(1.05);
        if (!cx.hub) continue;
        for (const auto& f : out.fetches) {
            std::string_view id = f.key.symbol;  // the hub is asked for the trimmed id
            while (!id.empty() && std::isspace(static_cast<unsigned char>(id.front()))) id.remove_prefix(1);
            while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) id.remove_suffix(1);
            core::Symbol symbol = slot->chart.symbol.id == id ? slot->chart.symbol : core::default_symbol_info(id);
            cx.hub->requests.send(data::req::LoadHistory{std::move(symbol), core::Timeframe{f.key.count, f.key.unit},
                                                         f.request_id, f.count});
        }
    }
    // The folder's watcher only reports that Python scripts appeared; the
    // notice step opens the one notice, under its one marker file.
    auto& pywatch = cx.runs->pywatch;
    if (pywatch && !cx.python_watch) pywatch.reset();
    else if (pywatch && pywatch->has_python()) cx.python_watch->python_seen = true;
}

bool add_chart_script(const std::shared_ptr<ChartScriptsState>& runs, Chart& chart, std::vector<ChartScript>& scripts,
                      std::string_view path) {
    if (!runs) return false;
    return start_chart_script(*runs, chart, scripts, path).has_value();
}

void trust_chart_python_script(core::StoreWrite can_write, const std::shared_ptr<ChartScriptsState>& runs, Chart& chart,
                               std::vector<ChartScript>& scripts, core::Workspace& workspace, std::string_view path) {
    if (!runs) return;
    trust_python_script(*runs, chart, scripts, path, [&](const std::string& text) {
        // A failed write only keeps it held next time.
        (void)core::put_setting(can_write, workspace, kPythonHeldKey, text);
    });
}

bool on_script_history(const std::shared_ptr<ChartScriptsState>& runs, const data::ev::History& reply) {
    if (!runs) return false;
    if (reply.error) {
        if (reply.request_id >= kSecurityIdBase && reply.request_id < kSecurityIdEnd)
            base::write_log_line("WARN", "couldn't load " + reply.symbol_id + " for a script: " + *reply.error);
        // The scripts asking for the pair show the failure as their error at the next frame.
        return runs->security.on_reply(reply.request_id, nullptr, *reply.error);
    }
    return runs->security.on_reply(reply.request_id, &reply.bars);
}

}  // namespace orv::app
