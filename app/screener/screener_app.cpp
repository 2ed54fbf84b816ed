#include "app/screener/screener_app.hpp"

#include "app/app.hpp"
#include "app/hub_events_state.hpp"
#include "app/settings/folders_state.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/lab/lab_presets.hpp"
#include "app/window/window.hpp"
#include "app/request_ids.hpp"
#include "app/screener/screen_run.hpp"
#include "app/screener/screen_setup_doc.hpp"
#include "app/screener/script_path.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "app/scripting/compile_env.hpp"
#include "app/scripting/scripts_folder.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "app/notes/notes.hpp"
#include "app/setting_text.hpp"
#include "app/ui/icons.hpp"
#include "base/diag.hpp"
#include "base/unreadable.hpp"
#include "base/regular_file.hpp"
#include "core/settings.hpp"
#include "series/builtins/ma.hpp"

namespace orv::app {
namespace {

constexpr std::size_t kMaxScriptBytes = 4 << 20;

constexpr std::string_view kSetupUnreadableTitle = "Your screener setup couldn't be read";

// The stored text goes aside before a change may write over it; when it
// can't, nothing is written over it this session.
void keep_unreadable_setup(App& app, const base::Unreadable& u) {
    const std::string key = base::set_aside_key(kScreenerSettingKey);
    bool kept = read_setting(app.workspace, key) == std::optional<std::string>(u.text);
    if (!kept) kept = core::put_setting(app.workspace, key, u.text).has_value();
    if (kept) {
        base::log_unreadable("screener", kScreenerSettingKey, u);
        post_note(app.notes, icon::kWarningCircle, kSetupUnreadableTitle,
                  "Its text is kept in the workspace settings as " + key + " (" + u.error + ").", std::nullopt, true);
        return;
    }
    app.screener.held = true;
    base::write_log_line("screener", std::string(kScreenerSettingKey) + " couldn't be read (" + u.error +
                                         ") nor kept aside; it is not written");
    post_note(app.notes, icon::kWarningCircle, kSetupUnreadableTitle,
              "It is left as it is (" + u.error + "), and changes to the screener are not saved.", std::nullopt, true);
}

void load_setup_once(App& app) {
    ScreenerState& s = app.screener;
    if (s.setup_loaded) return;
    s.setup_loaded = true;
    if (auto stored = core::get_setting(app.workspace, kScreenerSettingKey); stored && *stored) {
        if (auto read = read_screen_setup(**stored)) s.setup = std::move(*read);
        else keep_unreadable_setup(app, base::Unreadable{**stored, read.error().message});
    }
    // What is in memory now counts as saved.
    s.saved = s.setup;
}

// Edits are kept as they happen, so closing the window loses none.
base::Result<void> save_setup_if_changed(App& app) {
    ScreenerState& s = app.screener;
    if (s.saved == s.setup || s.held) return {};
    std::string text = screen_setup_text(s.setup);
    // A non-finite level never equals itself: the texts decide then.
    const bool same = s.saved && screen_setup_text(*s.saved) == text;
    // A failed write is not tried again every frame; the next change tries again.
    s.saved = s.setup;
    if (same) return {};
    if (auto put = core::put_setting(app.workspace, kScreenerSettingKey, text); !put) {
        base::write_log_line("WARN", "couldn't save the screener setup: " + put.error().detail);
        return std::unexpected(base::Error{"Couldn't save the screener setup: " + put.error().detail});
    }
    return {};
}

std::filesystem::path scripts_folder(App& app) {
    if (app.chart_scripts) return app.chart_scripts->folder;
    return scripts_folder_in_use(app.folders.scripts, app.workspace.dir);
}

// The run's Pine column: the file is read once per run (and again only when
// the setup names another file), and compiled once by the first job.
std::shared_ptr<PineColumn> pine_column(App& app, const ScreenScriptPine& pine, const core::Symbol& first) {
    ScreenerState& s = app.screener;
    if (s.pine && s.pine->name == pine.file) return s.pine;
    s.pine.reset();
    const auto file = safe_script_path(pine.file);
    if (!file) return nullptr;
    auto text = base::read_regular_file(scripts_folder(app) / *file, kMaxScriptBytes);
    if (!text) return nullptr;
    auto column = std::make_shared<PineColumn>();
    column->source = std::move(*text);
    column->name = pine.file;
    column->env.symbol = pine_compile_env(first, {}).symbol;
    if (app.chart_scripts) column->env.libraries = app.chart_scripts->libraries.current();
    s.pine = column;
    return column;
}

ScreenScriptJob script_job(App& app, const core::Symbol& symbol) {
    ScreenScriptJob job;
    const ScreenScript& script = app.screener.setup.script;
    if (const auto* b = std::get_if<ScreenScriptBuiltin>(&script)) {
        const series::BuiltinEntry* entry = series::find_builtin(b->id);
        if (!entry) return job;
        job.kind = ScreenScriptJob::Builtin{entry, load_study_defaults(app.workspace.indicator_defaults, *entry).first,
                                            b->plot};
    } else if (const auto* p = std::get_if<ScreenScriptPine>(&script)) {
        auto column = pine_column(app, *p, symbol);
        if (!column) return job;
        job.kind = ScreenScriptJob::Pine{std::move(column), pine_compile_env(symbol, {}).symbol, p->plot};
    }
    return job;
}

std::vector<core::Symbol> universe_symbols(const App& app) {
    const Universe& u = app.screener.setup.universe;
    if (const auto* w = std::get_if<WatchlistUniverse>(&u)) {
        for (const Watchlist& list : app.watchlists.lists)
            if (list.id == w->id) return watchlist_symbols(list.items);
        return {};
    }
    return lab_preset_by_name(std::get<PresetUniverse>(u).name);
}

}  // namespace

void poll_screener(App& app) {
    load_setup_once(app);
    ScreenerState& s = app.screener;
    const auto repaint = std::make_shared<const std::function<void()>>(&wake_window);
    // What no run waits for is dropped.
    take_history_replies(app.hub_state.history_results, HistoryRequester::Screener, [&](data::ev::History h) {
        auto job = screener_take_reply(s, std::move(h), [&](const core::Symbol& sym) { return script_job(app, sym); },
                                       repaint);
        if (job) screener_spawn(s, std::move(*job));
    });
    poll_screener_results(s);
    (void)save_setup_if_changed(app);
}

void screener_step(App& app, WindowFrame&) { poll_screener(app); }

bool screener_start_run(App& app) {
    load_setup_once(app);
    auto requests = screener_start(app.screener, universe_symbols(app));
    if (!requests) return false;
    if (app.hub)
        for (auto& r : *requests) app.hub->requests.send(std::move(r));
    (void)save_setup_if_changed(app);
    return true;
}

const ScreenSetup& screener_setup(App& app) {
    load_setup_once(app);
    return app.screener.setup;
}

base::Result<void> set_screener_setup(App& app, ScreenSetup setup) {
    load_setup_once(app);
    app.screener.setup = std::move(setup);
    return save_setup_if_changed(app);
}

std::string preset_display_name(const App& app) {
    const Universe& u = app.screener.setup.universe;
    if (const auto* w = std::get_if<WatchlistUniverse>(&u)) {
        for (const Watchlist& list : app.watchlists.lists)
            if (list.id == w->id) return list.name;
        return "Watchlist";
    }
    const std::string& name = std::get<PresetUniverse>(u).name;
    return name == "India large caps" ? std::string("Indian large caps") : name;
}

}  // namespace orv::app
