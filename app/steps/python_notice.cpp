#include "app/steps/python_notice.hpp"

#include "app/app.hpp"
#include "app/shell/openers.hpp"
#include "app/window/desktop.hpp"
#include "app/startup.hpp"
#include "app/steps/steps.hpp"
#include "platform/folders.hpp"

#include <fstream>

namespace orv::app {

std::filesystem::path current_scripts_folder(const App& app) {
    return scripts_folder_of(app.folders, app.workspace.dir);
}

PythonWatch watch_scripts_folder(const std::filesystem::path& folder, const std::filesystem::path& marker) {
    PythonWatch w;
    w.folder = folder;
    w.marker = marker;
    w.python_seen = folder_has_python_scripts(folder);
    return w;
}

void start_python_notice_watch(App& app) {
    if (headless() || std::getenv("ORVANTIS_STILL")) return;
    const std::filesystem::path config = platform::user_config_folder();
    if (config.empty()) return;
    const std::filesystem::path marker = config / "orvantis" / kPythonNoticeMarker;
    std::error_code ec;
    if (std::filesystem::exists(marker, ec) || ec) return;
    app.python_watch = watch_scripts_folder(current_scripts_folder(app), marker);
}

void check_python_notice(App& app) {
    if (!app.python_watch) return;
    PythonWatch& w = *app.python_watch;
    const std::filesystem::path current = current_scripts_folder(app);
    if (w.folder.lexically_normal() != current.lexically_normal()) {
        app.python_watch = watch_scripts_folder(current, w.marker);
        return;
    }
    if (w.folder_changed->exchange(false) && folder_has_python_scripts(w.folder)) w.python_seen = true;
    if (!w.python_seen || app.modal || app.onboarding.phase != OnboardingPhase::Done) return;
    std::error_code ec;
    std::filesystem::create_directories(w.marker.parent_path(), ec);
    std::ofstream(w.marker).flush();
    app.python_watch.reset();
    open_python_notice(app);
}

void python_notice_step(App& app, WindowFrame& frame) {
    const bool had = app.python_watch.has_value();
    check_python_notice(app);
    if (had && !app.python_watch) frame.ui.request_repaint();
}

}  // namespace orv::app
