// The agents' host in the window: the tool table over the App, the chart context sent with a turn, and the helpers the
// tools share.
#include "app/agent_tools/agents.hpp"

#include "agent/agent_folders.hpp"
#include "agent/session_pump.hpp"
#include "agent/tool_result.hpp"
#include "agent/tools/bar_tools.hpp"
#include "app/agent/agent_panel.hpp"
#include "app/agent/agent_panel_state.hpp"
#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/editor/editor_state.hpp"
#include "data/hub_messages.hpp"
#include "app/chart/mod/chart_type_names.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/chart_slots.hpp"
#include "app/editor/editor_files.hpp"
#include "app/editor/script_actions.hpp"
#include "app/active_symbol.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/alerts/alerts.hpp"
#include "app/dialogs/strategy_props/strategy_props.hpp"
#include "app/overview/overview_settings.hpp"
#include "app/indices/custom_index_ops.hpp"
#include "app/indices/custom_indices_store.hpp"
#include "app/indices/index_store.hpp"
#include "app/lab/lab_app.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/screener/screener_app.hpp"
#include "app/scripting/chart_scripts_app.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "app/window/window.hpp"
#include "app/layout_ops.hpp"
#include "app/window_actions.hpp"
#include "app/widgets/text_field.hpp"
#include "base/clock.hpp"
#include "base/text.hpp"

#include <cmath>

#include <cstdlib>
#include <functional>
#include <vector>

namespace orv::app {

AppAgents& app_agents(App& app) {
    if (!app.agents) {
        // This assignment has to come before the context is built: agent_tool_context calls
        // app_agents again for the search counter, and that inner call returns at once only
        // because app.agents is already set. Building the context first would recurse without end.
        app.agents = std::make_shared<AppAgents>();
        // The context is held by pointer, so its address stays put. The tool closures made on the
        // next line keep a reference to it, which is why it must exist before them and live as
        // long as they do.
        app.agents->tool_context = std::make_shared<AgentToolContext>(agent_tool_context(app));
        app.agents->tools = app_agent_tools(*app.agents->tool_context);
    }
    return *app.agents;
}

// JSON has no way to write NaN or infinity, so such a value becomes an explicit null and a finite
// one passes through unchanged.
nlohmann::json finite_or_null(double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(); }

// Returns nothing when the text fits and a ready error result when it doesn't, so a tool can hand
// the result straight back. The limit counts bytes, not characters: a text of exactly
// kTextFieldMaxBytes passes, and accented or non-Latin letters use up the room faster. The name in
// what opens the sentence.
std::optional<nlohmann::json> text_over_limit(std::string_view what, std::string_view text) {
    if (text.size() <= kTextFieldMaxBytes) return std::nullopt;
    return agent::tool_error_result(std::string(what) + " is too long: at most " + std::to_string(kTextFieldMaxBytes) +
                                    " bytes.");
}

// The four prices go through json_decimals with the caller's decimals, while the volume keeps its
// full value and turns into null if it isn't finite.
nlohmann::json bar_json(const series::Bar& b, int decimals) {
    using agent::json_decimals;
    return {{"time", agent::fmt_iso_time_ms(b.time)},    {"open", json_decimals(b.open, decimals)},
            {"high", json_decimals(b.high, decimals)},   {"low", json_decimals(b.low, decimals)},
            {"close", json_decimals(b.close, decimals)}, {"volume", finite_or_null(b.volume)}};
}

// Turns the enum value into an index into the table, so the order of the names must follow the
// order of core::AssetClass: value 2 gives "fund". A new enumerator needs its name added at the
// matching place.
std::string asset_kind_name(core::AssetClass kind) {
    static constexpr std::string_view kNames[] = {"crypto", "stock", "fund", "index", "forex", "futures", "commodity"};
    const auto i = std::size_t(kind);
    // A value past the table's end reads as "stock" instead of reading outside the array. A
    // negative value becomes a huge index in the cast and ends up here too.
    return std::string(i < std::size(kNames) ? kNames[i] : "stock");
}

// Finds the one study a name stands for, ignoring case. An error with words means the name fits
// several studies; an error with an empty string means nothing fits, and the caller supplies its
// own message, as remove_from_chart does.
std::expected<std::uint64_t, std::string> find_chart_study(const ChartSlot& active, std::string_view name) {
    // Without this check an empty name would reach the last tier, where an empty text is found
    // inside every title.
    if (name.empty()) return std::unexpected(std::string());
    const std::string lower = base::to_lower(name);
    // A script's path is tried before any title, and the first match wins. Scripts without a
    // study_id have no study to point to, so they are passed over.
    for (const auto& s : active.scripts)
        if (s.study_id && base::to_lower(s.path) == lower) return *s.study_id;
    const auto& studies = active.chart.studies;
    // The tiers run from strict to loose: the full title, the title as study_title gives it with
    // false, then any full title that contains the text. With full titles "EMA 9" and "EMA 21",
    // "ema 21" is settled by the first tier even if another title merely contains it.
    const std::function<bool(const StudyEntry&)> tiers[] = {
        [&](const StudyEntry& st) { return base::to_lower(study_title(st, true)) == lower; },
        [&](const StudyEntry& st) { return base::to_lower(study_title(st, false)) == lower; },
        [&](const StudyEntry& st) { return base::to_lower(study_title(st, true)).find(lower) != std::string::npos; },
    };
    for (const auto& answers : tiers) {
        std::vector<const StudyEntry*> found;
        for (const auto& st : studies)
            if (answers(st)) found.push_back(&st);
        // A tier decides only when exactly one study answers. None sends the search on to the
        // next, looser tier.
        if (found.size() == 1) return found.front()->id;
        if (found.empty()) continue;
        std::vector<std::string> titles;
        for (const StudyEntry* st : found) titles.push_back(study_title(*st, true));
        // Several matches end the search here, since a looser tier could not tell them apart. The
        // message lists the full titles, so that the next call can use one that the first tier
        // matches.
        return std::unexpected("More than one study on the chart is called \"" + std::string(name) + "\" (" +
                               comma_list(titles) + "): name one as get_chart lists it.");
    }
    return std::unexpected(std::string());
}

// Joins the texts with a comma and a space: "a" and "b" give "a, b", and an empty list gives an
// empty string. The separator depends on whether anything has been written yet, so empty texts at
// the front leave no comma behind.
std::string comma_list(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& t : texts) out += (out.empty() ? "" : ", ") + t;
    return out;
}

