/*
 * Turns a script's drawings into text by walking the output's lists in a fixed order: labels,
 * lines, boxes, tables, linefills, polylines. Within a list the stored order is kept, so the same
 * input gives the same text. The small helpers format one value each, join puts the pieces of a
 * record together, and the main function adds the newlines. Details that belong to a drawing
 * follow it on lines indented by two spaces.
 */
#include "pine/drawing_text.hpp"

#include <cstdio>
#include <initializer_list>

#include "pine/value.hpp"

namespace orv::pine {

// Named rather than anonymous: the component builds in batches.
namespace snapshot_text {

// The backslash is escaped as well as the quote, so a line break (written as \n) stays distinct
// from a backslash and an n in the text, which come out as \\n.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string colour(std::uint32_t c) {
    // The longest result is "#", eight digits and the terminator, 10 bytes. Zero padding keeps the
    // width fixed: 0xFF gives #000000FF.
    char buf[12];
    std::snprintf(buf, sizeof buf, "#%08X", unsigned(c));
    return buf;
}

// The pieces joined with single spaces.
std::string join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) {
        // A space goes in only once there is text before it: an empty first piece leaves no gap,
        // while an empty later piece leaves two spaces in a row.
        if (!out.empty()) out += ' ';
        out += p;
    }
    return out;
}
std::string i64(std::int64_t v) { return std::to_string(v); }
std::string point(std::int64_t x, double y) { return "(" + i64(x) + ", " + float_to_string(y) + ")"; }
std::string num(double x) { return float_to_string(x); }
// Gives a C string, so callers wrap their prefix in std::string before adding it with +.
const char* xloc(series::XLoc l) { return l == series::XLoc::BarTime ? "time" : "index"; }

// Has no leading word and no newline, because line records and the two edges of a linefill both
// use it.
std::string line_text(const series::DrawnLine& l) {
    return join({point(l.x1, l.y1), "->", point(l.x2, l.y2), std::string("xloc=") + xloc(l.xloc), "extend=" + l.extend,
                 "style=" + l.style, "width=" + num(l.width), "color=" + colour(l.color)});
}

// A cell counts as empty when it equals a default-made one in everything its == compares.
bool empty_cell(const series::DrawnTableCell& c) { return c == series::DrawnTableCell{}; }

}  // namespace snapshot_text

std::string drawing_output_text(const series::DrawingOutput& d) {
    using namespace snapshot_text;
    std::string out;
    for (const auto& l : d.labels)
        out += join({"label", point(l.x, l.y), std::string("xloc=") + xloc(l.xloc), "yloc=" + l.yloc,
                     "style=" + l.style, "size=" + l.size, "textalign=" + l.textalign, "color=" + colour(l.color),
                     "textcolor=" + colour(l.textcolor), "text=" + quoted(l.text), "tooltip=" + quoted(l.tooltip)}) +
               "\n";
    for (const auto& l : d.lines) out += "line " + line_text(l) + "\n";
    for (const auto& b : d.boxes)
        out += join({"box", point(b.left, b.top), "->", point(b.right, b.bottom), std::string("xloc=") + xloc(b.xloc),
                     "border=" + colour(b.border_color), num(b.border_width), b.border_style, "extend=" + b.extend,
                     "bgcolor=" + colour(b.bgcolor), "text=" + quoted(b.text), "text_size=" + b.text_size,
                     "text_color=" + colour(b.text_color), "halign=" + b.text_halign, "valign=" + b.text_valign}) +
               "\n";
    for (const auto& t : d.tables) {
        // The cells count is of stored cells, including the empty ones left out below.
        out += join({"table", t.position, std::to_string(t.columns) + "x" + std::to_string(t.rows),
                     "cells=" + std::to_string(t.cells.size()), "bgcolor=" + colour(t.bgcolor),
                     "frame=" + colour(t.frame_color), num(t.frame_width), "border=" + colour(t.border_color),
                     num(t.border_width)}) +
               "\n";
        // Cells lie row by row: with 3 columns, k = 7 is column 1, row 2. The test on columns
        // keeps % and / from dividing by zero.
        for (std::size_t k = 0; k < t.cells.size() && t.columns > 0; ++k) {
            const auto& c = t.cells[k];
            // Skipping leaves k counting, so later cells keep their true places.
            if (empty_cell(c)) continue;
            out += "  " +
                   join({"cell", "(" + std::to_string(k % t.columns) + ", " + std::to_string(k / t.columns) + ")",
                         "text=" + quoted(c.text), "size=" + c.text_size, "halign=" + c.text_halign,
                         "valign=" + c.text_valign, "width=" + num(c.width), "height=" + num(c.height),
                         "text_color=" + colour(c.text_color), "bgcolor=" + colour(c.bgcolor),
                         "tooltip=" + quoted(c.tooltip)}) +
                   "\n";
        }
        for (const auto& m : t.merges)
            out += "  merge (" + std::to_string(m.start_column) + ", " + std::to_string(m.start_row) + ") -> (" +
                   std::to_string(m.end_column) + ", " + std::to_string(m.end_row) + ")\n";
    }
    for (const auto& f : d.linefills)
        out += "linefill color=" + colour(f.color) + "\n  " + line_text(f.line1) + "\n  " + line_text(f.line2) + "\n";
    for (const auto& p : d.polylines) {
        out += join({"polyline", "points=" + std::to_string(p.points.size()), std::string("xloc=") + xloc(p.xloc),
                     std::string("curved=") + (p.curved ? "true" : "false"),
                     std::string("closed=") + (p.closed ? "true" : "false"), "line=" + colour(p.line_color),
                     p.line_style, num(p.line_width), "fill=" + colour(p.fill_color)}) +
               "\n";
        for (const auto& pt : p.points) out += "  " + point(pt.x, pt.y) + "\n";
    }
    return out;
}

}  // namespace orv::pine
