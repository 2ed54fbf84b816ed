/*
 * Draws the colour controls that suit a chart's type and reports whether one of them changed the
 * style. `colour_rows_of` folds the chart types into five row sets, and both public functions
 * switch on its result: one lists the labels, the other draws controls that write straight into
 * the caller's style. The labels are spelled out in both, so a renamed or added row has to be
 * changed in each.
 */
#include "app/settings/settings_chart_colours.hpp"

#include "app/settings/form_rows.hpp"
#include "app/widgets/choices.hpp"
#include "app/widgets/colour_swatch.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/widget_ui.hpp"

namespace orv::app {

namespace {

constexpr std::string_view kChartTypeHeading = "Chart type";
constexpr std::string_view kPrevCloseLabel = "Color bars based on previous close";
constexpr float kChartColourSwatch = 26.0f;

enum class ColourRows : std::uint8_t { Candles, Line, Area, Baseline, HighLow };

// Types not named here fall through to the candle rows, and so does a type added later until it
// gets a case.
ColourRows colour_rows_of(ChartType kind) {
    switch (kind) {
        case ChartType::Line:
        case ChartType::LineMarkers:
        case ChartType::StepLine: return ColourRows::Line;
        case ChartType::Area: return ColourRows::Area;
        case ChartType::Baseline: return ColourRows::Baseline;
        case ChartType::HighLow: return ColourRows::HighLow;
        default: return ColourRows::Candles;
    }
}

// A labelled row with one colour.
bool single_colour_row(WidgetUi& ui, FontAtlas& fonts, const ThemePalette& palette, std::string_view label,
                       std::uint32_t& colour) {
    // Set from inside the row's callback, which captures it by reference, and read once the row
    // has been drawn. The swatch's id comes from the label, so single rows drawn together need
    // different labels.
    bool changed = false;
    ui_fixed_row(ui, palette, kColourPairLabelWidth, label, [&](WidgetUi& row) {
        const Rect r = row.allocate({kChartColourSwatch, kChartColourSwatch});
        changed = color_swatch_button(row.ctx(), fonts, row.painter(), palette, r, row.id(label), colour);
    });
    return changed;
}

}  // namespace

std::vector<std::string_view> chart_colour_row_labels(ChartType kind) {
    switch (colour_rows_of(kind)) {
        case ColourRows::Line: return {"Line"};
        case ColourRows::Area: return {"Line", "Fill"};
        case ColourRows::Baseline: return {"Colours"};
        case ColourRows::HighLow: return {"Bars"};
        // Leaves the switch so that the candle labels also serve as the return after it.
        case ColourRows::Candles: break;
    }
    return {"Body", "Borders", "Wick"};
}

bool chart_colour_settings(WidgetUi& ui, FontAtlas& fonts, const ThemePalette& palette, ChartStyle& s) {
    group_heading(ui, palette[kStrongText], kChartTypeHeading);
    // Gathered with `|=`, which always evaluates its right side; `||` would skip drawing the rows
    // after the first one that changed.
    bool changed = false;
    switch (colour_rows_of(s.kind)) {
        case ColourRows::Line: changed |= single_colour_row(ui, fonts, palette, "Line", s.line_color); break;
        case ColourRows::Area:
            changed |= single_colour_row(ui, fonts, palette, "Line", s.line_color);
            changed |= colour_pair_row(ui, fonts, palette, "Fill", nullptr, s.area_top, s.area_bottom);
            break;
        case ColourRows::Baseline:
            changed |= colour_pair_row(ui, fonts, palette, "Colours", nullptr, s.baseline_up, s.baseline_down);
            break;
        // Shares `line_color` with the line and area types, so a colour picked here also shows
        // after switching to one of those.
        case ColourRows::HighLow: changed |= single_colour_row(ui, fonts, palette, "Bars", s.line_color); break;
        case ColourRows::Candles:
            changed |= check_box(ui, palette, s.color_on_prev_close, kPrevCloseLabel).changed;
            changed |= colour_pair_row(ui, fonts, palette, "Body", &s.show_body, s.up_body, s.down_body);
            changed |= colour_pair_row(ui, fonts, palette, "Borders", &s.show_borders, s.up_border, s.down_border);
            changed |= colour_pair_row(ui, fonts, palette, "Wick", &s.show_wick, s.up_wick, s.down_wick);
            break;
    }
    return changed;
}

}  // namespace orv::app
