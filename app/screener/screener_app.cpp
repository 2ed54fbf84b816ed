/*
 * Connects the screener to the rest of the app: it loads and saves the setup, picks the symbols,
 * prepares the script column and moves history replies through the pool. Every entry point that
 * takes the context loads the stored setup first, once per state. A poll then turns replies into
 * jobs, collects finished results and saves a changed setup. Starting a run sends its history
 * requests, whose replies later polls take up. Problems with the stored setup reach the user as
 * notes and the log as lines.
 */
#include "app/screener/screener_app.hpp"

#include <fmt/format.h>

#include "app/hub_events_state.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/lab/lab_presets.hpp"
#include "app/window/window.hpp"
#include "app/request_ids.hpp"
#include "app/screener/screen_run.hpp"
#include "app/screener/screen_state.hpp"
#include "app/screener/screen_table.hpp"
#include "app/screener/screen_setup_doc.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "script/compile_env.hpp"
#include "core/scripts_tree.hpp"
#include "app/watchlists/watchlist_rules.hpp"
#include "app/notes/notes.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "core/workspace.hpp"
#include "data/hub_messages.hpp"
#include "core/settings.hpp"
#include "app/ui/icons.hpp"
#include "base/diag.hpp"
#include "base/unreadable.hpp"
#include "base/regular_file.hpp"
#include "core/scripts_tree.hpp"
#include "core/settings.hpp"
#include "series/builtins/catalog.hpp"

