// The rows of the paper tables (positions, working orders, fills), shared
// with the strategy tester's and the lab's tables in look.
#pragma once

#include "app/theme.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::app {

class WidgetUi;

struct PaperColumn {
    std::string_view title;
    float width = 0.0f;
};
struct PaperCell {
    std::string text;
    Rgba colour;
};

inline constexpr float kPaperRowHeight = 24.0f;

// Where a table's columns stand in a view narrower than they are: the
// columns scrolled sideways by `scroll_x`, and, when the rows have a button
// in their last column, that column kept at the view's right edge, so every
// row's button is in reach at any width.
struct PaperTableView {
    float width = 0.0f;  // the view's width; the columns' own width when they fit
    float scroll_x = 0.0f;
    bool action_column = false;
    std::span<const PaperColumn> columns{};  // the columns as laid out in the view
};

// The sum of the columns' widths.
float paper_columns_width(std::span<const PaperColumn> columns);

// The columns narrowed towards `width` before the view has to scroll them
// sideways: each but a last action column gives up to a third of its width,
// in proportion to it, so that the values (a position's P&L beside the kept
// Close button) are seen whole at the sizes a laptop shows.
void fit_paper_columns(std::span<PaperColumn> columns, float width, bool action_column);

void paper_table_header(WidgetUi& ui, Rgba line, Rgba text, std::span<const PaperColumn> columns,
                        const PaperTableView& view);
// True when the row's action button was clicked.
bool paper_table_row(WidgetUi& ui, const ThemePalette& palette, std::span<const PaperColumn> columns,
                     std::span<const PaperCell> cells, std::optional<std::string_view> action, std::uint64_t row_key,
                     const PaperTableView& view, bool enabled = true);
void paper_empty_text(WidgetUi& ui, const ThemePalette& palette, std::string_view text);

}  // namespace orv::app
