// Desktop notifications through the freedesktop notification service
// (libnotify). Shown and forgotten: nothing waits for the user.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orv::platform {

struct DesktopNotification {
    std::string app_name;
    std::string summary;
    std::string body;
    std::optional<std::string> sound;     // a freedesktop sound-theme name
    std::optional<std::string> identity;  // the desktop entry the notification belongs to
};

// The desktop entry name start-up would register the program under.
inline constexpr std::string_view kDesktopEntryName = "orvantis";

std::expected<void, std::string> show_notification(const DesktopNotification& n);

}  // namespace orv::platform
