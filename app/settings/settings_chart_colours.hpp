// The colours of the active chart's type on the settings view's "Chart"
// page, laid out as form rows; a change goes to the chart at once.
#pragma once

#include "app/chart/mod/saved.hpp"
#include "app/ui/painter.hpp"

#include <string_view>
#include <vector>

namespace orv::app {

class FontAtlas;
class WidgetUi;

// The labels of the rows shown for a chart type, top to bottom.
std::vector<std::string_view> chart_colour_row_labels(ChartType kind);

// Draws the rows for `style`'s type; true when a row changed the style.
bool chart_colour_settings(WidgetUi& ui, FontAtlas& fonts, const ThemePalette& palette, ChartStyle& style);

}  // namespace orv::app