namespace orv::app {
namespace {

constexpr std::string_view kSetupUnreadableTitle = "Your screener setup couldn't be read";

// The stored text goes aside before a change may write over it; when it
// can't, nothing is written over it this session.
void keep_unreadable_setup(core::StoreWrite can_write, const ScreenerContext& cx, const base::Unreadable& u) {
    const std::string key = base::set_aside_key(kScreenerSettingKey);
    // If the same text was already set aside, for instance in an earlier session, it counts as
    // kept and isn't written again.
    bool kept = read_setting(cx.workspace, key) == std::optional<std::string>(u.text);
    if (!kept) kept = core::put_setting(can_write, cx.workspace, key, u.text).has_value();
    if (kept) {
        base::log_unreadable("screener", kScreenerSettingKey, u);
        post_note(cx.notes, icon::kWarningCircle, kSetupUnreadableTitle,
                  "Its text is kept in the workspace settings as " + key + " (" + u.error + ").", std::nullopt, true);
        return;
    }
    // From here on save_setup_if_changed returns before any write, so the text that couldn't be
    // read stays under its key. Edits still work in memory.
    cx.screener.held = true;
    base::write_log_line("screener", std::string(kScreenerSettingKey) + " couldn't be read (" + u.error +
                                         ") nor kept aside; it is not written");
    post_note(cx.notes, icon::kWarningCircle, kSetupUnreadableTitle,
              "It is left as it is (" + u.error + "), and changes to the screener are not saved.", std::nullopt, true);
}

// A filter whose value was no number is left out of a loaded setup; the user
// is told which, and the rest of the setup stands.
void tell_filters_left_out(const ScreenerContext& cx, const std::vector<Filter>& left_out) {
    if (left_out.empty()) return;
    std::string names;
    for (const Filter& f : left_out) {
        if (!names.empty()) names += ", ";
        // Names a filter by its column and direction, such as "RSI (14) below". There is no level
        // to show, as that is the part that was missing.
        names += std::string(screen_field_label(f.field)) + (f.op == ScreenOp::Below ? " below" : " above");
    }
    const bool one = left_out.size() == 1;
    base::write_log_line("screener", fmt::format("{} stored filter{} without a number left out: {}", left_out.size(),
                                                 one ? "" : "s", names));
    post_note(cx.notes, icon::kWarningCircle, one ? "A screener filter was left out" : "Screener filters were left out",
              fmt::format("{} {} had no number for {} value; the rest of the screener setup is as it was saved.",
                          one ? "The filter" : "The filters", names, one ? "its" : "their"),
              std::nullopt, true);
}

// What is in memory after loading becomes the saved copy, defaults included. A document that lost
// a filter, or one that was set aside, is therefore not rewritten until the setup changes.
void load_setup_once(core::StoreWrite can_write, const ScreenerContext& cx) {
    ScreenerState& s = cx.screener;
    if (s.setup_loaded) return;
    // Set before reading, so a setup that can't be read is handled once and doesn't post its note
    // again on every frame.
    s.setup_loaded = true;
    if (auto stored = core::get_setting(cx.workspace, kScreenerSettingKey); stored && *stored) {
        if (auto read = read_stored_screen_setup(**stored)) {
            s.setup = std::move(read->setup);
            tell_filters_left_out(cx, read->left_out);
        } else {
            keep_unreadable_setup(can_write, cx, base::Unreadable{**stored, read.error().message});
        }
    }
    // What is in memory now counts as saved.
    s.saved = s.setup;
}

// Edits are kept as they happen, so closing the window loses none.
base::Result<void> save_setup_if_changed(core::StoreWrite can_write, const ScreenerContext& cx) {
    ScreenerState& s = cx.screener;
    if (s.saved == s.setup || s.held) return {};
    // A filter level of NaN makes the two setups differ on every frame, even with no edit. Both
    // write it as null, so equal texts show that nothing changed and no write is made.
    std::string text = screen_setup_text(s.setup);
    // A non-finite level never equals itself: the texts decide then.
    const bool same = s.saved && screen_setup_text(*s.saved) == text;
    // A failed write is not tried again every frame; the next change tries again.
    s.saved = s.setup;
    if (same) return {};
    // The saved copy was already updated above, so a failure is reported once and the following
    // frames return early. The edit stays in memory and goes out with the next change.
    if (auto put = core::put_setting(can_write, cx.workspace, kScreenerSettingKey, text); !put) {
        base::write_log_line("WARN", "couldn't save the screener setup: " + put.error().detail);
        return std::unexpected(base::Error{"Couldn't save the screener setup: " + put.error().detail});
    }
    return {};
}

// The folder the chart scripts use comes first, so a file name means the same script in the
// screener as on a chart.
std::filesystem::path scripts_folder(const ScreenerContext& cx) {
    if (cx.chart_scripts) return cx.chart_scripts->folder;
    return core::scripts_folder_in_use(cx.own_scripts_folder, cx.workspace.dir);
}

// The run's Pine column: the file is read once per run (and again only when
// the setup names another file), and compiled once by the first job.
std::shared_ptr<PineColumn> pine_column(const ScreenerContext& cx, const ScreenScriptPine& pine,
                                        const core::Symbol& first) {
    ScreenerState& s = cx.screener;
    // The match is by file name only, so an edit to the file isn't seen while this column is held.
    // That keeps all rows of a run on the same text.
    if (s.pine && s.pine->name == pine.file) return s.pine;
    // Drops only the state's own reference. Jobs already in flight hold theirs, so the old column
    // lives until the last of them ends.
    s.pine.reset();
    const auto file = core::plain_script_path(pine.file);
    const auto folder = scripts_folder(cx);
    // The name comes from the stored setup, so it must be a plain script path that stays inside
    // the scripts folder. Otherwise no column is made, and the same goes for a file that can't be
    // read within the size limit.
    if (!file || !core::script_path_inside(folder, *file)) return nullptr;
    auto text = base::read_regular_file(folder / *file, core::kScriptFileMaxBytes);
    if (!text) return nullptr;
    auto column = std::make_shared<PineColumn>();
    column->source = std::move(*text);
    // Keeps the setup's own spelling, because the lookup above compares against it. The worker
    // also uses it to tell the file's language and to name the file in its error.
    column->name = pine.file;
    // The first symbol serves for compiling only; each job puts its own symbol into a copy before
    // it runs the script.
    column->env.symbol = script::pine_compile_env(first, {}).symbol;
    if (cx.chart_scripts) column->env.libraries = cx.chart_scripts->libraries.current();
    s.pine = column;
    return column;
}

ScreenScriptJob script_job(const ScreenerContext& cx, const core::Symbol& symbol) {
    ScreenScriptJob job;
    const ScreenScript& script = cx.screener.setup.script;
    if (const auto* b = std::get_if<ScreenScriptBuiltin>(&script)) {
        const series::BuiltinEntry* entry = series::find_builtin(b->id);
        // An id the catalogue doesn't know gives a job without a script. The row still gets its
        // other columns, and the script cell shows a dash.
        if (!entry) return job;
        // The inputs start from the user's saved defaults for this study. They are copied into the
        // job, so the pool thread never reads the workspace.
        job.kind = ScreenScriptJob::Builtin{entry, load_study_defaults(cx.workspace.indicator_defaults, *entry).first,
                                            b->plot};
    } else if (const auto* p = std::get_if<ScreenScriptPine>(&script)) {
        auto column = pine_column(cx, *p, symbol);
        // Without a usable file the job is likewise left without a script, and the row is measured
        // as usual.
        if (!column) return job;
        job.kind = ScreenScriptJob::Pine{std::move(column), script::pine_compile_env(symbol, {}).symbol, p->plot};
    }
    return job;
}

// A watchlist is found by id, so renaming it doesn't break the setup. If the list no longer
// exists, the universe is empty.
std::vector<core::Symbol> universe_symbols(const ScreenerContext& cx) {
    const Universe& u = cx.screener.setup.universe;
    if (const auto* w = std::get_if<WatchlistUniverse>(&u)) {
        for (const Watchlist& list : cx.watchlists.lists)
            if (list.id == w->id) return watchlist_symbols(list.items);
        return {};
    }
    return lab_preset_by_name(std::get<PresetUniverse>(u).name);
}

}  // namespace

void poll_screener(core::StoreWrite can_write, const ScreenerContext& cx) {
    load_setup_once(can_write, cx);
    ScreenerState& s = cx.screener;
    // Shared by the jobs made in this poll; a worker calls it after sending its result to wake the
    // window for another frame.
    const auto repaint = std::make_shared<const std::function<void()>>(&wake_window);
    // What no run waits for is dropped.
    take_history_replies(cx.hub_state.history_results, HistoryRequester::Screener, [&](data::ev::History h) {
        // The script job is built here, on the polling side, because it reads the workspace and
        // the chart scripts and may fill the state's Pine column. The worker gets only the
        // finished job.
        auto job = screener_take_reply(
            s, std::move(h), [&](const core::Symbol& sym) { return script_job(cx, sym); }, repaint);
        if (job) screener_spawn(s, std::move(*job));
    });
    poll_screener_results(s);
    (void)save_setup_if_changed(can_write, cx);
}

bool screener_start_run(core::StoreWrite can_write, const ScreenerContext& cx) {
    load_setup_once(can_write, cx);
    // Needs the setup loaded above, or the run would use the default universe in place of the
    // stored one.
    auto requests = screener_start(cx.screener, universe_symbols(cx));
    // When no run starts nothing is saved here either; an unsaved edit is left to the next poll.
    if (!requests) return false;
    if (cx.hub)
        for (auto& r : *requests) cx.hub->requests.send(std::move(r));
    (void)save_setup_if_changed(can_write, cx);
    return true;
}

// Returns a reference into the live state, so a later change to the setup shows through it. Copy
// it to keep an earlier version.
const ScreenSetup& screener_setup(core::StoreWrite can_write, const ScreenerContext& cx) {
    load_setup_once(can_write, cx);
    return cx.screener.setup;
}

base::Result<void> set_screener_setup(core::StoreWrite can_write, const ScreenerContext& cx, ScreenSetup setup) {
    // Loading must come first. Otherwise the first load would happen later and replace the new
    // setup with the stored one.
    load_setup_once(can_write, cx);
    cx.screener.setup = std::move(setup);
    return save_setup_if_changed(can_write, cx);
}

std::string preset_display_name(const ScreenSetup& setup, const WatchlistsState& watchlists) {
    const Universe& u = setup.universe;
    if (const auto* w = std::get_if<WatchlistUniverse>(&u)) {
        for (const Watchlist& list : watchlists.lists)
            if (list.id == w->id) return list.name;
        // Stands in for the name when the watchlist was deleted.
        return "Watchlist";
    }
    const std::string& name = std::get<PresetUniverse>(u).name;
    // Only the shown name differs; the setup keeps the stored one, which is also the key for
    // looking up the preset's symbols.
    return name == "India large caps" ? std::string("Indian large caps") : name;
}

}  // namespace orv::app
