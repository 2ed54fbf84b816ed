// The per-kind tables of the drawing tools.
#include "app/chart/mod/drawing_tools.hpp"

#include "app/ui/icons.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace orv::app {

namespace {

using T = DrawTool;
// One tool's caption and point count. The count is 0 for the cursors, Brush and Highlighter and -1
// for Path and Polyline, so test the sign before using it as a number of points.
struct DrawToolRow {
    std::string_view label;
    std::int8_t points;
};

// In `DrawTool` order.
constexpr DrawToolRow kDrawToolRows[] = {
    {"Cross", 0},
    {"Eraser", 0},
    {"Zoom in", 0},
    {"Measure", 0},
    {"Trend line", 2},
    {"Ray", 2},
    {"Extended line", 2},
    {"Arrow", 2},
    {"Horizontal line", 1},
    {"Horizontal ray", 1},
    {"Vertical line", 1},
    {"Cross line", 1},
    {"Parallel channel", 3},
    {"Fib retracement", 2},
    {"Trend-based fib extension", 3},
    {"Pitchfork", 3},
    {"Path", -1},
    {"Triangle", 3},
    {"Long position", 1},
    {"Short position", 1},
    {"Price range", 2},
    {"Date range", 2},
    {"Date and price range", 2},
    {"Rectangle", 2},
    {"Ellipse", 2},
    {"Brush", 0},
    {"Text", 1},
    {"Arrow mark up", 1},
    {"Arrow mark down", 1},
    {"Anchored VWAP", 1},
    {"Fixed range volume profile", 2},
    {"Anchored volume profile", 1},
    {"Regression trend", 2},
    {"Price label", 1},
    {"Highlighter", 0},
    {"Fib time zones", 2},
    {"Info line", 2},
    {"Price note", 2},
    {"Fib channel", 3},
    {"Elliott impulse wave", 6},
    {"Elliott correction wave", 4},
    {"Disjoint channel", 3},
    {"Fib speed resistance fan", 2},
    {"Bars pattern", 2},
    {"Flat top/bottom", 3},
    {"Head and shoulders", 7},
    {"Trend angle", 2},
    {"Gann fan", 2},
    {"Elliott triangle wave", 6},
    {"Elliott WXY", 4},
    {"Schiff pitchfork", 3},
    {"Modified Schiff pitchfork", 3},
    {"Elliott triple combo", 6},
    {"Inside pitchfork", 3},
    {"Trend-based fib time", 3},
    {"Rotated rectangle", 3},
    {"Pitchfan", 3},
    {"ABCD pattern", 4},
    {"Cyclic lines", 2},
    {"Fib circles", 2},
    {"XABCD pattern", 5},
    {"Fib speed resistance arcs", 2},
    {"Callout", 2},
    {"Gann box", 2},
    {"Cypher pattern", 5},
    {"Three drives pattern", 7},
    {"Fib spiral", 2},
    {"Gann square", 2},
    {"Triangle pattern", 4},
    {"Fib wedge", 3},
    {"Curve", 3},
    {"Double curve", 4},
    {"Time cycles", 2},
    {"Sine line", 2},
    {"Arc", 3},
    {"Ghost feed", 2},
    {"Polyline", -1},
    {"Circle", 2},
    {"Signpost", 2},
    {"Position forecast", 2},
    {"Gann square fixed", 2},
    {"Sector", 3},
    {"Arrow marker", 2},
    {"Note", 1},
    {"Pin", 1},
    {"Comment", 1},
    {"Icons picker", 1},
    {"Table", 2},
    {"Image", 2},
    {"X Posts and Ideas", 1},
};
// Both tables are indexed by the tool's value, as is draw_tool_names in drawing_doc.cpp, so a new
// tool needs an entry at the same position in all three. The asserts catch a missing entry but not
// a misplaced one.
static_assert(std::size(kDrawToolRows) == draw_tool_count);
static_assert(icon::kDrawingToolIcons.size() == draw_tool_count);

// Rows stand in DrawIcon order because draw_icon_info indexes them by value. The captions are not
// what gets stored, so they can be reworded freely.
constexpr DrawIconInfo kDrawIconRows[] = {
    {0xE46A, "Star"},     {0xE244, "Flag"},       {0xE47C, "Target"},  {0xE184, "Check"},
    {0xE4E2, "Warning"},  {0xE2DE, "Lightning"},  {0xE242, "Fire"},    {0xE2A8, "Heart"},
    {0xE0CE, "Bell"},     {0xE0EA, "Bookmark"},   {0xE1EC, "Diamond"}, {0xE436, "Smiley"},
    {0xE4AE, "Trend up"}, {0xE4AC, "Trend down"}, {0xE2CE, "Info"},    {0xE4F6, "Cross"},
};

// A value outside the table falls back to row 0, "Cross" with no points, instead of reading past
// the end. A negative value becomes a huge one in the cast to size_t and ends up there too.
const DrawToolRow& draw_tool_row(DrawTool tool) {
    const auto i = static_cast<std::size_t>(tool);
    return kDrawToolRows[i < std::size(kDrawToolRows) ? i : 0];
}

template <std::size_t N>
bool draw_tool_one_of(DrawTool t, const DrawTool (&list)[N]) {
    return std::find(std::begin(list), std::end(list), t) != std::end(list);
}

}  // namespace

