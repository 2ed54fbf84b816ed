/*
 * Finds the desktop's handler for text/plain and launches a file with it through gio.
 * open_in_text_editor does all of this on a detached worker: text_editor_entry goes through the
 * association lists in order of precedence, mime_default_entry picks an id out of each text, and
 * desktop_file turns the id into a file. The first id that has a file wins. If none has, or the
 * launch fails, the worker asks for the file's folder to be shown.
 */
#include "app/editor/open_in_text_editor.hpp"

#include "app/window/desktop.hpp"
#include "app/notes/reveal_notice.hpp"
#include "base/diag.hpp"
#include "base/regular_file.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "platform/process.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace orv::app {

namespace {

// An unset or empty variable gives the fallback list. Empty entries are dropped: ":/a::/b" gives
// /a and /b.
std::vector<std::filesystem::path> xdg_dirs(const char* var, const char* fallback) {
    std::vector<std::filesystem::path> out;
    const char* v = std::getenv(var);
    std::string_view list = v && *v ? v : fallback;
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        if (colon != 0) out.emplace_back(std::string(list.substr(0, colon)));
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return out;
}

// Empty when neither the variable nor HOME has a value; desktop_file skips such a root.
std::filesystem::path home_dir(const char* var, const char* below_home) {
    if (const char* v = std::getenv(var); v && *v) return v;
    if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / below_home;
    return {};
}

// A file that can't be read counts as empty text, so it names no handler and the search goes on to
// the next list.
std::string read_small(const std::filesystem::path& p) {
    return base::read_regular_file(p, 1u << 20).value_or(std::string());
}

// A desktop id ("org.gnome.TextEditor.desktop") as a file in the application folders.
std::optional<std::filesystem::path> desktop_file(const std::string& id) {
    std::vector<std::filesystem::path> roots{home_dir("XDG_DATA_HOME", ".local/share")};
    for (auto& d : xdg_dirs("XDG_DATA_DIRS", "/usr/local/share:/usr/share")) roots.push_back(d);
    for (const auto& root : roots) {
        if (root.empty()) continue;
        // Ids stand for paths below "applications", "-" for "/".
        std::string rel = id;
        // The id is tried as it stands, then with all its dashes turned at once: "foo-bar.desktop"
        // is looked for as foo-bar.desktop, then as foo/bar.desktop.
        for (int tries = 0; tries < 2; ++tries) {
            std::error_code ec;
            const auto p = root / "applications" / rel;
            if (std::filesystem::is_regular_file(p, ec)) return p;
            std::replace(rel.begin(), rel.end(), '-', '/');
        }
    }
    return std::nullopt;
}

// The order of `lists` is the precedence: the user's configuration, the system's, then the user's
// and the system's data folders. An id without a file doesn't end the search, so a removed editor
// gives way to the next list's choice.
std::optional<std::filesystem::path> text_editor_entry() {
    std::vector<std::filesystem::path> lists{home_dir("XDG_CONFIG_HOME", ".config") / "mimeapps.list"};
    for (auto& d : xdg_dirs("XDG_CONFIG_DIRS", "/etc/xdg")) lists.push_back(d / "mimeapps.list");
    lists.push_back(home_dir("XDG_DATA_HOME", ".local/share") / "applications" / "mimeapps.list");
    for (auto& d : xdg_dirs("XDG_DATA_DIRS", "/usr/local/share:/usr/share")) {
        lists.push_back(d / "applications" / "mimeapps.list");
        lists.push_back(d / "applications" / "defaults.list");
    }
    for (const auto& list : lists)
        if (auto id = mime_default_entry(read_small(list), "text/plain"))
            if (auto file = desktop_file(*id)) return file;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> mime_default_entry(std::string_view text, std::string_view mime) {
    std::optional<std::string> added;
    std::string_view section;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = base::trim(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.starts_with('[')) {
            section = line;
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || base::trim(line.substr(0, eq)) != mime) continue;
        std::string_view value = base::trim(line.substr(eq + 1));
        std::string_view first = base::trim(value.substr(0, value.find(';')));
        // Only the first id of a value counts. "a.desktop;b.desktop" gives a.desktop, and when the
        // first one is refused here the second is not tried.
        if (first.empty() || first.find('/') != std::string_view::npos || !first.ends_with(".desktop")) continue;
        if (section == "[Default Applications]") return std::string(first);
        // Kept and not returned, because a [Default Applications] section further down the text
        // still goes first.
        if (section == "[Added Associations]" && !added) added = std::string(first);
    }
    return added;
}

void open_in_text_editor(const std::filesystem::path& file, std::shared_ptr<RevealFailures> late) {
    if (headless()) return;
    // The thread outlives this call, so it captures the path by value and shares ownership of
    // `late`.
    base::NamedThread worker("open-editor", [file, late = std::move(late)] {
        if (auto entry = text_editor_entry()) {
            if (auto r = platform::spawn_detached("gio", {"launch", entry->string(), file.string()}); r) return;
        }
        base::note_action(fmt::format("couldn't find a text editor for {}: showing its folder", file.string()));
        reveal_from_worker(late, file);
    });
    worker.detach();
}

}  // namespace orv::app
