/*
 * A row is opened at a fixed minimum height, its label slot is allocated and painted, and the
 * caller's controls then allocate from the same WidgetUi, which places them after the label. The
 * painting of the label is separate from the allocation, so it also works on a rectangle obtained
 * elsewhere.
 */
#include "app/widgets/form_rows.hpp"

#include "app/widgets/choices.hpp"
#include "app/widgets/widget_ui.hpp"

#include <algorithm>
#include <string>

namespace orv::app {

namespace {

void form_row_label(WidgetUi& ui, const ThemePalette& palette, float label_width, std::string_view label) {
    paint_form_row_label(ui.painter(), palette, ui.allocate({label_width, kFormRowLabelHeight}), label);
}

}  // namespace

void paint_form_row_label(Painter& painter, const ThemePalette& palette, Rect column, std::string_view label) {
    const Vec2 size = painter.text_size(kFormRowLabelFont, label);
    // In a column narrower than 4 points the right edge stops at the left one, so the clip is
    // empty rather than inverted.
    painter.push_clip({column.min, {std::max(column.min.x, column.max.x - 4.0f), column.max.y}});
    painter.text({column.min.x, column.center().y - size.y * 0.5f}, kFormRowLabelFont, palette[kWeakText], label);
    painter.pop_clip();
}

void label_widget_row_body(WidgetUi& ui, const ThemePalette& palette, float label_width, std::string_view label,
                           const RowControls& controls) {
    form_row_label(ui, palette, label_width, label);
    // Calling an empty std::function would throw; without controls the row is just its label.
    if (controls) controls(ui);
}

void ui_fixed_row(WidgetUi& ui, const ThemePalette& palette, float label_width, std::string_view label,
                  const RowControls& controls) {
    // The label column is 34 high: the row is never lower than that.
    ui.begin_row(std::max(ui.interaction_height, kFormRowLabelHeight));
    label_widget_row_body(ui, palette, label_width, label, controls);
    ui.end_row();
}

}  // namespace orv::app
