/*
 * Draws settings form rows made of a clipped label column on the left and controls to its right.
 * ui_fixed_row and colour_pair_row open a row, run the matching body function and close the row;
 * the body functions leave begin_row and end_row to whoever calls them. Colours and switches are
 * edited in place through the caller's references, and a bool tells the caller that something
 * changed.
 */
#include "app/settings/form_rows.hpp"

#include "app/widgets/choices.hpp"
#include "app/widgets/colour_swatch.hpp"
#include "app/widgets/widget_ui.hpp"

#include <algorithm>
#include <string>

namespace orv::app {

namespace {

constexpr float kFormSwatchSize = 26.0f;

void form_row_label(WidgetUi& ui, const ThemePalette& palette, float label_width, std::string_view label) {
    paint_form_row_label(ui.painter(), palette, ui.allocate({label_width, kFormRowLabelHeight}), label);
}

bool form_swatch(WidgetUi& ui, FontAtlas& fonts, const ThemePalette& palette, std::string_view id,
                 std::uint32_t& colour) {
    const Rect r = ui.allocate({kFormSwatchSize, kFormSwatchSize});
    return color_swatch_button(ui.ctx(), fonts, ui.painter(), palette, r, ui.id(id), colour);
}

}  // namespace

void paint_form_row_label(Painter& painter, const ThemePalette& palette, Rect column, std::string_view label) {
    const Vec2 size = painter.text_size(kFormRowLabelFont, label);
    // The clip ends 4 short of the column so a long label doesn't touch the controls. In a column
    // from 10 to 12 the edge would be 8, left of the start, so max holds it at 10 and nothing
    // shows.
    painter.push_clip({column.min, {std::max(column.min.x, column.max.x - 4.0f), column.max.y}});
    painter.text({column.min.x, column.center().y - size.y * 0.5f}, kFormRowLabelFont, palette[kWeakText], label);
    painter.pop_clip();
}

void label_widget_row_body(WidgetUi& ui, const ThemePalette& palette, float label_width, std::string_view label,
                           const RowControls& controls) {
    form_row_label(ui, palette, label_width, label);
    // An empty function leaves a row with just its label.
    if (controls) controls(ui);
}

void ui_fixed_row(WidgetUi& ui, const ThemePalette& palette, float label_width, std::string_view label,
                  const RowControls& controls) {
    // The label column is 34 high: the row is never lower than that.
    ui.begin_row(std::max(ui.interaction_height, kFormRowLabelHeight));
    label_widget_row_body(ui, palette, label_width, label, controls);
    ui.end_row();
}

void colour_pair_row_body(WidgetUi& ui, FontAtlas& fonts, const ThemePalette& palette, float label_width,
                          std::string_view label, bool* enabled, std::uint32_t& first, std::uint32_t& second,
                          bool& changed) {
    form_row_label(ui, palette, label_width, label);
    // The label is also the base of the widget names: "Up" gives "Up-on", "Up-first" and
    // "Up-second". Rows with equal labels build equal names.
    const std::string base(label);
    // A null `enabled` means a pair without a switch. `changed` is set here but not cleared, so
    // the caller must start it at false.
    if (enabled && check_box(ui, palette, *enabled, {}, base + "-on").changed) changed = true;
    // The swatches stay usable while the switch is off.
    if (form_swatch(ui, fonts, palette, base + "-first", first)) changed = true;
    if (form_swatch(ui, fonts, palette, base + "-second", second)) changed = true;
}

bool colour_pair_row(WidgetUi& ui, FontAtlas& fonts, const ThemePalette& palette, std::string_view label,
                     bool* enabled, std::uint32_t& first, std::uint32_t& second) {
    bool changed = false;
    ui.begin_row(std::max(ui.interaction_height, kFormRowLabelHeight));
    colour_pair_row_body(ui, fonts, palette, kColourPairLabelWidth, label, enabled, first, second, changed);
    ui.end_row();
    return changed;
}

}  // namespace orv::app
