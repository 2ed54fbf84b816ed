/*
 * Turns the three choices for a closed window into two stored switches and an autostart entry, and
 * back again. `apply_background_mode` writes the switches in one transaction and calls a
 * `SetAtLogin` function in the middle of it, so the entry and the stored choice can be brought
 * back together when a write fails. `desktop_login_entry` supplies such a function for the real
 * desktop, with its command built by `login_command`.
 */
#include "app/settings/background_alerts.hpp"

#include "app/settings/general_settings.hpp"
#include "core/db.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "platform/autostart.hpp"
#include "platform/process.hpp"

namespace orv::app {

AlertSwitches read_alert_switches(core::Workspace& ws) {
    AlertSwitches s;
    // The outer test is for a failed read, the inner one for a setting that was never stored;
    // either way the default in `AlertSwitches` stays.
    if (auto v = core::get_setting(ws, core::setting_key::alerts_background); v && *v) s.background = **v;
    if (auto v = core::get_setting(ws, core::setting_key::alerts_at_login); v && *v) s.at_login = **v;
    return s;
}

BackgroundMode shown_background_mode(const AlertSwitches& s) {
    // "off" wins over the login switch: "off" with at_login "on" is still shown as Pause.
    if (s.background == "off") return BackgroundMode::Pause;
    return starts_at_login(s) ? BackgroundMode::KeepCheckingAfterRestart : BackgroundMode::KeepChecking;
}

bool starts_at_login(const AlertSwitches& s) { return s.at_login == "on"; }

std::vector<std::string> login_command(const std::string& executable, const std::filesystem::path& workspace,
                                       const std::filesystem::path& default_folder) {
    std::vector<std::string> argv{executable, "--daemon"};
    if (!same_folder(workspace, default_folder)) {
        argv.emplace_back("--data-dir");
        argv.push_back(workspace.string());
    }
    return argv;
}

std::optional<std::string> apply_background_mode(core::StoreWrite can_write, core::Workspace& ws,
                                                 AlertSwitches& switches, BackgroundMode chosen,
                                                 const SetAtLogin& set_at_login) {
    const bool was_at_login = starts_at_login(switches);
    const bool wanted = chosen == BackgroundMode::KeepCheckingAfterRestart;
    std::optional<std::string> line;
    // Both switches are written together or not at all; an autostart entry
    // made for a choice that couldn't be written is taken back.
    const auto not_saved = [&](const core::StorageError& e) { line = std::string(kChoiceNotSaved) + e.text(); };
    bool entry_changed = false;
    // The lambda gives each failure an early return, and it ends the transaction's lifetime before
    // the entry is taken back and the switches are read again below.
    [&] {
        auto tx = core::Transaction::begin(ws.db(can_write));
        if (!tx) return not_saved(tx.error());
        if (auto w = core::put_setting(can_write, ws, core::setting_key::alerts_background,
                                       chosen == BackgroundMode::Pause ? "off" : "on");
            !w)
            return not_saved(w.error());
        // The entry is touched only when the login part changes. Going from KeepChecking to Pause
        // has false on both sides, so `line` stays unset.
        if (wanted != was_at_login) {
            line.emplace();
            if (auto done = set_at_login(wanted); !done) {
                *line = std::string(kLoginFailed) + done.error();
            } else {
                entry_changed = true;
                if (auto w =
                        core::put_setting(can_write, ws, core::setting_key::alerts_at_login, wanted ? "on" : "off");
                    !w)
                    return not_saved(w.error());
            }
        }
        if (auto c = tx->commit(); !c) return not_saved(c.error());
        // Cleared only after the commit, so a true value past the lambda means the entry was
        // changed for a choice that was not stored.
        entry_changed = false;
    }();
    if (entry_changed) (void)set_at_login(was_at_login);
    // Read from the workspace instead of set from `chosen`, so after a failure the switches show
    // what is really stored.
    switches = read_alert_switches(ws);
    return line;
}

SetAtLogin desktop_login_entry(const std::filesystem::path& workspace) {
    return [workspace](bool wanted) -> std::expected<void, std::string> {
        std::vector<std::string> argv;
        // Removal passes an empty command and skips the executable lookup, so it does not depend
        // on finding the program's file.
        if (wanted) {
            const std::string exe = platform::current_executable();
            if (exe.empty()) return std::unexpected(std::string("the program's own file could not be found"));
            argv = login_command(exe, workspace, core::data_dir());
        }
        return platform::set_alerts_autostart(platform::autostart_folder(), wanted, argv);
    };
}

}  // namespace orv::app
