#include "app/app.hpp"
#include "app/app_states.hpp"
#include "app/drawings_store.hpp"
#include "app/editor/drafts.hpp"
#include "app/editor/script_actions.hpp"
#include "app/layouts/layout_store.hpp"
#include "app/layout_ops.hpp"
#include "app/ui/icons.hpp"
#include "app/notes/notes.hpp"

#include "app/active_symbol.hpp"
#include "app/frame.hpp"
#include "app/startup.hpp"
#include "app/alerts/alert_dialog.hpp"
#include "app/alerts/alerts.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/indices/custom_indices_store.hpp"
#include "app/overview/overview_settings.hpp"
#include "app/still/still_scene.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "app/watchlists/watchlist_quotes.hpp"
#include "app/lab/lab_app.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/screener/screener_app.hpp"
#include "app/save_now.hpp"
#include "app/ui/style.hpp"
#include "app/chart_slots.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "app/scripting/chart_scripts_app.hpp"
#include "app/window/desktop.hpp"
#include "app/format.hpp"
#include "base/diag.hpp"
#include "platform/message_box.hpp"
#include "base/clock.hpp"
#include "core/catalogues.hpp"
#include "app/transfer/export_page.hpp"
#include "core/export/pending.hpp"
#include "core/settings.hpp"
#include "series/builtins/ma.hpp"
#include "data/bar_cache.hpp"
#include "data/provider_secrets.hpp"
#include "platform/process.hpp"
#include "platform/relaunch.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdlib>

