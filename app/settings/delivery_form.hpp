// The alert delivery settings without the window: the Telegram bot and the
// e-mail account shared by every alert, their checks and saves, and the test
// e-mail sent on a thread of its own.
#pragma once

#include "app/settings/settings_state.hpp"
#include "engine/alerts/alert_email.hpp"
#include "core/store_write.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orv::core {
struct Workspace;
}
namespace orv::platform {
class CredentialStore;
}

namespace orv::app {

inline constexpr std::string_view kEmailFillIn =
    "Fill in the SMTP server, your address and where to send, or turn email off.";
inline constexpr std::string_view kEmailPort = "The port should be a number, usually 587 or 465.";
inline constexpr std::string_view kEmailPasswordMissing =
    "Paste the email password (an app password), or turn email off.";
inline constexpr std::string_view kEmailPasswordFailed = "Couldn't save the password in your keychain: ";
inline constexpr std::string_view kEmailSettingsFailed = "Couldn't save the email settings: ";
inline constexpr std::string_view kTelegramTokenMissing = "Paste your Telegram bot token, or turn Telegram off.";
inline constexpr std::string_view kTelegramTokenFailed = "Couldn't save the token in your keychain: ";
inline constexpr std::string_view kTelegramChatMissing = "Enter the Telegram chat id to send alerts to.";
inline constexpr std::string_view kTelegramChatFailed = "Couldn't save the chat id: ";
inline constexpr std::string_view kTestFillIn = "Fill in every field first.";
inline constexpr std::string_view kTestSending = "Sending\u2026";
inline constexpr std::string_view kTestSent = "Sent. Check your inbox.";
inline constexpr std::string_view kTestSubject = "Orvantis test";
inline constexpr std::string_view kTestBody = "Email alerts work.";

// `read_store`: false in demo mode and headless runs (no secret counts as saved).
DeliveryForm load_delivery_form(core::Workspace& ws, platform::CredentialStore& store, bool read_store);

// Nothing on success, else the sentence the user reads.
std::optional<std::string> save_alert_delivery_settings(core::StoreWrite can_write, DeliveryForm& form,
                                                        core::Workspace& ws, platform::CredentialStore& store);
std::optional<std::string> save_telegram_settings(core::StoreWrite can_write, DeliveryForm& form, core::Workspace& ws,
                                                  platform::CredentialStore& store);

// Every occurrence of the password in an error text becomes "…".
std::string mask_secret(std::string text, std::string_view secret);

// The test e-mail: saves first, reads the settings back and sends on the
// thread "test-email"; the outcome lands in the form's status, then `repaint` runs.
void send_test_email(core::StoreWrite can_write, DeliveryForm& form, core::Workspace& ws,
                     platform::CredentialStore& store, std::function<void()> repaint, engine::SmtpOptions options = {});

}  // namespace orv::app
