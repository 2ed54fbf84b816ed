// The Seasonality tab's table: one row per year with its twelve months and
// the whole year, then the averages and the count of rises and falls.
// Columns never shrink below their widest number, so a narrow tab scrolls
// sideways instead of clipping.
#pragma once

#include "app/theme.hpp"
#include "app/ui/painter.hpp"
#include "app/widgets/scroll_area.hpp"
#include "series/profile.hpp"

#include <string>
#include <vector>

namespace orv::app {

class UiContext;

// "—" when missing; no negative zero; no decimals from 1000 on.
std::string format_fixed_decimals(double value, int decimals);

struct SeasonTableLayout {
    std::vector<const series::SeasonalityRow*> rows;  // newest first
    float year_w = 0.0f;
    float col_w = 0.0f;
    int decimals = 2;
    bool wide = false;
    float width = 0.0f;
};

// The widest cell text of the rows at `decimals`.
float seasonal_label_width(const Painter& painter, const std::vector<const series::SeasonalityRow*>& rows,
                           int decimals);
SeasonTableLayout seasonal_table_layout(const Painter& painter, std::vector<const series::SeasonalityRow*> rows,
                                        float available_width);

// Whether the year rows of a table `body_height` tall scroll under its
// header and summary rows: their handle then takes a gutter of its own at
// the table's right (`kScrollHandleRoom`), so that it covers no column; the
// table is laid out in the width left of it, as beside a scroll bar.
bool seasonal_rows_scroll(std::size_t rows, float body_height);

// Paints the table with its top-left at `origin` inside `view`; rows scroll
// under the header, their handle at `handle_right` (the gutter's right edge
// when they scroll, else `view`'s). Returns the rows' scroll, whose handle
// the caller takes and paints after the table's clip.
ScrollView seasonality_table(UiContext& ui, Painter& painter, const ThemePalette& p, const SeasonTableLayout& t,
                             Vec2 origin, Rect view, float handle_right);

}  // namespace orv::app
