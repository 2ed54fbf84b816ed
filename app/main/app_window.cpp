#include "app/main/app_window.hpp"

#include "app/active_symbol.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/alerts/alerts.hpp"
#include "app/app.hpp"
#include "app/app_states.hpp"
#include "app/drawings_store.hpp"
#include "app/editor/drafts.hpp"
#include "app/editor/editor_context.hpp"
#include "app/format.hpp"
#include "app/settings/general_settings.hpp"
#include "app/settings/secret_batch.hpp"
#include "app/frame.hpp"
#include "app/indices/custom_indices_store.hpp"
#include "app/layout_ops.hpp"
#include "app/layouts/layout_store.hpp"
#include "app/layouts/start_chart.hpp"
#include "app/notes/notes.hpp"
#include "app/overview/overview_settings.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/save_now.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "app/scripting/chart_scripts_app.hpp"
#include "app/startup.hpp"
#include "app/steps/steps.hpp"
#include "app/store_write_origin.hpp"
#include "app/transfer/export_page.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/style.hpp"
#include "app/window/desktop.hpp"
#include "base/diag.hpp"
#include "core/export/pending.hpp"
#include "core/settings.hpp"
#include "data/bar_cache.hpp"
#include "data/http.hpp"
#include "data/hub.hpp"
#include "data/provider_secrets.hpp"
#include "platform/credentials.hpp"
#include "platform/message_box.hpp"
#include "platform/process.hpp"
#include "platform/relaunch.hpp"
#include "platform/stop_signals.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>

namespace orv::app {

namespace {

// How long a closing App waits for its workers; one still running then is logged.
constexpr auto kWorkerWait = std::chrono::seconds(3);
constexpr auto kLabStopWait = std::chrono::seconds(60);
constexpr std::string_view kWorkspaceSetAside = "A new workspace was started";

// What the window calls of the App, over the operations of the app layer.
class AppWindow final : public App {
public:
    AppWindow(CreationContext& context, Arrangement arrangement, core::Workspace workspace, bool demo);
    // Ends the workers before any member goes.
    ~AppWindow() override;