// Takes a snapshot of the active chart and the open script. It only reads the App, and the values
// are those of the moment of the call.
agent::ChartContext app_chart_context(App& app) {
    const Chart& chart = app.active_slot.chart;
    agent::ChartContext c;
    c.symbol = chart.symbol.id;
    c.description = chart.symbol.description;
    c.timeframe = core::format_timeframe(chart.tf);
    // If no table entry has the chart's kind, chart_type keeps its default value.
    for (const auto& n : kChartTypeNames)
        if (n.type == chart.style.kind) c.chart_type = std::string(n.label);
    // With no bars loaded there is no last close, and the field is left as it was constructed.
    if (!chart.bars.empty()) c.last_close = chart.bars.back().close;
    c.precision = chart_price_decimals(chart);
    c.tick_size = chart.symbol.tick_size;
    // Each study gives one line of text. A built-in is given by its title; a study drawn by a
    // script leads with the script's path, which find_chart_study also accepts as a name.
    for (const auto& study : chart.studies) {
        auto script =
            std::ranges::find_if(app.active_slot.scripts, [&](const ChartScript& s) { return s.study_id == study.id; });
        if (script == app.active_slot.scripts.end()) {
            c.studies.push_back(study_title(study, true));
            continue;
        }
        // The study may have no entry yet, and then there is no name to read. For a script without
        // an error the word "script" takes its place, as in "my_file (script)".
        const std::string title = study.instance.entry ? study.instance.entry->name : std::string();
        if (script->error) c.studies.push_back(script->path + " (" + title + ", error: " + *script->error + ")");
        else c.studies.push_back(script->path + " (" + (title.empty() ? std::string("script") : title) + ")");
    }
    const auto& editor = app.editor;
    // active_doc can lie outside the list, for instance when no document is open, so it is checked
    // before it is used as an index.
    if (editor.active_doc < editor.docs.size()) {
        const auto& doc = editor.docs[editor.active_doc];
        // Documents whose path starts with "builtin:" and documents that couldn't be read are not
        // reported as the file being edited; editor_path then stays unset.
        if (!doc.path.starts_with("builtin:") && !doc.unreadable) c.editor_path = doc.path;
    }
    return c;
}

