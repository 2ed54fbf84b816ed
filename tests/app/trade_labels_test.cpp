// The strategy tester's fill labels over generated lists of fills: however
// many fills crowd the bars, no two labels drawn meet and none lies under
// the legend.
#include "app/chart/ui/strategy_marks.hpp"
#include "app/chart/view/mapping.hpp"
#include "engine/strategy_run.hpp"
#include "tests/support/generated_lists.hpp"

#include <rapidcheck/gtest.h>

#include <string>
#include <vector>

namespace orv::app {
namespace {

using Kind = RecordingPainter::Kind;

struct GeneratedFill {
    int bar = 0;
    int price = 0;
    bool buy = false;
    int quantity = 1;
};

bool boxes_meet(Rect a, Rect b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

RC_GTEST_PROP(TradeLabels, NoTwoLabelsMeetAndNoneLiesUnderTheLegend, ()) {
    // Forty bars 6 to 20 points apart over a 400-point pane, prices 0..100.
    const float spacing = float(*rc::gen::inRange(6, 21));
    std::vector<series::Bar> bars;
    for (int i = 0; i < 40; ++i) {
        const double mid = double(*rc::gen::inRange(10, 91));
        bars.push_back(series::Bar{i * 60'000, mid, mid + 5.0, mid - 5.0, mid, 1});
    }
    const auto fills = *test::gen_list<GeneratedFill>(
        30, rc::gen::build<GeneratedFill>(rc::gen::set(&GeneratedFill::bar, rc::gen::inRange(0, 40)),
                                          rc::gen::set(&GeneratedFill::price, rc::gen::inRange(0, 101)),
                                          rc::gen::set(&GeneratedFill::buy),
                                          rc::gen::set(&GeneratedFill::quantity, rc::gen::inRange(1, 5000))));
    engine::StrategyMarks marks;
    for (const GeneratedFill& f : fills)
        marks.fill_marks.push_back(engine::FillMark{(f.buy ? "Long +" : "Exit -") + std::to_string(f.quantity),
                                                    std::uint64_t(f.bar), double(f.price), f.buy});
    // The legend's rows at the pane's top left, as the chart paints them.
    const Rect legend[] = {{{8.0f, 8.0f}, {float(*rc::gen::inRange(60, 300)), 30.0f}},
                           {{8.0f, 32.0f}, {float(*rc::gen::inRange(60, 300)), 54.0f}}};
    const Rect pane{{0.0f, 0.0f}, {40.0f * spacing + 20.0f, 400.0f}};
    BarView view{39.0, 39.0f * spacing + 10.0f, spacing};
    ScaleWindow scale{0.0, 100.0, 0.0f, 400.0f, false};
    MarksView where{&view, &scale, pane, pane.max.x, 0, 39};
    where.keep_clear = legend;
    RecordingPainter painter;
    MarkLabels labels;
    paint_strategy_marks(painter, marks, bars, where, labels);

    const auto boxes = painter.of_kind(Kind::RectFilled);
    const auto texts = painter.of_kind(Kind::Text);
    RC_ASSERT(boxes.size() == texts.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        for (const Rect& row : legend)
            if (boxes_meet(boxes[i]->rect, row)) RC_FAIL("\"" + texts[i]->text + "\" lies under the legend");
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            if (boxes_meet(boxes[i]->rect, boxes[j]->rect))
                RC_FAIL("\"" + texts[i]->text + "\" and \"" + texts[j]->text + "\" meet");
    }
    // Every fill in view keeps its triangle, labelled or not.
    RC_ASSERT(painter.of_kind(Kind::ConvexFilled).size() == fills.size());
}

}  // namespace
}  // namespace orv::app
