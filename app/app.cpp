#include "app/app.hpp"
#include "app/app_states.hpp"
#include "app/alerts/alert_dialog.hpp"
#include "app/alerts/alerts.hpp"
#include "app/editor/editor_context.hpp"
#include "app/editor/editor_files.hpp"
#include "app/editor/script_actions.hpp"
#include "app/lab/lab_app.hpp"
#include "app/layout_replay/layout_replay.hpp"
#include "app/notes/notes.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/screener/screen_setup_doc.hpp"
#include "app/screener/screen_state.hpp"
#include "app/screener/screener_app.hpp"
#include "app/script_uses.hpp"
#include "app/lab/lab_state.hpp"
#include "app/layouts/current_layout_state.hpp"
#include "app/alerts/alerts_state.hpp"
#include "engine/lab/lab_setup.hpp"
#include "app/scripting/chart_scripts_app.hpp"
#include "app/ui/icons.hpp"
#include "app/window/desktop.hpp"
#include "core/settings.hpp"

#include <cmath>

namespace orv::app {

namespace {
constexpr std::string_view kThemeNotSaved = "Couldn't save the theme";
}  // namespace

std::array<float, 4> clear_color_of(const ThemePalette& palette) {
    const Rgba& c = palette[kBackground];
    return {float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f};
}

// The states' references; their first values are AppWindow's opening.
App::App(core::Workspace workspace_in, bool demo)
    : states_(std::make_unique<AppStates>(std::move(workspace_in))),
      app_lock(states_->app_lock),
      forward_asked(states_->forward_asked),
      second_starts(states_->second_starts),
      workspace(states_->workspace),
      workspace_writer(states_->workspace_writer),
      demo_mode(demo),
      theme(states_->theme),
      drawing_styles(states_->drawing_styles),
      drawing_bar(states_->drawing_bar),
      drawings_store(states_->drawings_store),
      active_slot(states_->active_slot),
      chart_slots(states_->chart_slots),
      chart_scripts(states_->chart_scripts),
      agents(states_->agents),
      agent_panel_state(states_->agent_panel_state),
      layout(states_->layout),
      layout_replay(states_->layout_replay),
      chart_images(states_->chart_images),
      strategy_props(states_->strategy_props),
      hub(states_->hub),
      symbols(states_->symbols),
      hub_state(states_->hub_state),
      overview_refresh(states_->overview_refresh),
      overview_view(states_->overview_view),
      side(states_->side),
      watchlists(states_->watchlists),
      alerts(states_->alerts),
      screener(states_->screener),
      custom_indices(states_->custom_indices),
      lab(states_->lab),
      lab_state(states_->lab_state),
      logos(states_->logos),
      folders(states_->folders),
      python_watch(states_->python_watch),
      paper(states_->paper),
      arrangement(states_->arrangement),
      bottom(states_->bottom),
      seasonal(states_->seasonal),
      editor(states_->editor),
      editor_watch(states_->editor_watch),
      shell(states_->shell),
      settings(states_->settings),
      snapshot(states_->snapshot),
      still(states_->still),
      onboarding(states_->onboarding),
      notes(states_->notes),
      modal(states_->modal),
      dialogs(states_->dialogs),
      export_page(states_->export_page) {}

App::~App() = default;

void App::apply_theme(core::StoreWrite can_write, UiContext& ui, std::string_view name) {
    ThemeSwitchHooks hooks;
    hooks.request_repaint = [&] { ui.request_repaint(); };
    hooks.save = [this, can_write](std::string_view theme_name) -> std::string {
        core::AppSettings settings = workspace.app_settings;
        settings.theme = std::string(theme_name);
        auto saved = core::save_app_settings(can_write, workspace, settings);
        return saved ? std::string() : saved.error().text();
    };
    // A save that fails keeps the old theme on screen and on disk; the user is told why.
    const std::string failed = orv::app::apply_theme(theme, ui.now(), name, hooks);
    if (!failed.empty()) post_note(notes, icon::kWarningCircle, kThemeNotSaved, failed, std::nullopt, true);
}

bool start_background_process(const BackgroundDecision& d) {
    if (!d.any_active_alert || d.import_pending) return false;
    if (d.alerts_background_setting && *d.alerts_background_setting == "off") return false;
    return !d.headless;
}

std::vector<std::string> background_process_args(const std::filesystem::path& folder, bool demo) {
    std::vector<std::string> args{"--daemon", "--data-dir", folder.string()};
    if (demo) args.emplace_back("--demo");
    return args;
}

std::optional<WindowSize> restart_window_size(const App& app) {
    const auto [w, h] = app.window_size;
    if (!(w >= 1.0f && h >= 1.0f && w <= 100'000.0f && h <= 100'000.0f)) return std::nullopt;
    return WindowSize{int(std::lround(w)), int(std::lround(h))};
}

bool other_window_open(const App& app) { return !app.app_lock && !headless(); }

AlertsContext alerts_context(App& app) {
    return {app.alerts,           app.workspace, app.notes, app.active_slot.chart, app.chart_slots,
            app.watchlists.lists, app.hub_state, app.hub,   app.folders.scripts,   app.chart_scripts};
}

namespace {

// Everything of the window that may name a script, for the explorer's refusals.
std::vector<std::string> script_uses_in(App& app, std::string_view path) {
    std::vector<const Chart*> others;
    for (std::size_t i = 0; i < app.chart_slots.size(); ++i)
        if (i != app.active_chart_index && app.chart_slots[i]) others.push_back(&app.chart_slots[i]->chart);
    // The other layouts as stored: read in answer to the user's rename, a few kilobytes each.
    std::vector<std::pair<std::string, std::string>> layouts;
    std::string open_stored;
    for (const core::LayoutSummary& l : app.workspace.layouts) {
        auto text = core::load_layout(app.workspace, l.id);
        if (!text || !*text) continue;
        if (l.id == app.layout.id) open_stored = std::move(**text);
        else layouts.emplace_back(l.name, std::move(**text));
    }
    // The screener's and the lab's setups as stored, until their tabs read them.
    std::optional<ScreenSetup> screener;
    if (app.screener.setup_loaded) screener = app.screener.setup;
    else if (auto text = core::get_setting(app.workspace, kScreenerSettingKey); text && *text)
        if (auto read = read_screen_setup(**text)) screener = std::move(*read);
    std::optional<engine::LabSetup> lab;
    if (app.lab_state.setup_loaded) lab = app.lab;
    else if (auto text = core::get_setting(app.workspace, engine::kLabSetting); text && *text)
        if (auto read = engine::read_lab_setup_text(**text)) lab = std::move(*read);
    const ScriptUseSources from{.active = &app.active_slot.chart,
                                .others = others,
                                .unshown = app.layout.unshown,
                                .open_layout_stored = open_stored,
                                .layouts = layouts,
                                .alerts = app.alerts.runtime.alerts,
                                .screener = screener ? &*screener : nullptr,
                                .lab = lab ? &*lab : nullptr};
    return script_uses(path, from);
}

}  // namespace

EditorContext editor_context(App& app) {
    return EditorContext{app.editor,
                         app.notes,
                         app.active_slot.chart,
                         app.active_slot.scripts,
                         app.chart_scripts,
                         app.folders.scripts,
                         app.workspace.dir,
                         [&app](core::StoreWrite can_write) { run_script_from_editor(can_write, app); },
                         [&app](std::string_view path) { return script_uses_in(app, path); }};
}

std::filesystem::path editor_scripts_folder(App& app) { return editor_scripts_folder(editor_context(app)); }

void run_script_from_editor(core::StoreWrite can_write, App& app) {
    run_script_from_editor(can_write, editor_context(app), app.workspace);
}

namespace {

// A script opened from elsewhere is shown: the bottom panel opens on the editor's tab.
void bring_editor_tab_forward(App& app) { app.arrangement.tab = app.bottom.shown_tab = BottomTab::Editor; }

}  // namespace

void open_study_script_in_editor(App& app, std::uint64_t study_id) {
    open_study_script_in_editor(editor_context(app), study_id);
    bring_editor_tab_forward(app);
}

void show_script_in_editor(App& app, std::string_view path) {
    show_script_in_editor(editor_context(app), path);
    bring_editor_tab_forward(app);
}

AlertDialogContext alert_dialog_context(App& app) {
    return {app.active_slot.chart,
            app.active_slot.scripts,
            app.hub_state,
            app.workspace,
            app.alerts.runtime,
            [&app](engine::Alert& alert) { refresh_alert_spec(alerts_context(app), alert); },
            [&app](core::StoreWrite can_write, std::int64_t id) {
                return remove_alert(can_write, alerts_context(app), id);
            }};
}

LayoutReplayContext layout_replay_context(const App& app) {
    return {app.layout_replay, app.active_slot, app.chart_slots, app.active_chart_index, app.notes, app.hub};
}

ScreenerContext screener_context(App& app) {
    return {app.screener,      app.workspace,       app.notes,     app.watchlists,
            app.chart_scripts, app.folders.scripts, app.hub_state, app.hub};
}

LabContext lab_context(App& app) {
    return {app.lab,           app.lab_state,      app.workspace, app.notes,     app.active_slot,
            app.chart_scripts, app.strategy_props, app.hub,       app.hub_state, app.watchlists};
}

bool add_lab_sample_strategy(App& app) {
    return write_lab_sample(lab_context(app)) &&
           add_chart_script(app.chart_scripts, app.active_slot.chart, app.active_slot.scripts, kLabSamplePath);
}

PaperContext paper_context(App& app) {
    return {app.paper,       app.workspace, app.workspace_writer, app.notes, app.active_slot.chart,
            app.chart_slots, app.hub_state, app.watchlists};
}

bool paper_store_json(core::StoreWrite can_write, App& app) { return paper_store_json(can_write, paper_context(app)); }

}  // namespace orv::app
