// The window-less background alert process (`--daemon`): it watches the
// workspace's active alerts after the window has closed, with the same pass
// the window runs each frame, and hands the workspace back as soon as a
// window opens again.
#pragma once

#include <chrono>
#include <filesystem>

namespace orv::app {

// The process body; 0 for every orderly end (a SIGTERM, SIGINT or SIGHUP
// among them), 1 when the alerts lock file or the workspace cannot be opened.
// Every end (nothing left to watch, a hand-over to a window, a signal at any
// moment) gives the deliveries still queued `engine::kDeliveryFinishLimit`,
// as a window's close does; what is under way then is cancelled and each
// delivery not made is named in the diagnostics log.
int run_alert_daemon(const std::filesystem::path& folder, bool demo);

}  // namespace orv::app
