// Start at login on freedesktop desktops: an XDG autostart entry in the
// user's configuration folder, written whole (temp then rename) or removed.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv::platform {

inline constexpr std::string_view kAlertsAutostartName = "orvantis-alerts.desktop";

// One Exec value: each argument in double quotes with " ` $ \ escaped, '%'
// doubled (a field code otherwise), then the string escapes of the entry file
// applied on top, so that every byte reaches the program unchanged.
std::string desktop_exec_line(const std::vector<std::string>& argv);
// The whole entry file for the background alert process.
std::string alerts_autostart_entry(const std::vector<std::string>& argv);
// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart; empty when neither is known.
std::filesystem::path autostart_folder();
// Writes (wanted) or removes the entry in `folder`; a missing entry is already removed.
std::expected<void, std::string> set_alerts_autostart(const std::filesystem::path& folder, bool wanted,
                                                      const std::vector<std::string>& argv);

}  // namespace orv::platform
