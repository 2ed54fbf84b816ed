/*
 * Each half of the row is drawn through a temporary WidgetUi of its own, and the parent layout
 * learns the row's height only afterwards, from where the two column cursors stopped.
 */
#include "app/widgets/field_row.hpp"

#include "app/widgets/labels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::app {

// With 301 available the result is floor(289 / 2) = 144; at 12 or less it is 0, never negative.
float field_column_width(float available) { return std::floor(std::max(0.0f, available - kFieldRowGap) * 0.5f); }

void two_field_row(WidgetUi& ui, const ThemePalette& palette, const FieldColumn& left, const FieldColumn& right) {
    const float width = field_column_width(ui.available_width());
    // A zero-high slot gives the row's top with the usual spacing before it.
    const Vec2 top = ui.allocate({0.0f, 0.0f}).min;
    float bottom = top.y;
    const FieldColumn* columns[] = {&left, &right};
    for (int i = 0; i < 2; ++i) {
        const float x = top.x + float(i) * (width + kFieldRowGap);
        // The bottom is left open because a field's height is known only once it has been drawn.
        const Rect area{{x, top.y}, {x + width, std::numeric_limits<float>::infinity()}};
        WidgetUi column(ui.ctx(), ui.painter(), area, ui.id(i == 0 ? "field-left" : "field-right"));
        column.spacing = ui.spacing;
        column.interaction_height = ui.interaction_height;
        column.set_clip(ui.clip());
        field_label(column, palette[kWeakText], columns[i]->label);
        if (columns[i]->field) columns[i]->field(column, width);
        bottom = std::max(bottom, column.cursor().y);
    }
    // The columns moved only their own cursors, so the parent has to skip their height itself.
    ui.add_space(bottom - top.y);
}

}  // namespace orv::app
