// The window-less background alert process (`--daemon`): it watches the
// workspace's active alerts after the window has closed, with the same pass
// the window runs each frame, and hands the workspace back as soon as a
// window opens again.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace orv::app {

// Longest wait at the end for deliveries still queued. A delivery that hangs
// cannot keep the alerts lock (and so the window's alerts) for longer.
inline constexpr std::chrono::seconds kDaemonDeliveryFinish{25};

// The process body; 0 for every orderly end, 1 when the alerts lock file or
// the workspace cannot be opened.
int run_alert_daemon(const std::filesystem::path& folder, bool demo);

// `alerts_fired_away` as stored: '+' and digits only, anything else 0.
std::uint64_t fired_away_count(std::optional<std::string_view> stored);

}  // namespace orv::app
