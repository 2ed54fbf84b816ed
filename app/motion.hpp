// Eased animation: every hover, press and selection transition moves a number
// towards its target with a cubic ease-out, keeping its state per widget.
#pragma once

#include "app/ui/context.hpp"

#include <array>
#include <chrono>

namespace orv::app {

// Durations the widgets use.
inline constexpr float kHoverSeconds = 0.12f;
inline constexpr float kSlideSeconds = 0.22f;

struct AnimState {
    double start = 0.0;
    float from = 0.0f;
    float to = 0.0f;
    float duration = 0.0f;
};

// The value to draw with this frame. A widget seen for the first time starts
// at its target; a change of target restarts the movement from the current value.
float animate_value(UiContext& ui, WidgetId id, float target, float duration);

// Bar replay steps: bars per second and the label shown for each.
struct ReplaySpeed {
    double bars_per_second;
    const char* label;
};
inline constexpr std::array<ReplaySpeed, 6> kReplaySpeeds{{
    {0.1, "10s"},
    {0.33, "3s"},
    {1.0, "1s"},
    {3.0, "0.3s"},
    {10.0, "0.1s"},
    {30.0, "0.03s"},
}};
std::chrono::nanoseconds replay_speed_interval(std::size_t index);

}  // namespace orv::app
