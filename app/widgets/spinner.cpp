/*
 * Draws an open arc of 270 degrees whose start angle comes from the time alone, so nothing is
 * stored between frames.
 */
#include "app/widgets/spinner.hpp"

#include <array>
#include <cmath>
#include <numbers>

namespace orv::app {

void paint_spinner(Painter& painter, Vec2 centre, float size, Rgba colour, double now) {
    constexpr int kSteps = 24;
    const float r = size * 0.5f - 1.0f;
    // The whole seconds drop out: at 2.25 the arc starts a quarter turn on.
    const double start = std::fmod(now, 1.0) * 2.0 * std::numbers::pi;
    std::array<Vec2, kSteps + 1> pts;
    // Inclusive, since 24 segments need 25 points.
    for (int i = 0; i <= kSteps; ++i) {
        const double a = start + 1.5 * std::numbers::pi * i / kSteps;
        pts[i] = {centre.x + r * float(std::cos(a)), centre.y + r * float(std::sin(a))};
    }
    painter.polyline(pts, colour, std::max(1.5f, size / 9.0f), false);
}

}  // namespace orv::app
