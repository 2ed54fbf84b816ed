// A pointer position as a drawing anchor: the time of the bar slot under it
// and the price at its height, pulled to the nearest price of the bar when
// the magnet is on.
#pragma once

#include "app/chart/view/mapping.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace orv::app {

// The bar's open, high, low or close whose y lies nearest `pointer_y` when
// within 30 points; otherwise the price unchanged.
double magnet_snap_price(const std::optional<Bar>& bar, double price, const ScaleWindow& scale, float pointer_y);

std::pair<std::int64_t, double> pointer_to_drawing_anchor(const Chart& chart, const BarView& view,
                                                          const ScaleWindow& scale, Rect rect, Vec2 pointer,
                                                          bool magnet);

struct ChartUiState;
struct Drawing;
struct Anchor;

inline constexpr std::string_view kDrawingPriceNotFinite = "A point's price must be a finite number.";
// Why points cannot make a drawing (the stored form has no number for a price
// that isn't finite), or nothing: the chart's placing and the agent's drawings
// tool both ask this.
std::optional<std::string> drawing_points_problem(std::span<const Anchor> points);

// Copies the bars between the first two anchors' times into a bars-pattern
// drawing as offsets from the first bar's open, anchored at that bar; false
// (the drawing unchanged) without two anchors, bars in the span or finite prices.
bool capture_bars_pattern(Drawing& drawing, std::span<const Bar> bars);

// Finishes the drawing being placed: selected, appended with an undo snapshot.
void commit_drawing(Chart& chart, ChartUiState& state);

}  // namespace orv::app
