// Drawn records a study hands to the chart: labels, lines, boxes, tables,
// linefills and polylines. The drawing built-ins and the Pine runtime fill them.
#pragma once

#include "series/color.hpp"
#include "series/shared_text.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::series {

using Rgba = Color;  // the packed colour, under the name the drawing records use

// Where an x coordinate points: a bar index or a bar open time in ms.
enum class XLoc : std::uint8_t { BarIndex = 0, BarTime = 1 };

// An x coordinate not given yet (na): the drawing is kept but not painted
// until the script sets it.
inline constexpr std::int64_t kXNa = INT64_MIN;

struct DrawnLine {
    std::string extend = "none";
    std::string style = "solid";
    std::int64_t x1 = 0;
    double y1 = 0.0;
    std::int64_t x2 = 0;
    double y2 = 0.0;
    double width = 1.0;
    Rgba color = 0;
    XLoc xloc = XLoc::BarIndex;
    friend bool operator==(const DrawnLine&, const DrawnLine&) = default;
};

struct DrawnLabel {
    std::string yloc = "price";
    SharedText text;
    std::string style = "label_down";
    std::string size = "normal";
    std::string textalign = "center";
    SharedText tooltip;
    std::int64_t x = 0;
    double y = 0.0;
    Rgba color = 0xFFFFFF00;
    Rgba textcolor = 0;
    XLoc xloc = XLoc::BarIndex;
    friend bool operator==(const DrawnLabel&, const DrawnLabel&) = default;
};

struct DrawnBox {
    std::string border_style = "solid";
    std::string extend = "none";
    SharedText text;
    std::string text_size = "auto";
    std::string text_halign = "center";
    std::string text_valign = "center";
    std::int64_t left = 0;
    double top = 0.0;
    std::int64_t right = 0;
    double bottom = 0.0;
    double border_width = 1.0;
    Rgba border_color = 0;
    Rgba bgcolor = 0;
    Rgba text_color = 0;
    XLoc xloc = XLoc::BarIndex;
    friend bool operator==(const DrawnBox&, const DrawnBox&) = default;
};

// One cell of a drawn table. Width and height are percentages of the pane;
// 0 sizes the cell to its text.
struct DrawnTableCell {
    SharedText text;
    std::string text_halign;
    std::string text_valign;
    std::string text_size;
    SharedText tooltip;
    double width = 0.0;
    double height = 0.0;
    Rgba text_color = 0;
    Rgba bgcolor = 0;
    friend bool operator==(const DrawnTableCell&, const DrawnTableCell&) = default;
};

// A merged range of cells, its top-left cell first; stored as the script gave it.
struct DrawnCellMerge {
    std::uint64_t start_column = 0;
    std::uint64_t start_row = 0;
    std::uint64_t end_column = 0;
    std::uint64_t end_row = 0;
    friend bool operator==(const DrawnCellMerge&, const DrawnCellMerge&) = default;
};

// A grid pinned to the pane: exactly columns x rows cells, row by row (cell
// (c, r) is entry c + r * columns).
struct DrawnTable {
    std::string position = "top_right";
    std::uint64_t columns = 1;
    std::uint64_t rows = 1;
    std::vector<DrawnTableCell> cells;
    std::vector<DrawnCellMerge> merges;
    Rgba bgcolor = 0;
    Rgba frame_color = 0;
    double frame_width = 0.0;
    Rgba border_color = 0;
    double border_width = 0.0;
    friend bool operator==(const DrawnTable&, const DrawnTable&) = default;
};

struct DrawnLinefill {
    DrawnLine line1;
    DrawnLine line2;
    Rgba color = 0;
    friend bool operator==(const DrawnLinefill&, const DrawnLinefill&) = default;
};

struct DrawnPoint {
    std::int64_t x = 0;
    double y = 0.0;
    friend bool operator==(const DrawnPoint&, const DrawnPoint&) = default;
};

struct DrawnPolyline {
    std::vector<DrawnPoint> points;
    std::string line_style = "solid";
    bool curved = false;
    bool closed = false;
    Rgba line_color = 0;
    Rgba fill_color = 0;
    double line_width = 1.0;
    XLoc xloc = XLoc::BarIndex;
    friend bool operator==(const DrawnPolyline&, const DrawnPolyline&) = default;
};

// The six drawing lists; "no drawings at all" is an empty optional at the call site.
struct DrawingOutput {
    std::vector<DrawnLabel> labels;
    std::vector<DrawnLine> lines;
    std::vector<DrawnBox> boxes;
    std::vector<DrawnTable> tables;
    std::vector<DrawnLinefill> linefills;
    std::vector<DrawnPolyline> polylines;

    bool empty() const {
        return labels.empty() && lines.empty() && boxes.empty() && tables.empty() && linefills.empty() &&
               polylines.empty();
    }
    friend bool operator==(const DrawingOutput&, const DrawingOutput&) = default;
};

}  // namespace orv::series
