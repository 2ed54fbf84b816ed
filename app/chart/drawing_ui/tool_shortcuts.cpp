/*
 * Holds one fixed table of tools with their shortcut texts and reads it in both directions, from a
 * tool to its text and from a text back to its tool. Both lookups walk the table from the top and
 * stop at the first match. The text shown beside a tool and the text that finds it are the same
 * entry, so changing a row changes both. No text stands in two rows now; if one were added twice,
 * the upper row would win.
 */
#include "app/chart/drawing_ui/tool_shortcuts.hpp"

#include <utility>

namespace orv::app {

namespace {

using T = DrawTool;

// In the order the keys try them.
constexpr std::pair<DrawTool, std::string_view> kShortcuts[] = {
    {T::Cross, "Esc"},
    {T::Eraser, "Alt Shift E"},
    {T::TrendLine, "Alt T"},
    {T::TrendAngle, "Alt Shift ,"},
    {T::InfoLine, "Alt Shift 5"},
    {T::Ray, "Alt Shift Y"},
    {T::ExtendedLine, "Alt Shift X"},
    {T::Arrow, "Alt Shift W"},
    {T::HorizontalLine, "Alt H"},
    {T::HorizontalRay, "Alt Shift H"},
    {T::VerticalLine, "Alt V"},
    {T::CrossLine, "Alt C"},
    {T::ParallelChannel, "Alt Shift C"},
    {T::DisjointChannel, "Alt Shift 0"},
    {T::FlatTopBottom, "Alt Shift -"},
    {T::RegressionTrend, "Alt Shift 1"},
    {T::FibRetracement, "Alt F"},
    {T::FibExtension, "Alt Shift F"},
    {T::FibChannel, "Alt Shift 7"},
    {T::FibTimeZones, "Alt Shift 4"},
    {T::TrendBasedFibTime, "Alt Shift F11"},
    {T::FibCircles, "Alt Shift '"},
    {T::FibSpiral, "Alt F7"},
    {T::FibSpeedResistanceArcs, "Alt Shift F2"},
    {T::FibWedge, "Alt F10"},
    {T::FibSpeedResistanceFan, "Alt Shift ["},
    {T::Pitchfan, "Alt Shift ;"},
    {T::GannFan, "Alt Shift ."},
    {T::GannBox, "Alt Shift `"},
    {T::GannSquare, "Alt F8"},
    {T::GannSquareFixed, "Alt 9"},
    {T::Pitchfork, "Alt Shift K"},
    {T::SchiffPitchfork, "Alt Shift F7"},
    {T::ModifiedSchiffPitchfork, "Alt Shift F8"},
    {T::InsidePitchfork, "Alt Shift F10"},
    {T::Path, "Alt Shift P"},
    {T::Triangle, "Alt Shift I"},
    {T::TrianglePattern, "Alt F9"},
    {T::HeadAndShoulders, "Alt Shift ="},
    {T::AbcdPattern, "Alt Shift /"},
    {T::XabcdPattern, "Alt Shift F1"},
    {T::CypherPattern, "Alt F5"},
    {T::ThreeDrivesPattern, "Alt F6"},
    {T::CyclicLines, "Alt Shift \\"},
    {T::TimeCycles, "Alt 1"},
    {T::SineLine, "Alt 2"},
    {T::ElliottImpulseWave, "Alt Shift 8"},
    {T::ElliottCorrectionWave, "Alt Shift 9"},
    {T::ElliottTriangleWave, "Alt Shift F5"},
    {T::ElliottWxy, "Alt Shift F6"},
    {T::ElliottTripleComboWave, "Alt Shift F9"},
    {T::LongPosition, "Alt Shift L"},
    {T::ShortPosition, "Alt Shift S"},
    {T::AnchoredVwap, "Alt Shift V"},
    {T::FixedRangeVolumeProfile, "Alt Shift G"},
    {T::AnchoredVolumeProfile, "Alt Shift A"},
    {T::BarsPattern, "Alt Shift ]"},
    {T::GhostFeed, "Alt 4"},
    {T::PositionForecast, "Alt 8"},
    {T::Sector, "Alt 0"},
    {T::PriceRange, "Alt Shift Q"},
    {T::DateRange, "Alt Shift D"},
    {T::DatePriceRange, "Alt Shift J"},
    {T::Rectangle, "Alt Shift R"},
    {T::RotatedRectangle, "Alt Shift F12"},
    {T::Ellipse, "Alt Shift O"},
    {T::Circle, "Alt 6"},
    {T::Polyline, "Alt 5"},
    {T::Curve, "Alt F11"},
    {T::DoubleCurve, "Alt F12"},
    {T::Arc, "Alt 3"},
    {T::ArrowMarker, "Alt F2"},
    {T::Brush, "Alt Shift B"},
    {T::Highlighter, "Alt Shift 3"},
    {T::Text, "Alt Shift T"},
    {T::PriceLabel, "Alt Shift 2"},
    {T::PriceNote, "Alt Shift 6"},
    {T::Note, "Alt F3"},
    {T::Pin, "Alt ["},
    {T::Comment, "Alt ]"},
    {T::Callout, "Alt Shift F3"},
    {T::Signpost, "Alt 7"},
    {T::Table, "Alt '"},
    {T::Image, "Alt ,"},
    {T::SocialPost, "Alt ."},
    {T::Icon, "Alt ;"},
    {T::ArrowUp, "Alt Shift U"},
    {T::ArrowDown, "Alt Shift N"},
    {T::Measure, "Alt Shift M"},
    {T::Zoom, "Alt Shift Z"},
};

}  // namespace

// The view returned points at a string literal in the table, so it stays valid for as long as the
// program runs and a caller may keep it.
std::string_view drawing_tool_shortcut(DrawTool tool) {
    for (const auto& [t, text] : kShortcuts)
        if (t == tool) return text;
    return {};
}

// The whole text is compared, exactly as the table spells it: Alt before Shift, one space between
// the parts, letters in upper case. "Alt T" gives TrendLine and "Alt Shift T" gives Text, while
// "Shift Alt T" or "alt t" gives nothing.
std::optional<DrawTool> tool_for_shortcut(std::string_view text) {
    for (const auto& [t, s] : kShortcuts)
        if (s == text) return t;
    return std::nullopt;
}

}  // namespace orv::app
