// The per-kind tables of the drawing tools.
#include "app/chart/mod/drawing_tools.hpp"

#include <algorithm>
#include <array>

namespace orv::app {

namespace {

using T = DrawTool;
// Every kind once, in the order all tools are listed: the shortcuts page and
// the agent's drawings tool.
constexpr std::array kToolOrder{
    T::Cross, T::Eraser, T::TrendLine, T::TrendAngle, T::InfoLine, T::Ray, T::ExtendedLine, T::Arrow,
    T::HorizontalLine, T::HorizontalRay, T::VerticalLine, T::CrossLine, T::ParallelChannel, T::DisjointChannel,
    T::FlatTopBottom, T::RegressionTrend, T::FibRetracement, T::FibExtension, T::FibChannel, T::FibTimeZones,
    T::TrendBasedFibTime, T::FibCircles, T::FibSpiral, T::FibSpeedResistanceArcs, T::FibWedge,
    T::FibSpeedResistanceFan, T::Pitchfan, T::GannFan, T::GannBox, T::GannSquare, T::GannSquareFixed, T::Pitchfork,
    T::SchiffPitchfork, T::ModifiedSchiffPitchfork, T::InsidePitchfork, T::Path, T::Triangle, T::TrianglePattern,
    T::HeadAndShoulders, T::AbcdPattern, T::XabcdPattern, T::CypherPattern, T::ThreeDrivesPattern, T::CyclicLines,
    T::TimeCycles, T::SineLine, T::ElliottImpulseWave, T::ElliottCorrectionWave, T::ElliottTriangleWave,
    T::ElliottWxy, T::ElliottTripleComboWave, T::LongPosition, T::ShortPosition, T::AnchoredVwap,
    T::FixedRangeVolumeProfile, T::AnchoredVolumeProfile, T::BarsPattern, T::GhostFeed, T::PositionForecast,
    T::Sector, T::PriceRange, T::DateRange, T::DatePriceRange, T::Rectangle, T::RotatedRectangle, T::Ellipse,
    T::Circle, T::Polyline, T::Curve, T::DoubleCurve, T::Arc, T::ArrowMarker, T::Brush, T::Highlighter, T::Text,
    T::PriceLabel, T::PriceNote, T::Note, T::Pin, T::Comment, T::Callout, T::Signpost, T::Table, T::Image,
    T::SocialPost, T::Icon, T::ArrowUp, T::ArrowDown, T::Measure, T::Zoom};
static_assert(kToolOrder.size() == draw_tool_count);


struct DrawToolRow {
    std::string_view label;
    std::int8_t points;
    char32_t glyph;
};

// In `DrawTool` order.
constexpr DrawToolRow kDrawToolRows[] = {
    {"Cross", 0, 0xE1D8},
    {"Eraser", 0, 0xE21E},
    {"Zoom in", 0, 0xE310},
    {"Measure", 0, 0xE6B8},
    {"Trend line", 2, 0xE6D2},
    {"Ray", 2, 0xE092},
    {"Extended line", 2, 0xEB06},
    {"Arrow", 2, 0xE092},
    {"Horizontal line", 1, 0xE32A},
    {"Horizontal ray", 1, 0xE06C},
    {"Vertical line", 1, 0xED70},
    {"Cross line", 1, 0xE3D4},
    {"Parallel channel", 3, 0xECC6},
    {"Fib retracement", 2, 0xE5A2},
    {"Trend-based fib extension", 3, 0xE2F4},
    {"Pitchfork", 3, 0xE27E},
    {"Path", -1, 0xE6D4},
    {"Triangle", 3, 0xE4B0},
    {"Long position", 1, 0xE4AE},
    {"Short position", 1, 0xE4AC},
    {"Price range", 2, 0xEB04},
    {"Date range", 2, 0xEB06},
    {"Date and price range", 2, 0xE6B8},
    {"Rectangle", 2, 0xE3F0},
    {"Ellipse", 2, 0xE18A},
    {"Brush", 0, 0xE6F0},
    {"Text", 1, 0xE48A},
    {"Arrow mark up", 1, 0xE52E},
    {"Arrow mark down", 1, 0xE518},
    {"Anchored VWAP", 1, 0xE5D8},
    {"Fixed range volume profile", 2, 0xE152},
    {"Anchored volume profile", 1, 0xE50E},
    {"Regression trend", 2, 0xE156},
    {"Price label", 1, 0xE478},
    {"Highlighter", 0, 0xEC76},
    {"Fib time zones", 2, 0xE546},
    {"Info line", 2, 0xE2CE},
    {"Price note", 2, 0xE34C},
    {"Fib channel", 3, 0xE154},
    {"Elliott impulse wave", 6, 0xE802},
    {"Elliott correction wave", 4, 0xEA9A},
    {"Disjoint channel", 3, 0xECC6},
    {"Fib speed resistance fan", 2, 0xE27E},
    {"Bars pattern", 2, 0xE150},
    {"Flat top/bottom", 3, 0xE8B6},
    {"Head and shoulders", 7, 0xEAA0},
    {"Trend angle", 2, 0xE7BC},
    {"Gann fan", 2, 0xE278},
    {"Elliott triangle wave", 6, 0xEAA0},
    {"Elliott WXY", 4, 0xE6D4},
    {"Schiff pitchfork", 3, 0xE27E},
    {"Modified Schiff pitchfork", 3, 0xE27E},
    {"Elliott triple combo", 6, 0xE6D4},
    {"Inside pitchfork", 3, 0xE27E},
    {"Trend-based fib time", 3, 0xE546},
    {"Rotated rectangle", 3, 0xECC6},
    {"Pitchfan", 3, 0xE278},
    {"ABCD pattern", 4, 0xE6D4},
    {"Cyclic lines", 2, 0xE546},
    {"Fib circles", 2, 0xE192},
    {"XABCD pattern", 5, 0xE6D4},
    {"Fib speed resistance arcs", 2, 0xE598},
    {"Callout", 2, 0xE16C},
    {"Gann box", 2, 0xEC8C},
    {"Cypher pattern", 5, 0xE6D0},
    {"Three drives pattern", 7, 0xEB58},
    {"Fib spiral", 2, 0xE9FA},
    {"Gann square", 2, 0xE462},
    {"Triangle pattern", 4, 0xEAA0},
    {"Fib wedge", 3, 0xE18C},
    {"Curve", 3, 0xEB00},
    {"Double curve", 4, 0xEA9A},
    {"Time cycles", 2, 0xE492},
    {"Sine line", 2, 0xEA9A},
    {"Arc", 3, 0xE598},
    {"Ghost feed", 2, 0xE62A},
    {"Polyline", -1, 0xE6D0},
    {"Circle", 2, 0xE18A},
    {"Signpost", 2, 0xE318},
    {"Position forecast", 2, 0xE4AE},
    {"Gann square fixed", 2, 0xE462},
    {"Sector", 3, 0xE18C},
    {"Arrow marker", 2, 0xE52E},
    {"Note", 1, 0xE34C},
    {"Pin", 1, 0xE3E2},
    {"Comment", 1, 0xE178},
    {"Icons picker", 1, 0xEC5E},
    {"Table", 2, 0xE476},
    {"Image", 2, 0xE2CA},
    {"X Posts and Ideas", 1, 0xE2E6},
};
static_assert(std::size(kDrawToolRows) == draw_tool_count);

constexpr DrawIconInfo kDrawIconRows[] = {
    {0xE46A, "Star"},     {0xE244, "Flag"},     {0xE47C, "Target"},   {0xE184, "Check"},
    {0xE4E2, "Warning"},  {0xE2DE, "Lightning"}, {0xE242, "Fire"},    {0xE2A8, "Heart"},
    {0xE0CE, "Bell"},     {0xE0EA, "Bookmark"}, {0xE1EC, "Diamond"},  {0xE436, "Smiley"},
    {0xE4AE, "Trend up"}, {0xE4AC, "Trend down"}, {0xE2CE, "Info"},   {0xE4F6, "Cross"},
};

const DrawToolRow& draw_tool_row(DrawTool tool) {
    const auto i = static_cast<std::size_t>(tool);
    return kDrawToolRows[i < std::size(kDrawToolRows) ? i : 0];
}

template <std::size_t N>
bool draw_tool_one_of(DrawTool t, const DrawTool (&list)[N]) {
    return std::find(std::begin(list), std::end(list), t) != std::end(list);
}

}  // namespace

std::span<const DrawTool> draw_tool_order() { return kToolOrder; }

std::string_view drawing_tool_label(DrawTool tool) { return draw_tool_row(tool).label; }
std::int64_t drawing_tool_points(DrawTool tool) { return draw_tool_row(tool).points; }
char32_t drawing_tool_icon(DrawTool tool) { return draw_tool_row(tool).glyph; }

DrawIconInfo draw_icon_info(DrawIcon icon) {
    const auto i = static_cast<std::size_t>(icon);
    return kDrawIconRows[i < std::size(kDrawIconRows) ? i : 0];
}

std::string reference_link_label(const std::optional<ReferenceLink>& link) {
    if (!link) return "Add a public link";
    return std::string(post_kind_caption(link->kind)) + " \u00B7 " + link->title;
}

ChartTable new_chart_table() { return ChartTable{{{"", ""}, {"", ""}}}; }

DrawStyle default_drawing_style(DrawTool tool) {
    using T = DrawTool;
    DrawStyle s;
    static constexpr T thin[] = {T::HorizontalLine, T::HorizontalRay, T::VerticalLine, T::CrossLine, T::PriceRange,
                                 T::DateRange, T::DatePriceRange, T::FixedRangeVolumeProfile, T::AnchoredVolumeProfile};
    static constexpr T fib_grey[] = {T::FibRetracement, T::FibExtension, T::FibTimeZones, T::TrendBasedFibTime,
                                     T::CyclicLines};
    static constexpr T red[] = {T::Pitchfork, T::SchiffPitchfork, T::ModifiedSchiffPitchfork, T::InsidePitchfork,
                                T::ArrowDown};
    static constexpr T purple_shapes[] = {T::Triangle, T::Rectangle, T::Ellipse, T::RotatedRectangle, T::GannBox,
                                          T::GannSquare, T::Circle, T::GannSquareFixed, T::Sector};
    static constexpr T notes[] = {T::PriceNote, T::Callout, T::Signpost, T::Note, T::Pin, T::Comment, T::Table,
                                  T::SocialPost};
    if (draw_tool_one_of(tool, thin)) s.width = 1;
    else if (draw_tool_one_of(tool, fib_grey)) s.color = 0x787B86FF, s.width = 1;
    else if (tool == T::TimeCycles) s.color = 0x787B86FF, s.fill = 0x2962FF1A, s.width = 1;
    else if (draw_tool_one_of(tool, red)) s.color = 0xF23645FF;
    else if (tool == T::ArrowUp) s.color = 0x089981FF;
    else if (tool == T::AnchoredVwap) s.color = 0x1E88E5FF;
    else if (tool == T::Brush) s.color = 0x00BCD4FF;
    else if (tool == T::Highlighter) s.color = 0xE8AB2457, s.width = 12;
    else if (tool == T::BarsPattern) s.color = 0xAB68E9FF, s.width = 1;
    else if (tool == T::GhostFeed) s.color = 0xAB68E999, s.width = 1;
    else if (draw_tool_one_of(tool, purple_shapes)) s.color = 0x9C27B0FF, s.fill = 0x9C27B033;
    else if (draw_tool_one_of(tool, notes)) s.width = 1, s.fill = 0x26354FFF;
    else if (tool == T::PositionForecast) s.line = LineStyle::Dashed;
    else if (tool == T::Icon) s.font = 24;
    else if (tool == T::Image) s.fill = 0xFFFFFFFF;
    return s;
}

DrawStyle new_drawing_style(const DrawStyleDefaults& saved, DrawTool tool) {
    if (auto it = saved.find(tool); it != saved.end()) return it->second;
    return default_drawing_style(tool);
}

}  // namespace orv::app
