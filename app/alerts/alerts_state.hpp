// The window's alerts: the runtime the engine tests and fires them in.
#pragma once

#include "engine/alerts/alert_runtime.hpp"

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

namespace orv::app {

struct AlertsState {
    engine::AlertRuntime runtime;
    // False while a background process still holds the alerts: loading them
    // then could fire a one-time alert twice or overwrite its counters.
    bool loaded = false;
    std::chrono::steady_clock::time_point next_probe{};
    // Each open chart (its identity) with its change count when the stored
    // alerts last followed their studies: a change there syncs them again.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> followed;
};

}  // namespace orv::app