namespace {

// Gives the agent code its view of the App without that code knowing the App. It holds only a
// reference and a pointer and keeps no state of its own, so several hosts can exist side by side.
class AppAgentHost final : public agent::AgentHost {
public:
    AppAgentHost(App& app, WindowFrame* frame) : app_(app), frame_(frame) {}

    std::optional<std::filesystem::path> agent_program(agent::AgentKind kind) override {
        return agent::find_agent_cli(kind, agent::process_environment());
    }
    // An unset variable gives nothing, while one that is set but empty gives an empty string;
    // callers can tell the two apart.
    std::optional<std::string> env(std::string_view name) override {
        // getenv needs a terminated string, which a string_view doesn't promise, hence the
        // temporary copy of the name.
        const char* v = std::getenv(std::string(name).c_str());
        if (!v) return std::nullopt;
        // The value is copied because the pointer from getenv may stop being valid when the
        // environment changes.
        return std::string(v);
    }
    std::filesystem::path scripts_dir() override { return editor_scripts_folder(app_); }
    std::filesystem::path workspace_dir() override { return app_.workspace.dir; }
    std::string config_dir(agent::AgentKind kind) override { return agent::agent_config_dir(kind).string(); }
    agent::ChartContext chart_context() override { return app_chart_context(app_); }
    agent::Repaint repaint() override {
        // The closure captures nothing, neither this host nor the frame, so it may be kept and
        // called after both are gone.
        return [] { wake_window(); };
    }
    std::int64_t now_ms() override { return base::system_clock().now_ms(); }
    // The steady clock never jumps, which suits measuring waits; now_ms above gives the time from
    // the system clock and can be moved by a clock change.
    std::chrono::steady_clock::time_point mono() override { return std::chrono::steady_clock::now(); }
    // Goes through app_agents, so asking for the tools builds them if that hasn't happened yet.
    const agent::ToolTable& tools() override { return app_agents(app_).tools; }
    agent::ChartHistory chart_history() override {
        const Chart& chart = app_.active_slot.chart;
        agent::ChartHistory h;
        h.has_bars = !chart.bars.empty();
        // front() on an empty list would be undefined, so an empty chart reports 0. Check has_bars
        // before trusting first_time, as 0 is also a real point in time.
        h.first_time = h.has_bars ? chart.bars.front().time : 0;
        h.bar_count = chart.bars.size();
        h.whole_history = chart.no_older_history;
        h.replaying = chart.replay.has_value();
        return h;
    }
    void request_older_history() override {
        // The request carries the active chart's request_id, and without a hub nothing is sent.
        // The call doesn't wait: older bars can only show up in a later look at the chart.
        if (app_.hub) app_.hub->requests.send(data::req::LoadMoreHistory{app_.active_slot.chart.request_id});
    }
    void repaint_after(std::chrono::milliseconds delay) override {
        // The delay is turned from milliseconds into the seconds the frame expects: 250 ms becomes
        // 0.25. A host made without a frame ignores the call.
        if (frame_) frame_->ui.request_repaint_after(double(delay.count()) / 1000.0);
    }
    // The chat store is written by the agent panel, which owns its file.
    void save_chats(agent::ChatBook& book) override { save_agent_chats(app_, book); }
    void forget_sign_in(agent::AgentKind) override {}

private:
    App& app_;
    // Null for hosts made through the tool context's make_host; set for the host that
    // agent_tools_step makes, which lives only during that frame's step.
    WindowFrame* frame_;
};

}  // namespace

