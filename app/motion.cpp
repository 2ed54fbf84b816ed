#include "app/motion.hpp"

#include "base/fault.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

float animate_value(UiContext& ui, WidgetId id, float target, float duration) {
    double now = ui.now();
    AnimState* s = ui.memory().find<AnimState>(id);
    if (!s) {
        ui.memory().put(id, AnimState{now, target, target, duration});
        return target;
    }
    double t = s->duration <= 0.0f ? 1.0 : std::clamp((now - s->start) / double(s->duration), 0.0, 1.0);
    double eased = 1.0 - std::pow(1.0 - t, 3.0);
    float value = float(double(s->from) + double(s->to - s->from) * eased);
    if (std::fabs(target - s->to) > 1.1920929e-7f) {
        *s = AnimState{now, value, target, duration};
        ui.request_repaint();
        return value;
    }
    if (t < 1.0) ui.request_repaint();
    return value;
}

std::chrono::nanoseconds replay_speed_interval(std::size_t index) {
    if (index >= kReplaySpeeds.size()) base::panic("replay speed index out of range");
    return std::chrono::nanoseconds(
        static_cast<std::int64_t>(std::llround(1e9 / kReplaySpeeds[index].bars_per_second)));
}

}  // namespace orv::app
