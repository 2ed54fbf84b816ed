// Settings fields laid out as rows: a label column of fixed width, the label
// vertically centred in it, then the row's controls on the same line.
#pragma once

#include "app/ui/painter.hpp"

#include <cstdint>
#include <functional>
#include <string_view>

namespace orv::app {

class FontAtlas;
class WidgetUi;

inline constexpr float kFormRowLabelHeight = 34.0f;
inline constexpr float kColourPairLabelWidth = 170.0f;
inline constexpr FontSpec kFormRowLabelFont{FontFamily::Proportional, 13.0f};
// What a settings form says after its Save went through.
inline constexpr std::string_view kFormSaved = "Saved.";

// Paints `label` in a label column: left-aligned, vertically centred, in weak
// text, cut 4 points before the column's right edge.
void paint_form_row_label(Painter& painter, const ThemePalette& palette, Rect column, std::string_view label);

// What a row adds after its label, on the same row.
using RowControls = std::function<void(WidgetUi&)>;

// The label column (`label_width` by 34, not clickable) and then `controls`;
// `ui` must be inside a row.
void label_widget_row_body(WidgetUi& ui, const ThemePalette& palette, float label_width, std::string_view label,
                           const RowControls& controls);
// A row across the available width holding the label column and `controls`.
void ui_fixed_row(WidgetUi& ui, const ThemePalette& palette, float label_width, std::string_view label,
                  const RowControls& controls);

}  // namespace orv::app