namespace orv::app {

namespace {
constexpr std::string_view kThemeNotSaved = "Couldn't save the theme";
// How long a closing App waits for its workers; one still running then is logged.
constexpr auto kWorkerWait = std::chrono::seconds(3);
constexpr auto kLabStopWait = std::chrono::seconds(60);
constexpr std::string_view kWorkspaceSetAside = "A new workspace was started";
}  // namespace

std::array<float, 4> clear_color_of(const ThemePalette& palette) {
    const Rgba& c = palette[kBackground];
    return {float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f};
}

// Construction, in its fixed order. Nothing stored can stop it: every setting
// that is absent or does not read leaves its member at the default.
App::App(CreationContext& context, Arrangement arrangement_in, core::Workspace workspace_in, bool demo)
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
      export_page(states_->export_page),
      frame_body(&app_frame_update) {
    const bool no_window_extras = headless();
    const char* still = std::getenv("ORVANTIS_STILL");
    // Look: fonts, then the theme and the toolkit style made from it.
    context.fonts.install(workspace.app_settings.font);
    theme = ThemeState::starting_with(workspace.app_settings.theme);
    apply_style(theme.theme);
    // The data hub, with the plain provider settings outside demo mode and headless runs.
    std::optional<data::ProviderSettings> provider_settings;
    if (!demo && !no_window_extras) provider_settings = data::load_provider_settings(workspace);
    hub = data::start_data_hub(data::bar_cache_folder(workspace.dir), demo, &wake_window, std::move(provider_settings));
    folders = folder_settings(workspace);
    logos = make_logo_store(workspace, demo);
    chart_images.host.run_job = [jobs = chart_images.jobs.get()](std::function<void()> job) {
        jobs->run(std::move(job));
    };
    chart_images.host.repaint = &wake_window;
    const LayoutChoice chosen = choose_layout(workspace);
    layout.id = chosen.id;
    layout.name = chosen.name;
    active_slot.chart = start_chart();
    apply_default_chart_template(workspace, active_slot.chart);
    add_volume_study(active_slot.chart);
    watchlists = load_watchlists(workspace);
    note_unreadable_watchlists(watchlists, notes);
    load_paper_accounts(paper_context(*this));
    load_alerts(alerts_context(*this));
    load_custom_indices(indices_context(*this));
    load_market_overview({overview_refresh, overview_view, workspace, notes});
    auto number_style = read_setting(workspace, "number_style");
    load_number_styles(number_style ? std::string_view(*number_style) : std::string_view());
    arrangement = std::move(arrangement_in);
    bottom.shown_tab = arrangement.tab.value_or(BottomTab::Editor);
    drawing_styles = default_drawing_styles(workspace);
    const bool layout_applied = chosen.state.has_value();
    if (layout_applied) apply_layout(*this, *chosen.state);
    else {
        drawings_store_read(*this);
        note_active_symbol(*this);
    }
    if (!layout_applied) layout.saved_rev = revision_sum(*this);
    // A stored layout that did not read is kept and the window continues in a
    // new one, so the default chart never overwrites it.
    if (chosen.unreadable) {
        keep_unreadable_layout(layout_store_context(*this), chosen.id, chosen.unreadable->first,
                               chosen.unreadable->second);
        layout.id = next_layout_id(layout_store_context(*this));
    }
    chart_scripts = make_chart_scripts(ChartScriptsSetup{notes, strategy_props, workspace, folders.scripts});
    reopen_editor_drafts(editor_context(*this), workspace, *workspace_writer);
    onboarding = first_run_decision(workspace, layout_applied, still, no_window_extras);
    start_python_notice_watch(python_watch, folders.scripts, workspace.dir);
    const bool may_show_news = !still && !demo && !no_window_extras;
    if (auto releases = whats_new_releases(workspace, may_show_news);
        !releases.empty() && onboarding.phase == OnboardingPhase::Done) {
        modal = ModalDialog{DialogKind::WhatsNew, WhatsNewState{std::move(releases)}};
    }
    refresh_watchlist_quotes(*this);
    alerts_while_closed_notice(*this);
    core::remove_transfer_files(workspace.dir);
    import_result_notice(*this);
    // A damaged or empty workspace file that was set aside is never a silent loss.
    if (!workspace.notice.empty())
        post_note(notes, icon::kWarningCircle, kWorkspaceSetAside, workspace.notice, std::nullopt, true);
    apply_still_scene(*this, still);
    if (auto palette = still_theme(still)) {
        theme = ThemeState{*palette, *palette, *palette, 0.0, false};
        apply_style(theme.theme);
    }
}

// The workers report through channels and shared handles, but they also use
// what the process tears down after the App (bar caches, libraries' state):
// each is told to end (its requests close) and waited for while every member
// is still in place.
App::~App() {
    // A lab run ends at its next check instead of running on after the window;
    // told first, it stops while the rest shuts down.
    if (lab_state.job) lab_state.job->progress->stop.store(true);
    hub.reset();
    stop_chart_scripts(active_slot.chart, active_slot.scripts);
    for (auto& slot : chart_slots)
        if (slot) stop_chart_scripts(slot->chart, slot->scripts);
    // Deliveries still queued go out or are logged as not made, never
    // dropped without a word; the delivery thread ends here, not after the App.
    finish_alert_delivery(alerts);
    // Every write handed over is written before the workspace's connection
    // closes; what the disk refused is logged by its feature.
    workspace_writer->close();
    if (!workspace_writer->wait_ended())
        base::write_log_line("SHUTDOWN", fmt::format("The workspace writer was still writing {} s after the window closed.",
                                                     kWorkspaceWriterWait.count()));
    take_workspace_writes(*this);
    // The trial in hand is finished first, which can take longer than the
    // other workers get; the run's scripts must not outlive the App.
    if (lab_state.job && !lab_state.job->thread_end.wait(kLabStopWait))
        base::write_log_line("SHUTDOWN",
                             fmt::format("The lab run was still running {} s after the window closed.",
                                         kLabStopWait.count()));
    if (!base::wait_for_detached_threads_since(workers_mark_, kWorkerWait))
        base::write_log_line("SHUTDOWN",
                             fmt::format("Some workers were still running {} s after the window closed: {}.",
                                         kWorkerWait.count(),
                                         fmt::join(base::running_detached_threads_since(workers_mark_), ", ")));
}

// Charts not yet asked for open their data sessions; then the hub's events
// and the charts' closes into the live quotes.
void App::dispatch_hub_events() {
    open_chart_sessions(*this);
    (void)sync_chart_closes_to_quotes(*this);
}

void App::update(WindowFrame& frame) {
    shell.fullscreen = frame.fullscreen;
    window_size = {frame.width, frame.height};
    if (forward_asked->exchange(false)) frame.raise_window = true;
    dropped_files = std::move(frame.dropped_files);
    if (!frame_wrapper_.run([&] { frame_body(*this, frame); })) recover_from_panic();
    if (export_page && export_page->close_window) frame.close_requested = true;  // restarts to apply the import
    if (shell.toggle_fullscreen) {
        frame.toggle_fullscreen = true;
        shell.toggle_fullscreen = false;
    }
}

void App::recover_from_panic() {
    // Windows, tables and style pushes the broken frame left open are closed,
    // so the toolkit can finish the frame.
    if (ImGuiContext* g = ImGui::GetCurrentContext(); g && g->WithinFrameScope) ImGui::ErrorCheckEndFrameRecover(nullptr);
    modal.reset();
    dialogs.study_menu.reset();
    dialogs.compare_menu.reset();
    // A broken frame may come from a broken arrangement: the first three put it
    // back to its defaults; after that the cause is elsewhere and it is kept.
    if (frame_wrapper_.panic_count() <= 3) arrangement = Arrangement{};
}

void App::apply_theme(UiContext& ui, std::string_view name) {
    ThemeSwitchHooks hooks;
    hooks.request_repaint = [&] { ui.request_repaint(); };
    hooks.save = [this](std::string_view theme_name) -> std::string {
        core::AppSettings settings = workspace.app_settings;
        settings.theme = std::string(theme_name);
        auto saved = core::save_app_settings(workspace, settings);
        return saved ? std::string() : saved.error().text();
    };
    // A save that fails keeps the old theme on screen and on disk; the user is told why.
    const std::string failed = orv::app::apply_theme(theme, ui.now(), name, hooks);
    if (!failed.empty()) post_note(notes, icon::kWarningCircle, kThemeNotSaved, failed, std::nullopt, true);
}

void App::save(WindowStore& store) {
    store.set("layout", arrangement_to_text(arrangement));
    autosave_layout(layout_store_context(*this), true);
    keep_editor_drafts(editor, *workspace_writer);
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

void App::on_exit() {
    stop_agents(*this);
    save_layout_now(layout_store_context(*this));
    save_all_drawings_now(*this);
    keep_editor_drafts(editor, *workspace_writer);
    if (paper.save_retry_at) (void)paper_store_json(paper_context(*this));
    // The refused drawings get one more try once the writer has said which they are.
    finish_workspace_writes(*this);
    drawings_store_retry(*this, true, std::chrono::steady_clock::now());
    // Everything is on the disk before the lock lets a background process in.
    finish_workspace_writes(*this);
    if (const std::string lost = drawings_left_unsaved(*this); !lost.empty()) {
        base::write_log_line("WORKSPACE", lost);
        if (!headless()) platform::show_error_box("Couldn't save the drawings", lost);
    }
    // A start from here on opens its own window once the lock is let go,
    // rather than asking this closing one to come forward.
    second_starts.reset();
    if (restart) {
        std::string exe = platform::current_executable();
        // A failed relaunch is silent: the window just does not come back.
        // The new window opens at this one's size.
        if (!exe.empty()) {
            const std::optional<WindowSize> size = restart_window_size(*this);
            if (size) ::setenv(kRestartSizeVariable, restart_size_text(*size).c_str(), 1);
            (void)platform::spawn_inheriting(exe, launch_args, {"ORVANTIS_STILL"});
            if (size) ::unsetenv(kRestartSizeVariable);
        }
    }
    sync_alert_specs(alerts_context(*this));
    const bool held_lock = app_lock.has_value();
    app_lock.reset();  // releases orvantis-app.lock before a background process looks for it
    if (!held_lock) return;
    BackgroundDecision decision;
    decision.any_active_alert = any_active_alert(alerts, workspace);
    if (!decision.any_active_alert) return;
    auto setting = core::get_setting(workspace, "alerts_background");
    if (setting) decision.alerts_background_setting = *setting;
    decision.headless = headless();
    decision.import_pending = core::import_is_pending(workspace.dir);
    if (!start_background_process(decision)) return;
    std::string exe = platform::current_executable();
    if (exe.empty()) return;
    auto started = platform::spawn_detached(exe, background_process_args(workspace.dir, demo_mode));
    if (started) base::note_action("alerts: background process started");
    else base::note_action("alerts: couldn't start the background process: " + started.error().message());
}

std::array<float, 4> App::clear_color() const { return clear_color_of(theme.theme); }

void App::raw_input_hook(RawInput& input) {
    if (std::getenv("ORVANTIS_STILL_NOINPUT")) freeze_raw_input(input.context);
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

EditorContext editor_context(App& app) {
    return EditorContext{app.editor,          app.notes,           app.active_slot.chart,
                         app.active_slot.scripts, app.chart_scripts, app.folders.scripts,
                         app.workspace.dir,   [&app] { run_script_from_editor(app); }};
}

std::filesystem::path editor_scripts_folder(App& app) { return editor_scripts_folder(editor_context(app)); }

void run_script_from_editor(App& app) { run_script_from_editor(editor_context(app), app.workspace); }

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
            app.modal,
            [&app](engine::Alert& alert) { refresh_alert_spec(alerts_context(app), alert); },
            [&app](std::int64_t id) { return remove_alert(alerts_context(app), id); }};
}

ScreenerContext screener_context(App& app) {
    return {app.screener,      app.workspace, app.notes,     app.watchlists,
            app.chart_scripts, app.folders.scripts, app.hub_state, app.hub};
}

LabContext lab_context(App& app) {
    return {app.lab,    app.lab_state,      app.workspace, app.notes,     app.active_slot,
            app.chart_scripts, app.strategy_props, app.hub,  app.hub_state, app.watchlists};
}

bool add_lab_sample_strategy(App& app) { return write_lab_sample(lab_context(app)) && add_chart_script(app, kLabSamplePath); }

PaperContext paper_context(App& app) {
    return {app.paper,       app.workspace,   app.workspace_writer, app.notes, app.active_slot.chart,
            app.chart_slots, app.hub_state, app.watchlists};
}

bool paper_store_json(App& app) { return paper_store_json(paper_context(app)); }

}  // namespace orv::app
