#include "app/scripting/python_notice.hpp"

#include "app/window/desktop.hpp"
#include "platform/folders.hpp"

#include "base/diag.hpp"
#include "base/regular_file.hpp"

#include <cstdlib>
#include <system_error>

namespace orv::app {

PythonWatch watch_scripts_folder(const std::filesystem::path& folder, const std::filesystem::path& marker,
                                 const std::filesystem::path& marker_root) {
    PythonWatch w;
    w.folder = folder;
    w.marker = marker;
    w.marker_root = marker_root.empty() ? marker.parent_path() : marker_root;
    w.python_seen = folder_has_python_scripts(folder, folder);
    return w;
}

std::optional<PythonWatch> python_notice_watch_at_start(const std::filesystem::path& scripts_folder) {
    if (headless() || std::getenv("ORVANTIS_STILL")) return std::nullopt;
    const std::filesystem::path config = platform::user_config_folder();
    if (config.empty()) return std::nullopt;
    const std::filesystem::path marker = config / "orvantis" / kPythonNoticeMarker;
    // Anything at the marker's name (a link too), or a path that can't be looked along, means no notice.
    if (auto there = base::look_at_own_file(config, marker); !there || there->kind != base::OwnEntry::Kind::Missing)
        return std::nullopt;
    return watch_scripts_folder(scripts_folder, marker, config);
}

bool python_notice_due(std::optional<PythonWatch>& watch, const std::filesystem::path& current_folder, bool quiet) {
    if (!watch) return false;
    PythonWatch& w = *watch;
    if (w.folder.lexically_normal() != current_folder.lexically_normal()) {
        watch = watch_scripts_folder(current_folder, w.marker, w.marker_root);
        return false;
    }
    if (w.folder_changed->exchange(false) && folder_has_python_scripts(w.folder, w.folder)) w.python_seen = true;
    if (!w.python_seen || !quiet) return false;
    // A marker that can't be kept only means the notice comes once more at the next start.
    base::WriteOptions options;
    options.make_root = true;  // the user's config folder, made on first use
    if (auto kept = base::write_own_file(w.marker_root, w.marker, "", options); !kept)
        base::write_log_line("PYTHON", "the Python notice's marker couldn't be kept: " + kept.error());
    watch.reset();
    return true;
}

}  // namespace orv::app
