// Two fields side by side in a form, each with its label above it, sharing the
// form's width in two equal columns.
#pragma once

#include "app/widgets/widget_ui.hpp"

#include <functional>
#include <string_view>

namespace orv::app {

// One column: its label, and the field drawn under it as wide as the column.
struct FieldColumn {
    std::string_view label;
    std::function<void(WidgetUi& column, float width)> field;
};

inline constexpr float kFieldRowGap = 12.0f;

// The width of each column of a row `available` wide: floor((available − 12) / 2).
float field_column_width(float available);

// The two columns, 12 points apart, each with its label in weak text over its
// field; the row is as tall as the taller column.
void two_field_row(WidgetUi& ui, const ThemePalette& palette, const FieldColumn& left, const FieldColumn& right);

}  // namespace orv::app
