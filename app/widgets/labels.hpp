// The typography of dialogs, settings pages and panels: section labels,
// headings, field labels, provider headings with their "Beta" badge, small
// text, signed percentage chips, empty states and separators.
#pragma once

#include "app/ui/input.hpp"
#include "app/widgets/widget_ui.hpp"

#include <string>
#include <string_view>

namespace orv::app {

inline constexpr std::string_view kBetaBadge = "Beta";
inline constexpr std::string_view kBetaTooltip =
    "Not yet tried with a real account. Compare its prices with another source before relying on them.";

void section_label(WidgetUi& ui, const ThemePalette& palette, std::string_view text);
void group_heading(WidgetUi& ui, Rgba colour, std::string_view text);
// A form field's label above it: 2 of space, the text in the medium face at
// 12.5, and the next widget 2 closer than the usual spacing.
void field_label(WidgetUi& ui, Rgba colour, std::string_view text);
void provider_heading(WidgetUi& ui, const ThemePalette& palette, std::string_view title);
Response small_text(WidgetUi& ui, Rgba colour, std::string_view text);
void empty_state(WidgetUi& ui, const ThemePalette& palette, std::string_view icon, std::string_view message);
// 6 of space, a 1-point line across the whole available width, 6 of space.
void separator_line(WidgetUi& ui, Rgba colour);

// "+1.25%", "-0.40%", "0.00%"; empty for a value that is not finite.
std::string signed_percent_text(double value);
// A chip with the signed percentage, its left edge at x and centred on y.
void signed_value_text(Painter& painter, const ThemePalette& palette, float x, float y, double value);

// ASCII letters upper-cased; other bytes kept.
std::string ascii_upper(std::string_view text);

}  // namespace orv::app
