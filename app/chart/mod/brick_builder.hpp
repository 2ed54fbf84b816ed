// The elements of the chart types that replace time bars (Renko bricks,
// line-break lines, Kagi lines, point-and-figure columns), built one bar at a
// time so that a live bar extends them instead of building them all again.
#pragma once

#include "app/chart/mod/bar_transform.hpp"
#include "series/bar.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orv::app {

class BrickBuilder {
public:
    BrickBuilder() = default;
    explicit BrickBuilder(const BarTransform& transform) : t_(transform) {}

    // Takes the next bar into `out`. False when Renko bricks would pass
    // `limit` (the bricks up to it are kept); the other types add at most one
    // element a bar and are bounded by the bars.
    bool add(const series::Bar& bar, std::vector<series::Bar>& out, std::size_t limit = kMaxBricks);

    const BarTransform& transform() const { return t_; }

private:
    BarTransform t_;
    bool begun_ = false;
    double first_ = 0.0;               // Kagi: the first close; point and figure: its box
    double top_ = 0.0, bottom_ = 0.0;  // Renko in price, point and figure in boxes
    bool rising_ = false;              // point and figure: the column is an X column
};

// Where a chart's elements stood before its newest raw bar: a live bar with
// that bar's time goes back there and is added again; a newer one moves the
// mark to the end first.
struct BrickCursor {
    BrickBuilder before_last;                 // state before the newest raw bar
    std::size_t elements_before_last = 0;     // element count then
    std::optional<series::Bar> last_element;  // the last element then, which the bar may have grown
    BrickBuilder after_last;                  // state after every raw bar
    std::size_t raw_count = 0;                // the raw bars it stands at
    std::int64_t raw_last_time = 0;           // and the newest one's time
};

// Builds every element of `bars`; `cursor`, when given, ends at the newest bar.
// False when the bricks would pass the bound (then cut there).
bool build_bricks(std::span<const series::Bar> bars, const BarTransform& transform, std::vector<series::Bar>& out,
                  BrickCursor* cursor = nullptr);

}  // namespace orv::app
