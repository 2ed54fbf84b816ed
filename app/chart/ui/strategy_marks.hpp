// The strategy tester's marks over the main pane's series: a triangle and a
// label per fill, a dashed line per closed trade and the open position's line.
#pragma once

#include "app/chart/ui/scratch.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace orv::engine {
struct StrategyMarks;
}
namespace orv::series {
struct Bar;
}

namespace orv::app {

struct BarView;
struct ScaleWindow;

inline constexpr Rgba kMarkBuyColour{41, 98, 255, 255};
inline constexpr Rgba kMarkSellColour{242, 54, 69, 255};
inline constexpr Rgba kMarkTradeWon{29, 69, 179, 179};
inline constexpr Rgba kMarkTradeLost{169, 38, 48, 179};

// Where the main pane is and which bars show.
struct MarksView {
    const BarView* view = nullptr;
    const ScaleWindow* scale = nullptr;
    Rect pane;  // the main pane's rectangle
    float plot_right = 0.0f;
    std::size_t first = 0, last = 0;     // the visible bars
    std::span<const Rect> keep_clear{};  // the legend's rows: a label that would lie under one is left out
};

// Paints with the main-pane painter (the caller clips to the main pane). A
// fill's label that would meet one drawn before it, or the legend, is left
// out (its triangle stays): labels never cover one another.
void paint_strategy_marks(Painter& painter, const engine::StrategyMarks& marks, std::span<const series::Bar> bars,
                          const MarksView& where, MarkLabels& labels);

}  // namespace orv::app