std::unique_ptr<agent::AgentHost> make_agent_host(App& app, WindowFrame* frame) {
    return std::make_unique<AppAgentHost>(app, frame);
}

AgentToolContext agent_tool_context(App& app) {
    // The agent's tools edit what the user's own actions edit, and write it as
    // those do; the context lives with the agents, so the functions that write
    // take the right from the tool call that the frame's step runs.
    return AgentToolContext{
        .active = app.active_slot,
        .chart_slots = app.chart_slots,
        .active_chart_index = app.active_chart_index,
        .arrangement = app.arrangement,
        .drawing_styles = app.drawing_styles,
        .snapshot = app.snapshot,
        .workspace = app.workspace,
        .hub = app.hub,
        .hub_state = app.hub_state,
        .overview_refresh = app.overview_refresh,
        .overview_view = app.overview_view,
        .watchlists = app.watchlists,
        .screener = app.screener,
        .custom_indices = app.custom_indices,
        .search_counter = app_agents(app).search_counter,
        .alerts = app.alerts,
        .editor = app.editor,
        .paper = app.paper,
        .lab = app.lab,
        .lab_state = app.lab_state,
        .script_runs = app.chart_scripts,
        .make_host = [&app] { return make_agent_host(app, nullptr); },
        .open_bottom_tab = [&app](BottomTab tab) { open_bottom_tab(app, tab); },
        .set_active_chart = [&app](std::uint64_t chart) { set_active_chart(app, chart); },
        .set_layout_grid = [&app](core::StoreWrite can_write,
                                  LayoutGrid grid) { set_layout_grid(can_write, app, grid); },
        .set_chart_symbol = [&app](core::StoreWrite can_write,
                                   core::Symbol symbol) { set_chart_symbol(can_write, app, std::move(symbol)); },
        .set_interval = [&app](std::uint32_t count, core::TimeUnit unit) { set_interval_in_layout(app, count, unit); },
        .add_study = [&app](const series::BuiltinEntry& entry) { return add_study_with_defaults(app, entry); },
        .request_screenshot = [&app](SnapshotTarget target) { request_window_screenshot(app, target); },
        .open_market_overview = [&app](bool open) { open_market_overview(app, open); },
        .choose_market_map =
            [&app](core::StoreWrite can_write, data::MarketScope market, data::PerfPeriod period,
                   std::optional<std::string> sector) {
                // The braces gather the four parts of the App that the function needs into its
                // context argument, made anew at each call.
                choose_market_map(can_write, {app.overview_refresh, app.overview_view, app.workspace, app.notes},
                                  market, period, std::move(sector));
            },
        .apply_strategy_props =
            [&app](core::StoreWrite can_write, std::string_view script, const base::json::Value& overrides) {
                apply_strategy_props(can_write, app, script, overrides);
            },
        .refresh_alert_spec = [&app](engine::Alert& alert) { refresh_alert_spec(alerts_context(app), alert); },
        .set_alert_active = [&app](
                                core::StoreWrite can_write, std::int64_t id,
                                bool active) { return set_alert_active(can_write, alerts_context(app), id, active); },
        .create_watchlist =
            [&app](core::StoreWrite can_write, std::string name) {
                // The watchlists context is built inside the closure at each call, so none is kept
                // between calls. The closures for alerts, paper, lab, indices and screener follow
                // the same pattern.
                return create_watchlist(can_write, watchlists_context(app), std::move(name));
            },
        .show_watchlist = [&app](core::StoreWrite can_write,
                                 std::size_t index) { show_watchlist(can_write, watchlists_context(app), index); },
        .rename_watchlist =
            [&app](core::StoreWrite can_write, std::size_t index, std::string name) {
                rename_watchlist(can_write, watchlists_context(app), index, std::move(name));
            },
        .delete_watchlist =
            [&app](core::StoreWrite can_write, std::size_t index) {
                return delete_watchlist(can_write, watchlists_context(app), index);
            },
        .add_watchlist_section =
            [&app](core::StoreWrite can_write, std::size_t index, std::string title) {
                add_watchlist_section(can_write, watchlists_context(app), index, std::move(title));
            },
        .remove_watchlist_symbols =
            [&app](core::StoreWrite can_write, std::size_t index, std::span<const std::string> upper_keys) {
                return remove_watchlist_symbols(can_write, watchlists_context(app), index, upper_keys);
            },
        .add_watchlist_symbols =
            [&app](core::StoreWrite can_write, std::int64_t list_id, std::span<const core::Symbol> symbols) {
                // This one picks the list by its id, while the closures around it take a position
                // in the list of watchlists. The two numbers must not be swapped.
                add_watchlist_symbols(can_write, watchlists_context(app), list_id, symbols);
            },
        .save_paper_store =
            [&app](core::StoreWrite can_write) { return paper_store_json(can_write, paper_context(app)); },
        .symbol_currency =
            [&app](std::string_view symbol) { return symbol_currency(app.active_slot.chart, app.watchlists, symbol); },
        .place_paper_order =
            [&app](const engine::OrderRequest& request) {
                // No write right comes in here, so none can be passed on; the paper closures that
                // do take one receive it from the tool call.
                return place_paper_order_checked(paper_context(app), request);
            },
        .apply_paper_account_form =
            [&app](core::StoreWrite can_write, const PaperAccountForm& form) {
                return apply_paper_account_dialog(can_write, paper_context(app), form);
            },
        .switch_paper_account = [&app](
                                    core::StoreWrite can_write,
                                    std::size_t index) { switch_paper_account(can_write, paper_context(app), index); },
        .delete_paper_account =
            [&app](core::StoreWrite can_write) { delete_paper_account(can_write, paper_context(app)); },
        .reset_paper_account =
            [&app](core::StoreWrite can_write) { reset_active_paper_account(can_write, paper_context(app)); },
        .read_lab_setup = [&app](core::StoreWrite can_write) { read_lab_setup(can_write, lab_context(app)); },
        .set_lab_setup = [&app](
                             core::StoreWrite can_write,
                             LabSetup setup) { return set_lab_setup(can_write, lab_context(app), std::move(setup)); },
        .lab_strategy_source = [&app] { return lab_strategy_source(lab_context(app)); },
        .lab_busy = [&app] { return lab_busy(app.lab_state); },
        .start_lab_run = [&app](core::StoreWrite can_write) { start_lab_run(can_write, lab_context(app)); },
        .stop_lab_run = [&app] { stop_lab_run(lab_context(app)); },
        .lab_summary = [&app] { return lab_summary_json(app.lab, app.lab_state); },
        .apply_lab_inputs =
            [&app](std::span<const engine::LabParam> params, std::span<const engine::InputValue> values) {
                apply_lab_inputs(lab_context(app), params, values);
            },
        .upsert_custom_index =
            [&app](core::StoreWrite can_write, const std::optional<std::string>& edited, std::string_view name,
                   std::vector<core::Symbol> members, engine::indices::Weighting weighting) {
                return upsert_custom_index(can_write, indices_context(app), edited, name, std::move(members),
                                           weighting);
            },
        .delete_custom_index =
            [&app](core::StoreWrite can_write, std::string_view ticker) {
                delete_custom_index(can_write, indices_context(app), ticker);
            },
        .show_custom_index = [&app](std::string_view ticker) { show_custom_index(indices_context(app), ticker); },
        .toggle_custom_index_member =
            [&app](core::StoreWrite can_write, std::string_view ticker, std::string_view id) {
                return toggle_custom_index_member(can_write, indices_context(app), ticker, id);
            },
        .rebalance_custom_index =
            [&app](std::string_view ticker) { rebalance_custom_index(indices_context(app), ticker); },
        .custom_indices_save_failing = [&app] { return custom_indices_save_failing(app.notes); },
        .request_index_member_history = [&app] { request_index_member_history(indices_context(app)); },
        .shown_index_data_ready =
            [&app](const engine::indices::IndexDef& def) { return shown_index_data_ready(indices_context(app), def); },
        .custom_index_series =
            [&app](std::string_view ticker) { return custom_index_series(indices_context(app), ticker); },
        .symbol_quote_change =
            [&app](const engine::indices::IndexDef& def) { return symbol_quote_change(indices_context(app), def); },
        .set_symbol_in_layout = [&app](core::StoreWrite can_write,
                                       const core::Symbol& symbol) { set_symbol_in_layout(can_write, app, symbol); },
        .screener_setup = [&app](core::StoreWrite can_write) -> const ScreenSetup& {
            // The stated return type keeps this a reference. Left to deduction, the lambda would
            // return a copy, and a reference bound to that copy would dangle.
            return screener_setup(can_write, screener_context(app));
        },
        .set_screener_setup =
            [&app](core::StoreWrite can_write, ScreenSetup setup) {
                return set_screener_setup(can_write, screener_context(app), std::move(setup));
            },
        .screener_universe_name = [&app] { return preset_display_name(app.screener.setup, app.watchlists); },
        .start_screener_run =
            [&app](core::StoreWrite can_write) { return screener_start_run(can_write, screener_context(app)); },
        .scripts_folder = [&app] { return editor_scripts_folder(app); },
        .show_script_in_editor = [&app](std::string_view path) { show_script_in_editor(app, path); },
        .add_chart_script = [&app](std::string_view path) { return add_chart_script(app, path); },
        .seasonality_stats =
            [&app](std::optional<std::int16_t> from, std::optional<std::int16_t> to) {
                // The active chart and the hub are read when the tool runs, so the figures follow
                // whichever chart is active then. Both year limits are passed on as they come, set
                // or not.
                return seasonality_stats({app.seasonal, app.active_slot.chart, app.hub, app.hub_state}, from, to);
            },
    };
}