    void update(WindowFrame& frame) override;
    void save(WindowStore& store) override;
    void on_exit() override;
    std::array<float, 4> clear_color() const override;
    void raw_input_hook(RawInput& input) override;

private:
    void recover_from_panic();
};

}  // namespace

// The opening, in its fixed order.
AppWindow::AppWindow(CreationContext& context, Arrangement arrangement_in, core::Workspace workspace_in, bool demo)
    : App(std::move(workspace_in), demo) {
    // The window's start writes what loading found (unreadable texts set aside, notices shown once).
    const core::StoreWrite can_write = StoreWriteOrigin::grant();
    // A window opened again in this process (a second attempt, a test) fetches anew.
    data::allow_transfers();
    frame_body = &app_frame_update;
    const bool no_window_extras = headless();
    const char* still = std::getenv("ORVANTIS_STILL");
    // Look: fonts, then the theme and the toolkit style made from it.
    context.fonts.install(workspace.app_settings.font);
    theme = ThemeState::starting_with(workspace.app_settings.theme);
    apply_style(theme.theme);
    // Half-made files of writes a kill stopped: before anything writes again.
    (void)sweep_write_leftovers(workspace);
    // What a refused save left in the keychain goes back before anything reads the secrets.
    if (!no_window_extras)
        if (const auto still = retry_secret_put_backs(platform::system_credential_store(), workspace.dir))
            post_note(notes, icon::kWarningCircle, kSecretPutBackTitle, *still, std::nullopt, true);
    // The data hub, with the plain provider settings outside demo mode and headless runs.
    std::optional<data::ProviderSettings> provider_settings;
    if (!demo && !no_window_extras) provider_settings = data::load_provider_settings(workspace);
    hub = data::start_data_hub(data::bar_cache_folder(workspace.dir), demo, &wake_window, std::move(provider_settings));
    folders = core::folder_settings(workspace);
    logos = make_logo_store(workspace, demo);
    chart_images.host.run_job = [jobs = chart_images.jobs.get()](std::function<void()> job) {
        jobs->run(std::move(job));
    };
    chart_images.host.repaint = &wake_window;
    const LayoutChoice chosen = choose_layout(workspace);
    layout.id = chosen.id;
    layout.name = chosen.name;
    layout.uid = layout_identity_of(chosen.state);
    active_slot.chart = start_chart();
    apply_default_chart_template(workspace, active_slot.chart);
    add_volume_study(active_slot.chart);
    watchlists = load_watchlists(workspace);
    note_unreadable_watchlists(watchlists, notes);
    load_paper_accounts(can_write, paper_context(*this));
    load_alerts(can_write, alerts_context(*this));
    load_custom_indices(can_write, indices_context(*this));
    load_market_overview({overview_refresh, overview_view, workspace, notes});
    load_stored_number_styles(can_write, workspace);
    arrangement = std::move(arrangement_in);
    bottom.shown_tab = arrangement.tab.value_or(BottomTab::Editor);
    drawing_styles = default_drawing_styles(workspace);
    const bool layout_applied = chosen.state.has_value();
    if (layout_applied) apply_layout(can_write, *this, *chosen.state);
    else {
        drawings_store_read(*this);
        note_active_symbol(*this);
    }
    if (!layout_applied) layout.saved_rev = revision_sum(*this);
    // A stored layout that did not read is kept and the window continues in a
    // new one, so the default chart never overwrites it.
    if (chosen.unreadable) {
        keep_unreadable_layout(can_write, layout_store_context(*this), chosen.id, chosen.unreadable->first,
                               chosen.unreadable->second);
        layout.id = next_layout_id(layout_store_context(*this));
    }
    // One that couldn't even be loaded is left as it is stored, the same way.
    if (chosen.load_error) {
        layout_not_loaded(layout_store_context(*this), chosen.name, *chosen.load_error);
        layout.id = next_layout_id(layout_store_context(*this));
    }
    chart_scripts = make_chart_scripts(ChartScriptsSetup{notes, strategy_props, workspace, folders.scripts});
    reopen_editor_drafts(editor_context(*this), workspace, *workspace_writer);
    onboarding = first_run_decision(can_write, workspace, layout_applied, still, no_window_extras);
    start_python_notice_watch(python_watch, folders.scripts, workspace.dir);
    const bool may_show_news = !still && !demo && !no_window_extras;
    if (auto releases = whats_new_releases(can_write, workspace, may_show_news);
        !releases.empty() && onboarding.phase == OnboardingPhase::Done) {
        modal = ModalDialog{DialogKind::WhatsNew, WhatsNewState{std::move(releases)}};
    }
    refresh_watchlist_quotes(*this);
    alerts_while_closed_notice(can_write, *this);
    core::remove_transfer_files(workspace.dir);
    core::remove_unstaged_import(workspace.dir);
    import_result_notice(can_write, *this);
    // A damaged or empty workspace file that was set aside is never a silent loss.
    if (!workspace.notice.empty())
        post_note(notes, icon::kWarningCircle, workspace.read_only ? kWorkspaceGoneTitle : kWorkspaceSetAside,
                  workspace.notice, std::nullopt, true);
    apply_still_scene(can_write, *this, still);
    if (auto palette = still_theme(still)) {
        theme = ThemeState{*palette, *palette, *palette, 0.0, false};
        apply_style(theme.theme);
    }
}

// The workers report through channels and shared handles, but they also use
// what the process tears down after the App (bar caches, libraries' state):
// each is told to end (its requests close) and waited for while every member
// is still in place.
AppWindow::~AppWindow() {
    const core::StoreWrite can_write = StoreWriteOrigin::grant();  // how the last deliveries went
    // A lab run ends at its next check instead of running on after the window;
    // told first, it stops while the rest shuts down.
    if (lab_state.job) lab_state.job->progress->stop.store(true);
    // Deliveries still queued get their time to go out, or are logged as not
    // made, never dropped without a word; the delivery thread ends here, not
    // after the App. Before every transfer is stopped, which would end them unlogged.
    finish_alert_delivery(can_write, alerts, workspace);
    // Name lookups, connects and replies under way end now rather than at
    // their time limits, whatever the network does; nothing fetches after.
    data::stop_all_transfers();
    hub.reset();
    // The logo workers end once their queue closes, which letting them go does.
    logos.workers.reset();
    stop_chart_scripts(active_slot.chart, active_slot.scripts);
    for (auto& slot : chart_slots)
        if (slot) stop_chart_scripts(slot->chart, slot->scripts);
    // Every write handed over is written before the workspace's connection
    // closes; what the disk refused is logged by its feature.
    workspace_writer->close();
    if (!workspace_writer->wait_ended())
        base::write_log_line("SHUTDOWN",
                             fmt::format("The workspace writer was still writing {} s after the window closed.",
                                         kWorkspaceWriterWait.count()));
    take_workspace_writes(*this);
    // The trial in hand is finished first, which can take longer than the
    // other workers get; the run's scripts must not outlive the App.
    if (lab_state.job && !lab_state.job->thread_end.wait(kLabStopWait))
        base::write_log_line("SHUTDOWN", fmt::format("The lab run was still running {} s after the window closed.",
                                                     kLabStopWait.count()));
    if (!base::wait_for_detached_threads_since(workers_mark(), kWorkerWait))
        base::write_log_line(
            "SHUTDOWN",
            fmt::format("Some workers were still running {} s after the window closed: {}.", kWorkerWait.count(),
                        fmt::join(base::running_detached_threads_since(workers_mark()), ", ")));
}

void AppWindow::update(WindowFrame& frame) {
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

void AppWindow::recover_from_panic() {
    // Windows, tables and style pushes the broken frame left open are closed,
    // so the toolkit can finish the frame.
    if (ImGuiContext* g = ImGui::GetCurrentContext(); g && g->WithinFrameScope)
        ImGui::ErrorCheckEndFrameRecover(nullptr);
    modal.reset();
    dialogs.study_menu.reset();
    dialogs.compare_menu.reset();
    // A broken frame may come from a broken arrangement: the first three put it
    // back to its defaults; after that the cause is elsewhere and it is kept.
    if (frame_wrapper_.panic_count() <= 3) arrangement = Arrangement{};
}

void AppWindow::save(WindowStore& store) {
    const core::StoreWrite can_write = StoreWriteOrigin::grant();  // the window's state, kept as it closes
    store.set("layout", arrangement_to_text(arrangement));
    autosave_layout(can_write, layout_store_context(*this), true);
    keep_editor_drafts(can_write, editor, *workspace_writer);
}

void AppWindow::on_exit() {
    const core::StoreWrite can_write = StoreWriteOrigin::grant();  // the last writes before the lock is let go
    // The window has gone: a start from here on opens its own window once the
    // lock is let go, rather than asking this closing one to come forward.
    second_starts.reset();
    stop_agents(*this);
    save_layout_now(can_write, layout_store_context(*this));
    save_all_drawings_now(can_write, *this);
    keep_editor_drafts(can_write, editor, *workspace_writer);
    if (paper.save_retry_at) (void)paper_store_json(can_write, paper_context(*this));
    // The refused drawings get one more try once the writer has said which they are.
    finish_workspace_writes(*this);
    drawings_store_retry(can_write, *this, true, std::chrono::steady_clock::now());
    // Everything is on the disk before the lock lets a background process in.
    finish_workspace_writes(*this);
    if (const std::string lost = drawings_left_unsaved(*this); !lost.empty()) {
        base::write_log_line("WORKSPACE", lost);
        // Not at a logout or shutdown (a signal closed the window): no one is there to answer a box.
        if (!headless() && platform::stop_signal() == 0) platform::show_error_box("Couldn't save the drawings", lost);
    }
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
    sync_alert_specs(can_write, alerts_context(*this));
    const bool held_lock = app_lock.has_value();
    app_lock.reset();  // releases orvantis-app.lock before a background process looks for it
    if (!held_lock) return;
    BackgroundDecision decision;
    decision.any_active_alert = any_active_alert(alerts, workspace);
    if (!decision.any_active_alert) return;
    auto setting = core::get_setting(workspace, core::setting_key::alerts_background);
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

std::array<float, 4> AppWindow::clear_color() const { return clear_color_of(theme.theme); }

void AppWindow::raw_input_hook(RawInput& input) {
    if (std::getenv("ORVANTIS_STILL_NOINPUT")) freeze_raw_input(input.context);
}

std::unique_ptr<App> open_app(CreationContext& context, Arrangement arrangement, core::Workspace workspace, bool demo) {
    return std::make_unique<AppWindow>(context, std::move(arrangement), std::move(workspace), demo);
}

}  // namespace orv::app
