#include "app/window/desktop.hpp"

#include "base/diag.hpp"
#include "base/text.hpp"
#include "platform/message_box.hpp"
#include "platform/open.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

namespace orv::app {

namespace {

bool is_space_or_control(char32_t c) {
    if (c <= 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    switch (c) {
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace

std::string startup_failure_text(const std::string& text, bool logged) {
    const auto* log = base::log_path();
    if (logged && log) return fmt::format("{}\n\nDetails are in {}", text, log->string());
    return text;
}

std::string log_startup_failure(const std::string& text) {
    const bool logged = base::write_log_line("COULDN'T START", text);
    return startup_failure_text(text, logged);
}

void fatal_startup_error(const std::string& text) {
    const std::string shown = log_startup_failure(text);
    if (!headless()) platform::show_error_box("Orvantis couldn't start", shown);
    std::fflush(stdout);
    std::fflush(stderr);
    // At once: other threads (the watchdog) must not run into static destruction.
    std::_Exit(1);
}

bool is_openable_link(std::string_view link) {
    std::string lower(link);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    std::string_view rest;
    if (lower.starts_with("https://")) rest = std::string_view(lower).substr(8);
    else if (lower.starts_with("http://")) rest = std::string_view(lower).substr(7);
    else return false;
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') return false;
    for (std::size_t pos = 0; pos < link.size();)
        if (is_space_or_control(base::next_code_point(link, pos))) return false;
    return true;
}

void open_link(std::string_view link) {
    if (!is_openable_link(link)) {
        base::note_action("a link that isn't a web page: not opened");
        return;
    }
    if (headless()) return;
    if (auto r = platform::open_link(link); !r) base::note_action("couldn't open link: " + r.error());
}

std::expected<void, std::string> reveal_in_explorer(const std::filesystem::path& path) {
    if (headless()) return {};
    namespace fs = std::filesystem;
    std::error_code ec;
    // Shown as it stands: a folder to show is made by the caller, from its root.
    fs::path folder = path.has_parent_path() ? path.parent_path() : path;
    // A file is shown through its folder: handing the file itself to the
    // desktop opener would open (or run) it instead of showing it.
    fs::path target = fs::is_directory(path, ec) ? path : folder;
    auto r = platform::open_folder(target);
    if (!r) base::note_action(fmt::format("couldn't open {}: {}", path.string(), r.error()));
    return r;
}

}  // namespace orv::app
