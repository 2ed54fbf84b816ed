// The window's alerts: the runtime the engine tests and fires them in.
#pragma once

#include "engine/alerts/alert_runtime.hpp"

namespace orv::app {

struct AlertsState {
    engine::AlertRuntime runtime;
};

}  // namespace orv::app
