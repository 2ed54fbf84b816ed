// Script tables: a grid measured from its cells' texts and sizes, placed at
// one of nine spots of the pane, with merged ranges, borders and a frame.
#include "app/chart/scripted/script_frame.hpp"

#include <algorithm>
#include <array>

namespace orv::app::scripted {

namespace {

// Lays a table out in two passes: the first measures the cells to get column widths and row
// heights, the second turns these into edges and paints each cell. When there are merges,
// map_merges must run before both, since each pass skips covered cells and the second also reads
// where merges start. Its results live in the shared scratch and hold for the current table only.
// Background, cells and outer frame are painted in that order, so the frame lies on top.
constexpr float kCellWrap = 600.0f;
// The grid is at most 100 x 100 cells; columns and rows are measured on the stack.
constexpr std::size_t kTableSide = 100;

// Marks, cell by cell, whether a merge covers the cell and which merge (the
// first in the list) starts at it. A script that merges the same range on
// every bar stores one merge per bar; repeats of a range are seen in O(1).
void map_merges(const series::DrawnTable& t, std::size_t cols, std::size_t rows, ScriptPaintScratch& s) {
    // The scratch still holds an earlier table's marks, so assign both resizes and resets it.
    s.covered.assign(cols * rows, 0);
    s.first_merge.assign(cols * rows, -1);
    for (std::size_t k = 0; k < t.merges.size(); ++k) {
        const series::DrawnCellMerge& m = t.merges[k];
        if (m.start_column >= cols || m.start_row >= rows) continue;
        // Cells are stored row by row: with 4 columns, column 2 of row 1 is at 6.
        const std::size_t at = std::size_t(m.start_column + m.start_row * cols);
        const std::int32_t first = s.first_merge[at];
        if (first >= 0) {
            // Only the first merge at a cell is compared. A later one with a different range
            // leaves first_merge alone but still marks its cells below.
            if (t.merges[std::size_t(first)] == m) continue;
        } else {
            s.first_merge[at] = std::int32_t(k);
        }
        // Ends past the grid are cut to the last column or row. The subtraction relies on the
        // caller having refused empty tables.
        const std::size_t last_c = std::size_t(std::min<std::uint64_t>(m.end_column, cols - 1));
        const std::size_t last_r = std::size_t(std::min<std::uint64_t>(m.end_row, rows - 1));
        // An inverted range runs no iterations and covers nothing. The starting cell is left out
        // because it paints the whole merged box.
        for (std::size_t r = std::size_t(m.start_row); r <= last_r; ++r)
            for (std::size_t c = std::size_t(m.start_column); c <= last_c; ++c)
                if (c + r * cols != at) s.covered[c + r * cols] = 1;
    }
}

// Measuring and painting both take the font from here, so the text drawn has the size the grid was
// built for.
FontSpec cell_font(const series::DrawnTableCell& cell) {
    return FontSpec{FontFamily::Proportional, text_size_pixels(cell.text_size)};
}

}  // namespace

void paint_script_table(Painter& painter, Rect pane, const series::DrawnTable& t, ScriptPaintScratch& s) {
    // Larger tables are refused whole, not cut, because the arrays below have kTableSide entries.
    if (t.columns == 0 || t.rows == 0 || t.columns > kTableSide || t.rows > kTableSide) return;
    const std::size_t cols = std::size_t(t.columns), rows = std::size_t(t.rows);
    if (t.cells.size() < cols * rows) return;
    std::array<float, kTableSide> widths{}, heights{};
    const bool any_merge = !t.merges.empty();
    if (any_merge) map_merges(t, cols, rows, s);
    // any_merge is tested first because without merges the scratch was not filled for this table
    // and may have another size.
    auto covered = [&](std::size_t c, std::size_t r) { return any_merge && s.covered[c + r * cols] != 0; };
    // Every cell's text is measured for the grid, and laid out again below
    // only when its cell shows in the pane.
    WrappedText text;
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) {
            if (covered(c, r)) continue;
            const series::DrawnTableCell& cell = t.cells[c + r * cols];
            Vec2 size{};
            if (!cell.text.empty()) {
                wrap_text(painter, cell_font(cell), cell.text, kCellWrap, text);
                size = {text.size.x + 12.0f, text.size.y + 6.0f};
            }
            // A set width is a percentage of the pane and replaces the measured one, even when
            // smaller: 20 on an 800 px pane gives 160 px. The column still takes its widest cell.
            // A merged cell counts in full towards its first column and row.
            if (cell.width > 0.0) size.x = float(cell.width) * pane.width() / 100.0f;
            if (cell.height > 0.0) size.y = float(cell.height) * pane.height() / 100.0f;
            widths[c] = std::max(widths[c], size.x);
            heights[r] = std::max(heights[r], size.y);
        }
    float W = 0.0f, H = 0.0f;
    for (std::size_t c = 0; c < cols; ++c) W += widths[c];
    for (std::size_t r = 0; r < rows; ++r) H += heights[r];
    // With no text and no set sizes there is nothing to place, so not even the background is
    // painted.
    if (!(W > 0.0f) || !(H > 0.0f)) return;

