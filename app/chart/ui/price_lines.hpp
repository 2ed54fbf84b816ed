// Lines other parts of the program put across the main pane at a price (an
// alert's level, a paper position or working order): the chart's own record
// of one, where it sits, its controls and its painting. The pane paints them
// in the order given and hands back what a click or drag on one asks for as
// its actions.
#pragma once

#include "app/chart/ui/pane.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orv::app {

struct PaneLayout;
struct ThemePalette;

enum class PriceLineStroke : std::uint8_t {
    Solid = 0,
    Dashed = 1,       // the drawings' dashes
    Dotted = 2,       // the drawings' dots
    ShortDashed = 3,  // 5 on, 4 off
};

struct PriceLine {
    std::uint64_t id = 0;  // the line's own among those of its kind: the one a drag moves
    double price = 0.0;
    int colour = 0;  // palette slot of the line, its pill and its badge
    PriceLineStroke stroke = PriceLineStroke::Solid;
    // A pill with this text at the pane's left, with a close button beside
    // it; empty: a bare line.
    std::string label{};
    PaneAction close{};  // what the pill's close button asks for
    // When set, the pill drags the line along the symbol's ticks, and letting
    // go asks for this with the line's id and the price it was dropped at.
    std::optional<PaneActionKind> drop{};
    bool axis_badge = false;       // its price in a framed badge on the price axis
    bool on_percent_scale = true;  // shown while the main pane reads percent changes
    friend bool operator==(const PriceLine&, const PriceLine&) = default;
};

// The line being dragged and the price it would move to.
using PriceLineDrag = std::optional<std::pair<std::uint64_t, double>>;

struct PriceLineGeometry {
    float y = 0.0f;
    Rect pill;  // empty for a bare line
    Rect close;
    double price = 0.0;
};

// Where `line` sits in the main pane, none when outside it. Its pill starts
// at the pane's left, or right of a `legend` row it would lie under.
std::optional<PriceLineGeometry> price_line_geometry(const Painter& painter, const PaneLayout& main,
                                                     const PriceLine& line, const PriceLineDrag& drag,
                                                     std::span<const Rect> legend = {});

// The close buttons and draggable pills: raises their requests. True when
// the pointer is on one, so the chart neither pans nor draws under it.
bool price_line_controls(const Painter& painter, const PaneLayout& main, std::span<const PriceLine> lines,
                         PriceLineDrag& drag, double tick, std::uint64_t chart_key, std::vector<PaneAction>& actions,
                         std::span<const Rect> legend = {});

void paint_price_lines(Painter& painter, const ThemePalette& palette, const PaneLayout& main,
                       std::span<const PriceLine> lines, const PriceLineDrag& drag, std::span<const Rect> legend = {});

}  // namespace orv::app
