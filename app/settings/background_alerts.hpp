// What happens to alerts while the window is closed: paused, watched by the
// background process, or watched from login on through an autostart entry.
#pragma once

#include "app/settings/settings_state.hpp"
#include "core/store_write.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

inline constexpr std::string_view kAlertsWhenClosed = "When Orvantis is closed";
inline constexpr std::string_view kLoginFailed = "Couldn't set Orvantis to start at login: ";
inline constexpr std::string_view kChoiceNotSaved = "Couldn't save this choice: ";

struct BackgroundModeInfo {
    BackgroundMode mode;
    std::string_view title;
    std::string_view hint;
};
inline constexpr BackgroundModeInfo kBackgroundModes[] = {
    {BackgroundMode::Pause, "Pause alerts", "Alerts only fire while Orvantis is open."},
    {BackgroundMode::KeepChecking, "Keep checking alerts",
     "A small helper keeps checking your alerts and notifies you. It stops when you open Orvantis again, or when no "
     "alert is left."},
    {BackgroundMode::KeepCheckingAfterRestart, "Keep checking, even after a restart",
     "The same, and it also starts when you log in to your computer, so alerts keep working after a restart."},
};

AlertSwitches read_alert_switches(core::Workspace& ws);
BackgroundMode shown_background_mode(const AlertSwitches& s);
bool starts_at_login(const AlertSwitches& s);

// The background process's command at login: the program, "--daemon", and the
// workspace folder when it is not the default one.
std::vector<std::string> login_command(const std::string& executable, const std::filesystem::path& workspace,
                                       const std::filesystem::path& default_folder);

// Writes (true) or removes (false) the start-at-login entry; the failure's text.
using SetAtLogin = std::function<std::expected<void, std::string>(bool wanted)>;

// Stores a new choice and changes the start-at-login entry when it must.
// `switches` is read again afterwards. Nothing when the entry needed no
// change and the choice was written; else the line shown under the choices
// (empty: the change worked). A choice the workspace refuses changes
// nothing (an entry made for it is taken back) and its line says why.
std::optional<std::string> apply_background_mode(core::StoreWrite can_write, core::Workspace& ws,
                                                 AlertSwitches& switches, BackgroundMode chosen,
                                                 const SetAtLogin& set_at_login);

// The desktop's own entry for this program and workspace.
SetAtLogin desktop_login_entry(const std::filesystem::path& workspace);

}  // namespace orv::app
