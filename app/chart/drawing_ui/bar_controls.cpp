/*
 * Answers, from the kind of drawing alone, which controls the bar offers, and converts the values
 * behind the picture and table controls. The answers come from fixed lists and switches, and an
 * empty text or a default BarToggles means that the control is left out. The table functions build
 * on each other: reshaping first makes sure that a table exists, and the shape is read back within
 * the same limits.
 */
#include "app/chart/drawing_ui/bar_controls.hpp"

#include "app/chart/mod/drawing_tools.hpp"

#include <algorithm>

namespace orv::app {

namespace {

using T = DrawTool;

template <std::size_t N>
bool bar_kind_listed(DrawTool t, const DrawTool (&list)[N]) {
    return std::find(std::begin(list), std::end(list), t) != std::end(list);
}

// Kinds must be listed here to get a fill swatch, so a new kind has none until it is added.
constexpr DrawTool kBarFillKinds[] = {T::ParallelChannel,
                                      T::Triangle,
                                      T::PriceRange,
                                      T::DateRange,
                                      T::DatePriceRange,
                                      T::Rectangle,
                                      T::Ellipse,
                                      T::RegressionTrend,
                                      T::PriceNote,
                                      T::DisjointChannel,
                                      T::FlatTopBottom,
                                      T::RotatedRectangle,
                                      T::Callout,
                                      T::GannBox,
                                      T::CypherPattern,
                                      T::GannSquare,
                                      T::FibWedge,
                                      T::TimeCycles,
                                      T::Arc,
                                      T::Polyline,
                                      T::Circle,
                                      T::Signpost,
                                      T::GannSquareFixed,
                                      T::Sector,
                                      T::Note,
                                      T::Pin,
                                      T::Comment,
                                      T::Table,
                                      T::SocialPost};
// This list works the other way round: kinds named here lose the stroke list, and a new kind gets
// one by default.
constexpr DrawTool kBarNoStrokeKinds[] = {
    T::PriceLabel, T::Highlighter, T::BarsPattern, T::FibCircles, T::FibSpeedResistanceArcs,
    T::FibSpiral,  T::GhostFeed,   T::ArrowMarker, T::Icon,       T::Image};
constexpr std::uint8_t kBarWidths[] = {1, 2, 3, 4};
constexpr std::uint8_t kBarHighlighterWidths[] = {4, 8, 12, 16, 20, 24};

constexpr std::string_view kBarExtendRight = "Extend right";
constexpr std::string_view kBarExtendLinesRight = "Extend lines right";

}  // namespace

bool bar_shows_colour(DrawTool tool) { return tool != T::Image; }
// A picture is not in the list although its fill is in use: the low byte holds its transparency,
// which has a control of its own.
bool bar_shows_fill(DrawTool tool) { return bar_kind_listed(tool, kBarFillKinds); }
bool bar_shows_width(DrawTool tool) { return tool != T::PriceLabel && tool != T::Icon && tool != T::Image; }
bool bar_shows_stroke(DrawTool tool) { return !bar_kind_listed(tool, kBarNoStrokeKinds); }

std::span<const std::uint8_t> bar_width_choices(DrawTool tool) {
    // Both arrays have static storage, so the returned span stays valid after the call.
    if (tool == T::Highlighter) return kBarHighlighterWidths;
    return kBarWidths;
}

std::string_view bar_text_hint(DrawTool tool) {
    switch (tool) {
        case T::Text:
        case T::ArrowUp:
        case T::ArrowDown: return "Text";
        case T::PriceNote: return "Note";
        case T::Callout: return "Callout text";
        case T::Signpost: return "Signpost text";
        case T::ArrowMarker: return "Arrow text";
        case T::Note: return "Note text";
        case T::Pin: return "Pin text";
        case T::Comment: return "Comment text";
        default: return {};
    }
}

BarToggles bar_toggles(DrawTool tool) {
    // Looked up after the switch, for kinds that fall to its default. A kind with a case above
    // never reaches this list, so adding it here would change nothing.
    static constexpr DrawTool level_labels[] = {
        T::FibTimeZones, T::FibSpeedResistanceFan,  T::TrendBasedFibTime, T::Pitchfan,
        T::FibCircles,   T::FibSpeedResistanceArcs, T::GannBox,           T::GannSquare,
        T::FibWedge,     T::GannSquareFixed};
    switch (tool) {
        case T::TrendLine:
        case T::Arrow:
        case T::RegressionTrend:
        case T::DisjointChannel:
        // The values are, in order, the left toggle, the right toggle's text and the labels
        // toggle's text.
        case T::FlatTopBottom: return {true, kBarExtendRight, {}};
        case T::InfoLine: return {true, kBarExtendRight, "Measurements"};
        case T::FibChannel: return {true, kBarExtendRight, "Level labels"};
        case T::HeadAndShoulders: return {true, kBarExtendRight, "Pattern labels"};
        case T::TrendAngle: return {true, kBarExtendRight, "Angle in degrees"};
        case T::FibRetracement:
        // The fill lines extend to the right alone, so there is no left toggle while the right one
        // has a text.
        case T::FibExtension: return {false, kBarExtendLinesRight, "Price labels"};
        case T::HorizontalLine:
        case T::HorizontalRay: return {false, {}, "Price labels"};
        case T::ElliottImpulseWave: return {false, {}, "Wave numbers"};
        case T::ElliottCorrectionWave:
        case T::ElliottTriangleWave:
        case T::ElliottWxy:
        case T::ElliottTripleComboWave: return {false, {}, "Wave letters"};
        case T::AbcdPattern:
        case T::XabcdPattern:
        case T::CypherPattern:
        case T::ThreeDrivesPattern: return {false, {}, "Point labels and ratios"};
        case T::TrianglePattern: return {false, {}, "Pattern labels"};
        case T::PositionForecast: return {false, {}, "Measurements"};
        case T::GannFan: return {false, {}, "Ratio labels"};
        default: break;
    }
    if (bar_kind_listed(tool, level_labels)) return {false, {}, "Level labels"};
    return {};
}

int image_transparency(std::uint32_t fill) {
    const int a = int(fill & 0xFFu);
    // Alpha sits in the low byte, and 127 rounds the division to the nearest percent. Alpha 128
    // gives (12800 + 127) / 255 = 50, so the transparency is 50.
    return 100 - (a * 100 + 127) / 255;
}

std::uint32_t image_fill_for_transparency(int transparency) {
    const int t = std::clamp(transparency, 0, 100);
    // For 50 this gives (12750 + 50) / 100 = 128, which image_transparency reads back as 50. Whole
    // percents from 0 to 100 survive the round trip, so the field does not drift while it is
    // dragged.
    return 0xFFFFFF00u | std::uint32_t(((100 - t) * 255 + 50) / 100);
}

std::pair<int, int> chart_table_shape(const std::optional<ChartTable>& table) {
    if (!table || table->rows.empty()) return {1, 1};
    // The columns are counted in the first row alone, so a ragged table is described by that row.
    // The clamp turns an empty first row into one column.
    return {std::clamp(int(table->rows.size()), 1, kTableMaxSide),
            std::clamp(int(table->rows.front().size()), 1, kTableMaxSide)};
}

void give_default_table(std::optional<ChartTable>& table) {
    // Fills in a missing table only; one that is present but has no rows is left as it is.
    if (!table) table = new_chart_table();
}

void reshape_chart_table(std::optional<ChartTable>& table, int rows, int columns) {
    give_default_table(table);
    rows = std::clamp(rows, 1, kTableMaxSide);
    columns = std::clamp(columns, 1, kTableMaxSide);
    // Shrinking drops the text of the rows and columns cut off at the end, and growing again
    // brings back empty cells. Resizing each row also evens out a ragged table.
    table->rows.resize(std::size_t(rows));
    for (auto& row : table->rows) row.resize(std::size_t(columns));
}

}  // namespace orv::app
