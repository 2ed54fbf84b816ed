// The window-less background alert process (`--daemon`): it watches the
// workspace's active alerts after the window has closed, with the same pass
// the window runs each frame, and hands the workspace back as soon as a
// window opens again.
#pragma once

#include <chrono>
#include <filesystem>

namespace orv::app {

// Longest wait for deliveries still queued when nothing is left to watch.
inline constexpr std::chrono::seconds kDaemonDeliveryFinish{25};
// The same at a hand-over to a window and on a signal that ends the process
// (a logout, a shutdown): what a window's close gives them, so a delivery
// that hangs holds back neither the window's alerts nor the session's end.
// What is under way then is cancelled and named in the log.
inline constexpr std::chrono::seconds kDaemonDeliveryStop{3};

// The process body; 0 for every orderly end (a SIGTERM, SIGINT or SIGHUP
// among them), 1 when the alerts lock file or the workspace cannot be opened.
int run_alert_daemon(const std::filesystem::path& folder, bool demo);

}  // namespace orv::app
