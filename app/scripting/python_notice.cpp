#include "app/scripting/python_notice.hpp"

#include "app/window/desktop.hpp"
#include "platform/folders.hpp"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace orv::app {

PythonWatch watch_scripts_folder(const std::filesystem::path& folder, const std::filesystem::path& marker) {
    PythonWatch w;
    w.folder = folder;
    w.marker = marker;
    w.python_seen = folder_has_python_scripts(folder);
    return w;
}

std::optional<PythonWatch> python_notice_watch_at_start(const std::filesystem::path& scripts_folder) {
    if (headless() || std::getenv("ORVANTIS_STILL")) return std::nullopt;
    const std::filesystem::path config = platform::user_config_folder();
    if (config.empty()) return std::nullopt;
    const std::filesystem::path marker = config / "orvantis" / kPythonNoticeMarker;
    std::error_code ec;
    if (std::filesystem::exists(marker, ec) || ec) return std::nullopt;
    return watch_scripts_folder(scripts_folder, marker);
}

bool python_notice_due(std::optional<PythonWatch>& watch, const std::filesystem::path& current_folder, bool quiet) {
    if (!watch) return false;
    PythonWatch& w = *watch;
    if (w.folder.lexically_normal() != current_folder.lexically_normal()) {
        watch = watch_scripts_folder(current_folder, w.marker);
        return false;
    }
    if (w.folder_changed->exchange(false) && folder_has_python_scripts(w.folder)) w.python_seen = true;
    if (!w.python_seen || !quiet) return false;
    std::error_code ec;
    std::filesystem::create_directories(w.marker.parent_path(), ec);
    std::ofstream(w.marker).flush();
    watch.reset();
    return true;
}

}  // namespace orv::app
