// What the settings window keeps while it is open (the provider and delivery
// forms, the alert switches as last read) and what outlives it (a folder
// dialog still open, the last start-at-login failure).
#pragma once

#include "base/channel.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace orv::app {

enum class TastytradeEnvironment : std::uint8_t { Disabled = 0, Production = 1, Sandbox = 2 };

// The data-provider form: secrets are typed here and never read back; the
// stored flags only say whether the keychain holds one.
struct ProviderForm {
    std::string alpaca_key_id;
    std::string alpaca_secret;
    std::string oanda_token;
    std::string oanda_account;
    std::string upstox_token;
    std::string gateway_url;
    std::string tasty_client_secret;
    std::string tasty_refresh_token;
    std::string message;
    bool key_id_stored = false;
    bool secret_stored = false;
    bool oanda_token_stored = false;
    bool upstox_token_stored = false;
    bool sip = false;
    bool oanda_live = false;
    bool use_gateway = false;
    bool saved = false;
    TastytradeEnvironment tastytrade = TastytradeEnvironment::Disabled;
};

// The data-provider form as a dialog of its own; the message of a failed
// save is the form's.
struct ProviderDialogFrame {
    ProviderForm form;
};

// The outcome of the last test e-mail, shared with the thread that sends it.
class TestStatus {
public:
    void set(std::string text) {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
    }
    std::string get() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// Where alerts are delivered beyond the desktop: the Telegram bot and the
// e-mail account, shared by every alert that turns those channels on.
struct DeliveryForm {
    std::string telegram_token;
    bool telegram_token_saved = false;
    std::string telegram_chat_id;
    std::string telegram_message;
    bool telegram_saved = false;
    std::string host;
    std::string port = "587";
    std::string user;
    std::string to;
    std::string password;
    bool password_saved = false;
    std::string email_message;
    bool email_saved = false;
    std::shared_ptr<TestStatus> test_status = std::make_shared<TestStatus>();
};

enum class FolderKind : std::uint8_t { Scripts = 0, Snapshots = 1 };

// A folder dialog under way: its worker sends the chosen folder, or nothing.
struct PendingFolderPick {
    FolderKind kind = FolderKind::Scripts;
    base::Receiver<std::optional<std::filesystem::path>> answer;
};

enum class BackgroundMode : std::uint8_t { Pause = 0, KeepChecking = 1, KeepCheckingAfterRestart = 2 };

// The two alert switches as stored (nothing: missing or unreadable).
struct AlertSwitches {
    std::optional<std::string> background;
    std::optional<std::string> at_login;
};

// Lives while the window is open; closing it drops typed secrets with it.
struct SettingsForms {
    std::uint8_t chart_tab = 0;  // the Chart page's tab
    std::optional<ProviderForm> providers;
    std::optional<DeliveryForm> delivery;
    // Read when the General page first shows and after each change, not every frame.
    std::optional<AlertSwitches> alert_switches;
    // (interface time, bytes) of the last measure of the price cache.
    std::optional<std::pair<double, std::uint64_t>> cache_sample;
};

struct SettingsState {
    SettingsForms forms;
    std::optional<PendingFolderPick> folder_pick;
    std::string login_error;
};

}  // namespace orv::app