    const std::string_view pos = t.position;
    // "middle_center" splits into "middle" and "center". A text without an underscore lands top
    // right; with one, an unknown first half means bottom and an unknown second half means right.
    const std::size_t cut = pos.find('_');
    const std::string_view vertical = cut == std::string_view::npos ? "top" : pos.substr(0, cut);
    const std::string_view horizontal = cut == std::string_view::npos ? std::string_view() : pos.substr(cut + 1);
    const float x0 = horizontal == "left"     ? pane.min.x + 10.0f
                     : horizontal == "center" ? (pane.min.x + pane.max.x) / 2 - W / 2
                                              : pane.max.x - 10.0f - W;
    const float y0 = vertical == "top"      ? pane.min.y + 10.0f
                     : vertical == "middle" ? (pane.min.y + pane.max.y) / 2 - H / 2
                                            : pane.max.y - 10.0f - H;
    const Rect table{{x0, y0}, {x0 + W, y0 + H}};
    painter.rect_filled(table, color_from_rgba_word(t.bgcolor), 0.0f);

    // One more edge than there are columns or rows, so a box can read its far side at last + 1.
    // Widths 50 and 30 from x 10 give edges 10, 60 and 90, and a merge of both columns spans 10 to
    // 90.
    std::array<float, kTableSide + 1> xs{}, ys{};
    xs[0] = x0;
    ys[0] = y0;
    for (std::size_t c = 0; c < cols; ++c) xs[c + 1] = xs[c] + widths[c];
    for (std::size_t r = 0; r < rows; ++r) ys[r + 1] = ys[r] + heights[r];
    const Rgba border = color_from_rgba_word(t.border_color);
    const bool borders = t.border_width > 0.0 && border.a > 0;
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) {
            if (covered(c, r)) continue;
            std::size_t last_c = c, last_r = r;
            const std::int32_t first = any_merge ? s.first_merge[c + r * cols] : -1;
            if (first >= 0) {
                const series::DrawnCellMerge* m = &t.merges[std::size_t(first)];
                last_c = std::size_t(std::min<std::uint64_t>(m->end_column, cols - 1));
                last_r = std::size_t(std::min<std::uint64_t>(m->end_row, rows - 1));
                // An inverted range paints the cell alone.
                last_c = std::max(last_c, c);
                last_r = std::max(last_r, r);
            }
            const series::DrawnTableCell& cell = t.cells[c + r * cols];
            const Rect box{{xs[c], ys[r]}, {xs[last_c + 1], ys[last_r + 1]}};
            painter.rect_filled(box, color_from_rgba_word(cell.bgcolor), 0.0f);
            if (borders) painter.rect_stroke(box, border, 0.0f, float(t.border_width));
            // Cells outside the pane skip only the text, which saves wrapping it again.
            if (cell.text.empty() || !overlaps(box, pane)) continue;
            // Needed again because the measuring pass reused this one object for every cell.
            wrap_text(painter, cell_font(cell), cell.text, kCellWrap, text);
            // The insets of 6 and 3 px a side match the 12 and 6 px added when measuring, so a
            // cell sized by its own text fits it exactly.
            const Rect inner{{box.min.x + 6.0f, box.min.y + 3.0f}, {box.max.x - 6.0f, box.max.y - 3.0f}};
            const float tx = cell.text_halign == "left"    ? inner.min.x
                             : cell.text_halign == "right" ? inner.max.x - text.size.x
                                                           : inner.center().x - text.size.x / 2;
            const float ty = cell.text_valign == "top"      ? inner.min.y
                             : cell.text_valign == "bottom" ? inner.max.y - text.size.y
                                                            : inner.center().y - text.size.y / 2;
            // A set width or height can be smaller than the text, so the text is clipped to its
            // box.
            painter.push_clip(box);
            painter.text({tx, ty}, cell_font(cell), color_from_rgba_word(cell.text_color), text.text);
            painter.pop_clip();
        }
    const Rgba frame = color_from_rgba_word(t.frame_color);
    if (t.frame_width > 0.0 && frame.a > 0) painter.rect_stroke(table, frame, 0.0f, float(t.frame_width));
}

}  // namespace orv::app::scripted
