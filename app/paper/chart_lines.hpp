// The active account's position and working orders on the chart: a line with
// a labelled pill per mark, a close button on each pill, and the pill of a
// working order dragged to move it.
#pragma once

#include "app/paper/paper_state.hpp"
#include "app/theme.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace orv::app {

struct PaneLayout;
struct PaneAction;

// The order being dragged and the price it would move to.
using PaperDrag = std::optional<std::pair<std::uint64_t, double>>;

struct PaperLineGeometry {
    float y = 0.0f;
    Rect pill;
    Rect close;
    double price = 0.0;
};

// Where mark `mark` sits in the main pane, none when outside it. Its pill
// starts at the pane's left, or right of a `legend` row it would lie under.
std::optional<PaperLineGeometry> paper_line_geometry(const Painter& painter, const PaneLayout& main,
                                                     const PaperMark& mark, const PaperDrag& drag,
                                                     std::span<const Rect> legend = {});

// The close buttons and order pills: raises cancel, close and move requests.
// True when the pointer is on a paper control, so the chart neither pans nor
// draws under it.
bool paper_line_controls(const Painter& painter, const PaneLayout& main, std::span<const PaperMark> marks,
                         PaperDrag& drag, double tick, std::uint64_t chart_key, std::vector<PaneAction>& actions,
                         std::span<const Rect> legend = {});

void paint_paper_lines(Painter& painter, const ThemePalette& palette, const PaneLayout& main,
                       std::span<const PaperMark> marks, const PaperDrag& drag, std::span<const Rect> legend = {});

}  // namespace orv::app
