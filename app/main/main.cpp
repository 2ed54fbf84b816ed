#include "app/main/main.hpp"

#include "app/app.hpp"
#include "app/arrangement_text.hpp"
#include "app/main/app_window.hpp"
#include "app/logos/app_logo.hpp"
#include "app/main/daemon.hpp"
#include "app/transfer/import_readers.hpp"
#include "app/ui/font_atlas_cache.hpp"
#include "app/main/command_line.hpp"
#include "app/window/desktop.hpp"
#include "app/window/diagnostics.hpp"
#include "app/window/second_start.hpp"
#include "core/workspace_locks.hpp"
#include "app/window/opening_size.hpp"
#include "app/window/program_cache.hpp"
#include "app/window/window_hooks.hpp"
#include "app/transfer/firewall_hint.hpp"
#include "base/regular_file.hpp"
#include "base/thread.hpp"
#include "base/diag.hpp"
#include "core/export/backups.hpp"
#include "core/export/pending.hpp"
#include "core/workspace.hpp"
#include "data/bar_cache.hpp"
#include "data/cache_lock.hpp"
#include "data/http.hpp"
#include "platform/process.hpp"
#include "platform/stop_signals.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace orv::app {

RgbaImage window_icon() {
    // The application logo; the window system takes straight (not premultiplied) alpha.
    constexpr int side = 256;
    LogoPicture pic = app_logo_picture(side);
    for (std::size_t i = 0; i + 3 < pic.pixels.size(); i += 4) {
        const unsigned a = pic.pixels[i + 3];
        if (a == 0 || a == 255) continue;
        for (std::size_t c = 0; c < 3; ++c)
            pic.pixels[i + c] = std::uint8_t(std::min(255u, (pic.pixels[i + c] * 255u + a / 2) / a));
    }
    return RgbaImage{side, side, std::move(pic.pixels)};
}