// Runs one step of the agent sessions for this frame. When no agents exist yet it does nothing, so
// a window that never used them doesn't pay for building the tools.
void agent_tools_step(core::StoreWrite can_write, App& app, WindowFrame& frame) {
    if (!app.agents) return;
    // This host gets the frame, which makes its repaint_after work. It is destroyed when the step
    // ends, so nothing in the pump may keep it.
    auto host = make_agent_host(app, &frame);
    agent::agent_session_pump(can_write, app.agents->state, *host);
}

namespace {
// How long closing the window waits for the chats' last write.
constexpr auto kChatsExitWrite = std::chrono::seconds(10);
}  // namespace

void stop_agents(App& app) {
    // Dropping a session ends its program; parked calls go with it.
    if (!app.agents) return;
    auto& state = app.agents->state;
    // Sessions and their parked calls go before the chats are looked at, so the save below sees
    // the book after the sessions have ended.
    state.sessions.clear();
    state.pending.clear();
    // A streaming turn is saved only every few seconds: what came since is
    // written now, and the window waits for the write.
    if (state.book.changed) {
        save_agent_chats(app, state.book);
        // Clearing the mark keeps a second call from writing the same book again.
        state.book.changed = false;
    }
    // This stands outside the check above because an earlier save may still be waiting to be
    // written even when the book has no new change. The panel's file object may not exist, hence
    // the two tests. The result is dropped: the window closes after the wait whether or not the
    // write finished.
    if (app.agent_panel_state && app.agent_panel_state->files)
        (void)app.agent_panel_state->files->flush(kChatsExitWrite);
}

// Replaces whatever text the composer held and builds the agents if needed. It only fills in the
// composer; nothing is sent from here.
void stage_agent_prompt(App& app, std::string prompt) { app_agents(app).state.book.composer.text = std::move(prompt); }

// Adds to the attachments already staged, unlike the prompt, which is replaced. The same path
// staged twice is listed twice.
void stage_agent_attachment(App& app, std::string path) {
    app_agents(app).state.book.composer.attachments.push_back(std::move(path));
}

}  // namespace orv::app