// Every kind once, in the order all tools are listed (the shortcuts page and
// the agent's drawings tool): each group's tools as its button lists them,
// then the two tools with buttons of their own.
std::span<const DrawTool> draw_tool_order() {
    // Built on the first call and not changed afterwards, so the returned span stays valid for the
    // rest of the run.
    static const std::vector<DrawTool> order = [] {
        std::vector<DrawTool> out;
        out.reserve(draw_tool_count);
        // The end is inclusive and names the last group. A group added after Icons would be missed
        // until this bound is moved.
        for (auto g = static_cast<int>(ToolGroup::Cursors); g <= static_cast<int>(ToolGroup::Icons); ++g) {
            const auto tools = group_tools(static_cast<ToolGroup>(g));
            out.insert(out.end(), tools.begin(), tools.end());
        }
        // The eight groups hold 2 + 14 + 19 + 16 + 12 + 11 + 11 + 3 = 88 tools; these two, which
        // no group lists, bring the total to 90, one entry for each tool.
        out.push_back(T::Measure);
        out.push_back(T::Zoom);
        return out;
    }();
    return order;
}

std::string_view drawing_tool_label(DrawTool tool) { return draw_tool_row(tool).label; }
std::int64_t drawing_tool_points(DrawTool tool) { return draw_tool_row(tool).points; }
// Uses the same fallback as draw_tool_row, but against the icon table's own size.
char32_t drawing_tool_icon(DrawTool tool) {
    const auto i = static_cast<std::size_t>(tool);
    return icon::kDrawingToolIcons[i < icon::kDrawingToolIcons.size() ? i : 0];
}

DrawIconInfo draw_icon_info(DrawIcon icon) {
    const auto i = static_cast<std::size_t>(icon);
    return kDrawIconRows[i < std::size(kDrawIconRows) ? i : 0];
}

// A link of kind Idea titled "Weekly" becomes "TradingView idea · Weekly". With an empty title the
// separator still ends the text.
std::string reference_link_label(const std::optional<ReferenceLink>& link) {
    if (!link) return "Add a public link";
    return std::string(post_kind_caption(link->kind)) + " \u00B7 " + link->title;
}

// Two rows of two empty cells, so a new table has something to show and edit from the start.
ChartTable new_chart_table() { return ChartTable{{{"", ""}, {"", ""}}}; }

// Each branch sets only what differs, and everything else keeps the initial values of DrawStyle. A
// tool that no branch names, such as TrendLine, gets those values unchanged.
DrawStyle default_drawing_style(DrawTool tool) {
    using T = DrawTool;
    DrawStyle s;
    static constexpr T thin[] = {
        T::HorizontalLine,       T::HorizontalRay, T::VerticalLine,   T::CrossLine,
        T::PriceRange,           T::DateRange,     T::DatePriceRange, T::FixedRangeVolumeProfile,
        T::AnchoredVolumeProfile};
    static constexpr T fib_grey[] = {T::FibRetracement, T::FibExtension, T::FibTimeZones, T::TrendBasedFibTime,
                                     T::CyclicLines};
    static constexpr T red[] = {T::Pitchfork, T::SchiffPitchfork, T::ModifiedSchiffPitchfork, T::InsidePitchfork,
                                T::ArrowDown};
    static constexpr T purple_shapes[] = {T::Triangle,         T::Rectangle,       T::Ellipse,
                                          T::RotatedRectangle, T::GannBox,         T::GannSquare,
                                          T::Circle,           T::GannSquareFixed, T::Sector};
    static constexpr T notes[] = {T::PriceNote, T::Callout, T::Signpost, T::Note,
                                  T::Pin,       T::Comment, T::Table,    T::SocialPost};
    // The first match wins, so a tool put in two lists takes its style from the earlier branch
    // only. TimeCycles has its own branch because it needs a fill on top of the grey line.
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

// A saved default replaces the built-in style as a whole and is not merged with it, so later
// changes to default_drawing_style do not reach a tool that has one. The caller gets a copy and
// can alter it without changing the map.
DrawStyle new_drawing_style(const DrawStyleDefaults& saved, DrawTool tool) {
    if (auto it = saved.find(tool); it != saved.end()) return it->second;
    return default_drawing_style(tool);
}

}  // namespace orv::app
