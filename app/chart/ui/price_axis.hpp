// The price axes: tick values and labels of each pane (linear, log, percent),
// the own-scale compare axes, and the value badges (last price with its
// countdown, extended-hours price, study and compare values) stacked so that
// they never overlap.
#pragma once

#include "app/chart/ui/price_lines.hpp"
#include "app/chart/view/frame.hpp"
#include "app/format.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv::app {

struct Chart;
struct ChartColors;
struct PaintScratch;
struct ThemePalette;

struct PriceTick {
    double price = 0.0;
    std::string label;
};

void price_axis_ticks(const PaneLayout& pane, MarketGroup market, std::vector<double>& scratch,
                      std::vector<PriceTick>& out);

struct PriceBadge {
    std::string text;
    float y = 0.0f;
    Rgba fill{};
    std::optional<std::string> countdown;
    bool outlined = false;     // an alert's level: a frame and text in its colour, told apart from values
    bool holds_place = false;  // the last price: it stays at its price and the others give way
};

struct BadgeSlot {
    float top = 0.0f;
    float height = 18.0f;
    std::size_t badge = 0;
};

// Badges within a point of the pane, 18 high (34 with a countdown), pushed
// apart downwards, then upwards from the pane bottom, never above the top.
// A badge that holds its place (the last price) stays at its price, kept
// inside the pane; the others stack above and below it without covering it,
// and those with no room on their side move to the other. A pane too short
// for them all keeps the last price, then the alert and order levels, then
// the values in their order, as many as fit; no two slots ever overlap and
// every slot lies inside the pane.
void stack_price_badges(const std::vector<PriceBadge>& badges, float pane_top, float pane_bottom,
                        std::vector<BadgeSlot>& out);

// Time left until the bar closes: "1d 01:01", "01:02:05", "00:59"; never negative.
std::string countdown_text(std::int64_t remaining_ms);
// Whether the last-price badge counts down; never while a replay runs.
bool shows_countdown(const Chart& chart);
// Whether a countdown is on screen and still moving, so the pane repaints
// every second: not without bars or the last-price badge, and not once the
// bar should have closed (it then reads 00:00 until the next bar comes).
bool countdown_ticking(const Chart& chart, std::int64_t now_ms);

// A badge laid out on the axis.
struct PlacedBadge {
    PriceBadge badge;
    Rect box;
};

// Every pane's badges laid out, worked out before the axis is painted so that
// the tick labels leave the badges' places free; and the dotted lines across
// the main pane at the prices of the last and the extended-hours price.
struct AxisBadges {
    struct Line {
        float y = 0.0f, left = 0.0f, right = 0.0f;
        Rgba colour{};
    };
    std::vector<PlacedBadge> placed;  // pane by pane, each pane's in painting order
    std::vector<Line> lines;
    std::vector<PriceBadge> scratch;  // one pane's badges while they are laid out
    std::vector<BadgeSlot> slots;
};

// Tick labels; those a badge would cover are left out.
void paint_price_tick_labels(Painter& painter, const PaneFrame& frame, const std::vector<std::vector<PriceTick>>& ticks,
                             const ChartColors& colors, std::span<const PlacedBadge> badges = {});
void paint_own_scale_axes(Painter& painter, const Chart& chart, const PaneFrame& frame, const ChartColors& colors,
                          std::vector<double>& scratch);
// The main pane's badges include the price of each line that asks for one, in its colour.
void place_price_axis_badges(const Chart& chart, const PaneFrame& frame, const ThemePalette& palette,
                             std::int64_t now_ms, std::span<const PriceLine> lines, AxisBadges& out);
void paint_price_axis_badges(Painter& painter, const Chart& chart, const ThemePalette& palette,
                             const AxisBadges& badges);
void paint_own_scale_badges(Painter& painter, const Chart& chart, const PaneFrame& frame);

}  // namespace orv::app
