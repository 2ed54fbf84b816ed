// Built-ins that draw on the price pane instead of plotting: Zig Zag, the
// automatic Fibonacci retracement and extension, standard pivot points and
// the linear regression channel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "series/builtins/pivot_run.hpp"
#include "series/drawing_output.hpp"
#include "series/study.hpp"
#include "series/ta.hpp"

namespace orv::series {

struct ZigzagPivot {
    std::int64_t bar = 0;
    double price = 0.0;
    double leg_volume = 0.0;
    bool is_high = false;
};

// Confirmed turning points: a bar h bars back that tops (or bottoms) the h
// bars on each side and reverses the last pivot by at least the deviation.
struct ZigzagTracker {
    // The newest 2h + 1 bars' highs, lows and volumes.
    NewestRun highs;
    NewestRun lows;
    NewestRun volumes;
    std::vector<ZigzagPivot> pivots;
    double deviation = 5.0;
    std::size_t half = 1;
    double leg_volume = 0.0;
};

ZigzagTracker zigzag_tracker_new(double deviation, std::int64_t depth);
void zigzag_tracker_update(ZigzagTracker& t, std::int64_t bar_index, const Bar& bar);

// Price text of drawn labels: 2, 4 or 6 decimals by size, trailing zeros
// trimmed, thousands grouped with ","; "—" for a missing value.
std::string format_drawn_price(double x);
DrawnLine new_drawn_line(std::int64_t x1, double y1, std::int64_t x2, double y2, Rgba color, double width,
                         std::string extend);
DrawnLabel new_drawn_label(std::int64_t x, double y, std::string text, std::string style, Rgba textcolor);

std::unique_ptr<Study> zigzag_factory(const Inputs& inputs);
std::unique_ptr<Study> auto_fib_factory(const Inputs& inputs);
std::unique_ptr<Study> auto_fib_ext_factory(const Inputs& inputs);
std::unique_ptr<Study> pivots_std_factory(const Inputs& inputs);
std::unique_ptr<Study> linreg_channel_factory(const Inputs& inputs);

void add_drawn_rows(std::vector<BuiltinEntry>& rows);

}  // namespace orv::series
