// Fibonacci retracement and extension labels over generated drawings: they
// stand beside the bars the drawing spans, never on them, and inside the pane.
#include "app/chart/draw/paint.hpp"
#include "draw_test_util.hpp"

#include <rapidcheck/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orv::app {
namespace {

using namespace draw_test;

// Room for the widest level label of these prices, with its 4 px gap.
constexpr float kLabelRoom = 130.0f;

RC_GTEST_PROP(FibLabels, StandBesideTheBarsTheDrawingSpansAndInsideThePane, ()) {
    const bool extension = *rc::gen::arbitrary<bool>();
    const int anchors = extension ? *rc::gen::inRange(2, 4) : 2;
    Drawing d = drawing_of(extension ? DrawTool::FibExtension : DrawTool::FibRetracement, {});
    d.style.labels = true;
    d.style.extend_right = *rc::gen::arbitrary<bool>();
    std::vector<float> xs;
    for (int i = 0; i < anchors; ++i) {
        // Bars from 20 left of the pane to 20 right of it, prices inside it.
        const float x = 10.0f * float(*rc::gen::inRange(-20, 101));
        const float y = float(*rc::gen::inRange(20, 381));
        d.pts.push_back(at(x, y));
        xs.push_back(x);
    }
    const std::vector<Bar> bars = minute_bars();
    const PaneMapping mapping = pane_of(bars);
    RecordingPainter painter;
    DrawScratch scratch;
    paint_drawings(painter, scratch, d, mapping, false, Rgba{19, 23, 34, 255});
    const Rect pane = mapping.rect;
    const float first = *std::min_element(xs.begin(), xs.end()), last = *std::max_element(xs.begin(), xs.end());
    // The levels start at the first or the last anchor; the bars spanned run
    // from there to the furthest anchor right.
    const float start = std::min(xs.front(), xs.back());
    const bool room = start - kLabelRoom >= pane.min.x || (last >= pane.min.x && last + kLabelRoom <= pane.max.x);
    // While any of the bars spanned shows, its labels show whole.
    const bool seen = last >= pane.min.x && start <= pane.max.x;
    const auto labels = painter.of_kind(RecordingPainter::Kind::Text);
    RC_ASSERT(!labels.empty());
    for (const auto* t : labels) {
        if (seen) {
            RC_ASSERT(t->rect.min.x >= pane.min.x);
            RC_ASSERT(t->rect.max.x <= pane.max.x);
        }
        if (!room) continue;
        const float from = std::max(start, first), to = last;
        if (t->rect.max.x > from && t->rect.min.x < to)
            RC_FAIL("\"" + t->text + "\" at " + std::to_string(t->rect.min.x) + ".." + std::to_string(t->rect.max.x) +
                    " covers the bars from " + std::to_string(from) + " to " + std::to_string(to));
    }
}

}  // namespace
}  // namespace orv::app