namespace {

std::mutex g_stdout_mutex;

void print_stdout(const std::string& text) {
    std::lock_guard lock(g_stdout_mutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// The daily backup runs beside the window and is never waited for.
void start_daily_backup(const std::filesystem::path& folder) {
    base::NamedThread("daily-backup", [folder] {
        core::daily_backup_thread(folder, core::local_date_stamp());
    }).detach();
}

void note_cache_corruption() { base::note_action("downloaded bar cache: structural corruption detected"); }

std::string workspace_failure_text(const std::filesystem::path& folder, const std::string& error) {
    std::string text = fmt::format(
        "Couldn't open your Orvantis workspace in {}:\n{}\n\nNothing in it has been changed.", folder.string(), error);
    std::error_code ec;
    auto backups = core::backups_folder(folder);
    if (std::filesystem::is_directory(backups, ec))
        text += fmt::format(
            "\n\nThe last week's backups are in {}. To start from one, move orvantis.db out of the workspace "
            "folder, open Orvantis, then Settings \u2192 Export and import \u2192 From a file.",
            backups.string());
    return text;
}

}  // namespace

void apply_staged_import(const std::filesystem::path& folder, const StagedImport& hooks, const base::Clock& clock) {
    if (!hooks.is_pending || !hooks.is_pending(folder)) return;
    auto start = clock.mono();
    for (;;) {
        if (auto lock = core::acquire_app_lock(folder, clock)) {
            if (hooks.apply) hooks.apply(folder);
            return;  // the lock closes here; the window takes its own later
        }
        if (clock.mono() - start > std::chrono::seconds(10)) {
            base::write_log_line("IMPORT", "another window has the workspace open; the import waits");
            return;
        }
        clock.sleep_for(std::chrono::milliseconds(100));
    }
}

std::vector<Renderer> renderer_order(const char* env_value) {
    std::string_view v = env_value ? env_value : "";
    if (env_value && v == "gl33") return {Renderer::OpenGl};
    if (env_value && v == "dx12") return {Renderer::Direct3D};
    return {Renderer::OpenGl, Renderer::Direct3D};
}

std::string renderer_fallback_text(std::string_view error, bool direct3d_exists) {
    if (direct3d_exists) return fmt::format("OpenGL failed to start ({}); retrying with Direct3D", error);
    return fmt::format(
        "OpenGL failed to start ({}); there is no other renderer to retry with on this system (Direct3D exists only "
        "on Windows)",
        error);
}

std::string window_failure_text(std::string_view error, bool renderer_existed) {
    // A renderer pinned that this system lacks is the setting's fault, not the driver's.
    if (!renderer_existed)
        return fmt::format(
            "Orvantis couldn't open its window:\n{}\n\nORVANTIS_RENDERER=dx12 asks for Direct3D, which exists only on "
            "Windows. Remove the setting to draw with OpenGL.",
            error);
    return fmt::format(
        "Orvantis couldn't open its window:\n{}\n\nThis usually means the graphics driver is missing or out of date.",
        error);
}

void open_window(const WindowOptions& options, const std::vector<Renderer>& order, const AppCreator& creator) {
    std::expected<void, std::string> result;
    Renderer last = order.empty() ? Renderer::OpenGl : order.front();
    for (std::size_t i = 0; i < order.size(); ++i) {
        last = order[i];
        result = run_window(options, order[i], creator);
        if (result) return;
        if (i + 1 == order.size()) break;
        const bool next_exists = renderer_exists(order[i + 1]);
        base::write_log_line("RENDERER", renderer_fallback_text(result.error(), next_exists));
        // A renderer this system lacks is not tried: OpenGL's own error is the one the user reads.
        if (!next_exists) break;
    }
    fatal_startup_error(window_failure_text(result.error(), renderer_exists(last)));
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--allow-firewall") {
        std::string exe = platform::current_executable();
        if (exe.empty()) return 1;
        return run_allow_firewall(exe) == 0 ? 0 : 1;  // prints the rule; changes nothing here
    }

    auto parsed = parse_command_line(args, std::getenv("ORVANTIS_DEMO") != nullptr);
    if (auto* print = std::get_if<PrintText>(&parsed)) {
        print_stdout(print->text);
        return 0;
    }
    if (auto* unknown = std::get_if<UnknownOption>(&parsed)) {
        std::fprintf(stderr, "orvantis: unknown option %s (try --help)\n", unknown->arg.c_str());
        return 2;
    }
    const StartOptions options = std::get<StartOptions>(parsed);
    // From here a logout's or shutdown's signal is kept until the background
    // process can end in order; it never ends it on the spot.
    if (options.daemon) (void)platform::install_stop_signals({});

    const std::filesystem::path folder = choose_workspace_folder(options, core::data_dir());
    if (is_earlier_product_workspace(folder))
        fatal_startup_error(
            "Choose a separate workspace for Orvantis. Use Settings \u2192 Export and import to bring "
            "in an Emberlane workspace export.");

    // A second start on the workspace brings the open window forward instead,
    // before it turns over the log that window writes; test and still-picture
    // runs keep to themselves.
    if (!options.daemon && !headless() && !WindowTestHooks::from_environment().active() &&
        !std::getenv("ORVANTIS_STILL")) {
        switch (bring_open_window_forward(folder)) {
            case SecondStart::Free: break;
            case SecondStart::Forwarded: return 0;
            case SecondStart::NoAnswer: fatal_startup_error(std::string(kWorkspaceInOtherWindow));
            case SecondStart::NameTaken: fatal_startup_error(std::string(kWorkspaceCallTaken));
        }
    }

    base::mark_process_start();
    // The workspace folder the user named (or the default one), made on first use; opening it says why it can't be.
    (void)base::make_named_folder(folder);
    rotate_log(folder);
    base::set_log_path(folder / kLogName);
    install_panic_log_hook();
    start_stall_watchdog();
    data::set_corruption_hook(&note_cache_corruption);
    // Certificate authorities trusted besides the system's: the tests' own,
    // which their loopback servers' certificates come from.
    if (const char* roots = std::getenv("ORVANTIS_EXTRA_ROOTS");
        roots && *roots && !data::set_extra_trusted_roots(roots))
        base::write_log_line("WARN", fmt::format("couldn't read the certificate authorities in {}", roots));

    if (options.daemon) {
        int status = run_alert_daemon(folder, options.demo);
        stop_stall_watchdog();
        // A worker still busy (a delivery given up on) must not meet the
        // libraries being torn down: the process then ends at once.
        if (!base::wait_for_detached_threads(std::chrono::seconds(3))) std::_Exit(status);
        if (status == 0) data::shutdown_bar_caches();
        return status;
    }

    apply_staged_import(folder, StagedImport{&core::import_is_pending, [](const auto& f) {
                                                 core::apply_pending_import(f, &import_loader_problem);
                                             }});

    auto workspace = core::load_workspace(folder);
    if (!workspace) fatal_startup_error(workspace_failure_text(folder, workspace.error().text()));
    if (!options.demo && !headless()) start_daily_backup(folder);
    // The workspace waits here for the application creator, which takes it.
    std::optional<core::Workspace> slot = std::move(*workspace);

    WindowOptions window;
    // A restart (an import staged) comes back at the size the window had.
    if (const char* kept = std::getenv(kRestartSizeVariable)) {
        if (const auto size = read_restart_size(kept)) {
            window.width = size->width;
            window.height = size->height;
        }
        ::unsetenv(kRestartSizeVariable);  // not for the processes this one starts
    }
    window.icon = &window_icon;
    window.persistence_file = folder / kWindowStoreName;
    window.font_cache_file = folder / kFontCacheName;
    window.renderer_cache_file = folder / kRendererCacheName;
    window.typeface = slot->app_settings.font;
    // A logout's or shutdown's signal closes the window as its close does.
    if (auto installed = platform::install_stop_signals(&wake_window); !installed)
        base::write_log_line("SHUTDOWN", "couldn't take the signals that end the process: " + installed.error());

    const bool demo = options.demo;
    AppCreator creator = [&](CreationContext& context) {
        auto app = create_app(context, slot, folder, demo);
        if (app) static_cast<App&>(**app).launch_args = args;
        return app;
    };
    open_window(window, renderer_order(std::getenv("ORVANTIS_RENDERER")), creator);
    // The hub and its sessions end once the window has let go of them; they
    // must be gone before the bar caches close and the libraries unload.
    stop_stall_watchdog();
    if (!base::wait_for_detached_threads(std::chrono::seconds(3)))
        base::write_log_line("SHUTDOWN",
                             fmt::format("Some workers were still running 3 seconds after the window closed: {}.",
                                         fmt::join(base::running_detached_threads(), ", ")));
    data::shutdown_bar_caches();
    return 0;
}

std::expected<std::unique_ptr<WindowApp>, std::string> create_app(CreationContext& context,
                                                                  std::optional<core::Workspace>& slot,
                                                                  const std::filesystem::path& folder, bool demo) {
    std::optional<core::Workspace> ws = std::exchange(slot, std::nullopt);
    if (!ws) {
        // A second window attempt: the first one consumed the workspace.
        auto again = core::load_workspace(folder);
        if (!again) return std::unexpected(again.error().text());
        ws = std::move(*again);
    }
    Arrangement arrangement = context.store ? load_arrangement(*context.store) : Arrangement{};
    auto lock = core::acquire_app_lock(ws->dir);
    // Second starts are answered from the moment the lock is held, so one
    // made while this window loads finds it.
    auto forward_asked = std::make_shared<std::atomic<bool>>(false);
    std::optional<platform::WindowCallListener> second_starts;
    if (lock) second_starts = answer_second_starts(ws->dir, forward_asked, *lock);
    std::unique_ptr<App> app = open_app(context, std::move(arrangement), std::move(*ws), demo);
    app->app_lock = std::move(lock);
    app->forward_asked = std::move(forward_asked);
    app->second_starts = std::move(second_starts);
    return app;
}

}  // namespace orv::app
