#include "platform/autostart.hpp"

#include "base/regular_file.hpp"

#include <cstdlib>
#include <system_error>

namespace orv::platform {

namespace {

std::string quoted_argument(std::string_view arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

// The entry file's own escapes for string values, applied after quoting.
std::string string_value(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string desktop_exec_line(const std::vector<std::string>& argv) {
    std::string line;
    for (const auto& a : argv) {
        if (!line.empty()) line += ' ';
        line += quoted_argument(a);
    }
    return string_value(line);
}

std::string alerts_autostart_entry(const std::vector<std::string>& argv) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Orvantis alerts\n"
           "Comment=Keeps checking your alerts while Orvantis is closed\n"
           "Exec=" +
           desktop_exec_line(argv) +
           "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::filesystem::path autostart_folder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "autostart";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".config" / "autostart";
    return {};
}

std::expected<void, std::string> set_alerts_autostart(const std::filesystem::path& folder, bool wanted,
                                                      const std::vector<std::string>& argv) {
    if (folder.empty()) return std::unexpected(std::string("there is no home folder to keep the start-up entry in"));
    // The desktop's start-up folder is taken as the user has it (a link there
    // is theirs); the entry itself is never written or removed through a link.
    const std::filesystem::path file = folder / kAlertsAutostartName;
    if (!wanted) return base::remove_own_file(folder, file);
    base::WriteOptions options;
    options.temp_name = std::string(kAlertsAutostartName) + ".tmp";
    options.make_root = true;
    return base::write_own_file(folder, file, alerts_autostart_entry(argv), options);
}

}  // namespace orv::platform
