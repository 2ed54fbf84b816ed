// The window's alerts: the runtime the engine tests and fires them in.
#pragma once

#include "engine/alerts/alert_runtime.hpp"

#include <chrono>

namespace orv::app {

struct AlertsState {
    engine::AlertRuntime runtime;
    // False while a background process still holds the alerts: loading them
    // then could fire a one-time alert twice or overwrite its counters.
    bool loaded = false;
    std::chrono::steady_clock::time_point next_probe{};
};

}  // namespace orv::app
