// The signals a logout, a shutdown, a closed terminal or Ctrl+C send
// (SIGTERM, SIGHUP, SIGINT), turned into an orderly end: the handler only
// writes a byte to a pipe (all it may safely do), and a thread of its own
// reads it and tells the process, which then ends as its own close does.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace orv::platform {

// Installs the handlers for the three signals (once per process; a second
// call only replaces `on_stop`). `on_stop` runs on the watching thread when
// the first of them arrives, never in the handler; later ones change nothing.
std::expected<void, std::string> install_stop_signals(std::function<void()> on_stop);

// The signal that asked the process to end, 0 while none came.
int stop_signal();

// "SIGTERM", "SIGINT", "SIGHUP", else "signal N".
std::string signal_name(int signal);

}  // namespace orv::platform
