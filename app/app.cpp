#include "app/app.hpp"

#include "app/chart/ui/pane.hpp"

#include "app/ui/imgui_painter.hpp"
#include "app/ui/style.hpp"
#include "app/chart_slots.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "app/scripting/chart_scripts_app.hpp"
#include "app/main/desktop.hpp"
#include "app/format.hpp"
#include "base/diag.hpp"
#include "base/clock.hpp"
#include "core/catalogues.hpp"
#include "core/settings.hpp"
#include "series/builtins/ma.hpp"
#include "data/provider_secrets.hpp"
#include "platform/process.hpp"
#include "platform/relaunch.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>

namespace orv::app {

std::array<float, 4> clear_color_of(const ThemePalette& palette) {
    const Rgba& c = palette[kBackground];
    return {float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f};
}

App::App(CreationContext& context, Arrangement arrangement_in, core::Workspace workspace_in, bool demo)
    : workspace(std::move(workspace_in)),
      arrangement(std::move(arrangement_in)),
      theme(ThemeState::starting_with(workspace.app_settings.theme)),
      demo_mode(demo),
      frame_body(&app_frame_update) {
    context.fonts.install(workspace.app_settings.font);
    apply_style(theme.theme);
    auto number_style = core::get_setting(workspace, "number_style");
    load_number_styles(number_style && *number_style ? **number_style : std::string_view());
    // The data hub reads the provider secrets on its own thread; the plain
    // provider settings are read here, except in demo mode or headless.
    std::optional<data::ProviderSettings> provider_settings;
    if (!demo && !headless()) provider_settings = data::load_provider_settings(workspace);
    hub = data::start_data_hub(workspace.dir / "cache", demo, &wake_window, std::move(provider_settings));
    active_slot.chart = start_chart();
    chart_scripts = make_chart_scripts(*this);
    // Not yet built here, wired in as their parts land: the settings, the layout
    // with its charts, watchlists, paper accounts, custom indices, alerts, agent
    // chats, the scripts-folder watch, the what's-new check and the start-up notices.
}

// The chart the window opens with: the first starter symbol at one hour, with
// the volume study.
Chart start_chart() {
    const auto symbols = core::popular_symbols();
    Chart chart = new_chart(data::next_session_id(), symbols.empty() ? core::Symbol{} : symbols.front(), 1, core::TimeUnit::Hour);
    if (const series::BuiltinEntry* volume = series::find_builtin("volume"))
        add_study(chart, series::create_study(*volume, series::default_inputs(volume->inputs)), StudyLook{},
                  std::nullopt, true);
    return chart;
}

// Charts not yet asked for open their data sessions; then the hub's events
// and the charts' closes into the live quotes.
void App::dispatch_hub_events() {
    open_chart_sessions(*this);
    (void)sync_chart_closes_to_quotes(*this);
}

void App::update(WindowFrame& frame) {
    if (!frame_wrapper_.run([&] {
            dispatch_hub_events();
            frame_body(*this, frame);
        }))
        recover_from_panic();
}

void App::recover_from_panic() {
    // Windows, tables and style pushes the broken frame left open are closed,
    // so the toolkit can finish the frame.
    if (ImGuiContext* g = ImGui::GetCurrentContext(); g && g->WithinFrameScope) ImGui::ErrorCheckEndFrameRecover(nullptr);
    modal.reset();
    study_menu.reset();
    compare_menu.reset();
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
    orv::app::apply_theme(theme, ui.now(), name, hooks);
}

void app_frame_update(App& app, WindowFrame& frame) {
    run_chart_scripts(app, frame);
    run_strategy_testers(app, base::system_clock().now_ms());
    ThemeState& theme = app.theme;
    const bool demo_mode = app.demo_mode;
    if (theme.theme_fading) {
        step_theme_fade(theme, frame.ui.now(), [&] { frame.ui.request_repaint(); });
        apply_style(theme.theme);
    }
    // The panels plug in here, in their order: top bar, icon rail, sidebar,
    // bottom panel, chart toolbar, drawing toolbar, chart grid, dialogs.
    ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    ImGui::Begin("##main", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGuiPainter painter(Layer::Background, frame.fonts);
    const ThemePalette& p = theme.theme;
    Rect top{{vp->WorkPos.x, vp->WorkPos.y}, {vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + 44.0f}};
    painter.rect_filled(top, p[kPanel], 0.0f);
    painter.line({top.min.x, top.max.y - 0.5f}, {top.max.x, top.max.y - 0.5f}, p[kBorder], 1.0f);
    FontSpec title{FontFamily::Semibold, 15.0f};
    painter.text({top.min.x + 16.0f, top.min.y + 13.0f}, title, p[kStrongText], "Orvantis");
    if (demo_mode) {
        FontSpec small{FontFamily::Medium, 12.5f};
        float x = top.min.x + 28.0f + painter.text_size(title, "Orvantis").x;
        Vec2 size = painter.text_size(small, "DEMO");
        Rect badge{{x, top.min.y + 12.0f}, {x + size.x + 16.0f, top.min.y + 32.0f}};
        painter.rect_filled(badge, fade(p[kAccent], 0.18f), 6.0f);
        painter.text({badge.min.x + 8.0f, badge.min.y + (badge.height() - size.y) * 0.5f}, small, p[kAccent], "DEMO");
    }
    apply_pane_actions(app, chart_pane(app, frame.ui, painter, Rect{{top.min.x, top.max.y}, {top.max.x, vp->WorkPos.y + vp->WorkSize.y}}));
    ImGui::End();
}

void App::save(WindowStore& store) {
    store.set("layout", arrangement_to_text(arrangement));
    // The current layout is autosaved here (forced) once layouts are part of the App.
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
    // Not yet built here, in their places of the order: stopping running agents,
    // then the forced saves of the layout and of every chart's drawings.
    if (restart) {
        std::string exe = platform::current_executable();
        // A failed relaunch is silent: the window just does not come back.
        if (!exe.empty()) (void)platform::spawn_inheriting(exe, launch_args, {"ORVANTIS_STILL"});
    }
    // Bringing the alert records up to date joins here with the alerts.
    const bool held_lock = app_lock.has_value();
    app_lock.reset();  // releases orvantis-app.lock before a background process looks for it
    if (!held_lock) return;
    BackgroundDecision decision;
    decision.any_active_alert = false;  // no alerts exist in this build yet
    if (!decision.any_active_alert) return;
    auto setting = core::get_setting(workspace, "alerts_background");
    if (setting) decision.alerts_background_setting = *setting;
    decision.headless = headless();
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

}  // namespace orv::app
