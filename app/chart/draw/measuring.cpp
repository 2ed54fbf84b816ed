/*
 * Turns each frame's pointer report into one step of a measurement with two ends, t1/p1 and t2/p2.
 * measurement_takes_pointer tells whether the gesture belongs to the measurement, and
 * step_measurement moves the phase from None to Measuring to Finished and back. All state lives in
 * the Measurement passed in, so nothing is kept here between frames.
 */
#include "app/chart/draw/measuring.hpp"

#include "app/chart/draw/layer.hpp"
#include "app/chart/view/anchors.hpp"

#include <cmath>

namespace orv::app {

namespace {

using Phase = Measurement::Phase;

// (time, price) under a point, the price pulled to the bar under it with the magnet.
std::pair<std::int64_t, double> measuring_point(const PaneMapping& m, Vec2 at, bool magnet) {
    auto [t, p] = m.screen_to_time_price(at);
    if (!magnet) return {t, p};
    const double index = std::round(m.view.x_to_index(at.x));
    std::optional<Bar> bar;
    // Left of the first bar or right of the last one the bar stays empty. The range check comes
    // before the cast, which would be undefined for a negative index.
    if (index >= 0.0 && index < double(m.bars.size())) bar = m.bars[std::size_t(index)];
    return {t, magnet_snap_price(bar, p, m.scale, at.y)};
}

// Both ends start at the same place, so a new measurement has no span until the pointer moves.
void measuring_start(Measurement& m, std::pair<std::int64_t, double> at) {
    m.t1 = m.t2 = at.first;
    m.p1 = m.p2 = at.second;
}

void measuring_end(Measurement& m, std::pair<std::int64_t, double> at) {
    m.t2 = at.first;
    m.p2 = at.second;
}

}  // namespace

bool measurement_takes_pointer(const Measurement& m, bool measure_tool, bool cross_tool, bool shift) {
    if (m.phase == Phase::None) return measure_tool || (cross_tool && shift);
    // With the Cross tool a running measurement keeps the pointer even after Shift is released,
    // but a finished one needs Shift again, so plain Cross clicks go elsewhere.
    return measure_tool || (cross_tool && (m.phase == Phase::Measuring || shift));
}

bool step_measurement(Measurement& m, const PaneMapping& mapping, const DrawingPointer& in, const MeasureInput& opt) {
    // Done before the events below, so a drag's release fixes the newest end. Outside the pane the
    // end stays where it last was.
    if (m.phase == Phase::Measuring && in.pointer && mapping.rect.contains(*in.pointer))
        measuring_end(m, measuring_point(mapping, *in.pointer, opt.magnet));
    if (in.drag_started) {
        // Starts from the press point, since the pointer may already have moved on by the time a
        // drag is reported.
        measuring_start(m, measuring_point(mapping, in.press, opt.magnet));
        m.phase = Phase::Measuring;
        return false;
    }
    if (in.drag_stopped && m.phase == Phase::Measuring) {
        m.phase = Phase::Finished;
        return false;
    }
    if (!in.clicked || !in.pointer) return false;
    switch (m.phase) {
        case Phase::Measuring:
            measuring_end(m, measuring_point(mapping, *in.pointer, opt.magnet));
            m.phase = Phase::Finished;
            return false;
        case Phase::Finished: m.phase = Phase::None; return opt.measure_tool;
        case Phase::None:
            measuring_start(m, measuring_point(mapping, *in.pointer, opt.magnet));
            m.phase = Phase::Measuring;
            return false;
    }
    return false;
}

}  // namespace orv::app
