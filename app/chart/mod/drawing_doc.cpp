// The saved form of drawings.
#include "app/chart/mod/drawing_doc.hpp"

#include <array>
#include <limits>

namespace orv::app {
namespace {

using namespace base::json;
using T = DrawTool;

// The position in this list is the tool's enum value: "TrendLine" stands at 4, the same number
// that names its default-style row. These words are what parse_draw_tool accepts and
// draw_tool_name gives back, so changing one makes text stored under the old word unknown.
constexpr std::string_view draw_tool_names[] = {"Cross",
                                                "Eraser",
                                                "Zoom",
                                                "Measure",
                                                "TrendLine",
                                                "Ray",
                                                "ExtendedLine",
                                                "Arrow",
                                                "HorizontalLine",
                                                "HorizontalRay",
                                                "VerticalLine",
                                                "CrossLine",
                                                "ParallelChannel",
                                                "FibRetracement",
                                                "FibExtension",
                                                "Pitchfork",
                                                "Path",
                                                "Triangle",
                                                "LongPosition",
                                                "ShortPosition",
                                                "PriceRange",
                                                "DateRange",
                                                "DatePriceRange",
                                                "Rectangle",
                                                "Ellipse",
                                                "Brush",
                                                "Text",
                                                "ArrowUp",
                                                "ArrowDown",
                                                "AnchoredVwap",
                                                "FixedRangeVolumeProfile",
                                                "AnchoredVolumeProfile",
                                                "RegressionTrend",
                                                "PriceLabel",
                                                "Highlighter",
                                                "FibTimeZones",
                                                "InfoLine",
                                                "PriceNote",
                                                "FibChannel",
                                                "ElliottImpulseWave",
                                                "ElliottCorrectionWave",
                                                "DisjointChannel",
                                                "FibSpeedResistanceFan",
                                                "BarsPattern",
                                                "FlatTopBottom",
                                                "HeadAndShoulders",
                                                "TrendAngle",
                                                "GannFan",
                                                "ElliottTriangleWave",
                                                "ElliottWxy",
                                                "SchiffPitchfork",
                                                "ModifiedSchiffPitchfork",
                                                "ElliottTripleComboWave",
                                                "InsidePitchfork",
                                                "TrendBasedFibTime",
                                                "RotatedRectangle",
                                                "Pitchfan",
                                                "AbcdPattern",
                                                "CyclicLines",
                                                "FibCircles",
                                                "XabcdPattern",
                                                "FibSpeedResistanceArcs",
                                                "Callout",
                                                "GannBox",
                                                "CypherPattern",
                                                "ThreeDrivesPattern",
                                                "FibSpiral",
                                                "GannSquare",
                                                "TrianglePattern",
                                                "FibWedge",
                                                "Curve",
                                                "DoubleCurve",
                                                "TimeCycles",
                                                "SineLine",
                                                "Arc",
                                                "GhostFeed",
                                                "Polyline",
                                                "Circle",
                                                "Signpost",
                                                "PositionForecast",
                                                "GannSquareFixed",
                                                "Sector",
                                                "ArrowMarker",
                                                "Note",
                                                "Pin",
                                                "Comment",
                                                "Icon",
                                                "Table",
                                                "Image",
                                                "SocialPost"};
// This checks the count, not the order. Two names swapped by mistake would still compile and would
// give each of the two tools the other's name, so a new name has to go at the place of its enum
// value.
static_assert(std::size(draw_tool_names) == draw_tool_count);

// Listed in ToolGroup order, which is also the order of tools_by_group below. The two lists have
// to change together, or a group's name would no longer fit its tools.
constexpr std::string_view group_names[] = {"Cursors",  "Lines",  "Fib",  "Patterns",
                                            "Forecast", "Shapes", "Text", "Icons"};

// Zoom and Measure have buttons of their own; they count as Cursors.
constexpr DrawTool cursors_tools[] = {T::Cross, T::Eraser};
// The order in a group list is the order group_tools hands out and draw_tool_order copies, and it
// is independent of the enum values: TrendAngle has value 46 yet comes second here, before Ray
// with value 5.
constexpr DrawTool lines_tools[] = {T::TrendLine,     T::TrendAngle,     T::InfoLine,        T::Ray,
                                    T::ExtendedLine,  T::Arrow,          T::HorizontalLine,  T::HorizontalRay,
                                    T::VerticalLine,  T::CrossLine,      T::ParallelChannel, T::DisjointChannel,
                                    T::FlatTopBottom, T::RegressionTrend};
// Membership goes by these lists and not by a tool's name, so the Gann tools and the pitchforks
// answer Fib when drawing_tool_group is asked.
constexpr DrawTool fib_tools[] = {T::FibRetracement,    T::FibExtension,
                                  T::FibChannel,        T::FibTimeZones,
                                  T::TrendBasedFibTime, T::FibCircles,
                                  T::FibSpiral,         T::FibSpeedResistanceArcs,
                                  T::FibWedge,          T::FibSpeedResistanceFan,
                                  T::Pitchfan,          T::GannFan,
                                  T::GannBox,           T::GannSquare,
                                  T::GannSquareFixed,   T::Pitchfork,
                                  T::SchiffPitchfork,   T::ModifiedSchiffPitchfork,
                                  T::InsidePitchfork};
// Triangle belongs here and not with the shapes, although default_drawing_style gives it the same
// colours as Rectangle and Ellipse. Group and starting style are decided separately.
constexpr DrawTool patterns_tools[] = {T::Path,
                                       T::Triangle,
                                       T::TrianglePattern,
                                       T::HeadAndShoulders,
                                       T::AbcdPattern,
                                       T::XabcdPattern,
                                       T::CypherPattern,
                                       T::ThreeDrivesPattern,
                                       T::CyclicLines,
                                       T::TimeCycles,
                                       T::SineLine,
                                       T::ElliottImpulseWave,
                                       T::ElliottCorrectionWave,
                                       T::ElliottTriangleWave,
                                       T::ElliottWxy,
                                       T::ElliottTripleComboWave};
// The range tools and the volume profiles count as Forecast along with the positions. Moving one
// to another list changes its group and its place in draw_tool_order, but not its saved name or
// number.
constexpr DrawTool forecast_tools[] = {T::LongPosition,
                                       T::ShortPosition,
                                       T::AnchoredVwap,
                                       T::FixedRangeVolumeProfile,
                                       T::AnchoredVolumeProfile,
                                       T::BarsPattern,
                                       T::GhostFeed,
                                       T::PositionForecast,
                                       T::Sector,
                                       T::PriceRange,
                                       T::DateRange,
                                       T::DatePriceRange};
// A tool should stand in one group list only. A second entry would make draw_tool_order list it
// twice, and group_of_tool would keep just the later group.
constexpr DrawTool shapes_tools[] = {T::Rectangle,  T::RotatedRectangle, T::Ellipse, T::Circle,      T::Polyline,
                                     T::Curve,      T::DoubleCurve,      T::Arc,     T::ArrowMarker, T::Brush,
                                     T::Highlighter};
constexpr DrawTool text_tools[] = {T::Text,    T::PriceLabel, T::PriceNote, T::Note,  T::Pin,       T::Comment,
                                   T::Callout, T::Signpost,   T::Table,     T::Image, T::SocialPost};
constexpr DrawTool icons_tools[] = {T::Icon, T::ArrowUp, T::ArrowDown};

// Entry g holds the tools of the group with value g. group_tools indexes this list directly and
// group_of_tool is computed from it, so the entries must keep the ToolGroup order.
constexpr std::span<const DrawTool> tools_by_group[] = {cursors_tools,  lines_tools,  fib_tools,  patterns_tools,
                                                        forecast_tools, shapes_tools, text_tools, icons_tools};

// The reverse of tools_by_group, worked out at compile time so that finding a tool's group is a
// single index. Ray, for example, has value 5 and stands in list 1, so out[5] becomes Lines.
constexpr auto group_of_tool = [] {
    // Value-initialised entries hold group 0, Cursors. That is how Zoom and Measure, which are in
    // no list, get their group; a new tool left out of the lists would also end up as a cursor
    // without any error.
    std::array<ToolGroup, draw_tool_count> out{};
    for (std::size_t g = 0; g < std::size(tools_by_group); ++g)
        for (DrawTool t : tools_by_group[g]) out[static_cast<std::size_t>(t)] = static_cast<ToolGroup>(g);
    return out;
}();

// The order matches kDrawIconRows in drawing_tools.cpp, which holds the captions people see. These
// are the stored words, so "TrendUp" here and "Trend up" there are the same icon.
constexpr std::string_view draw_icon_names[] = {"Star",    "Flag",      "Target", "Check",    "Warning", "Lightning",
                                                "Fire",    "Heart",     "Bell",   "Bookmark", "Diamond", "Smiley",
                                                "TrendUp", "TrendDown", "Info",   "Cross"};
constexpr std::string_view post_kind_names[] = {"Post", "Idea"};

// --- style

bool icon_is_star(const DrawStyle& s) { return s.icon == DrawIcon::Star; }
// Like icon_is_star, this answers true when the field has its usual value and can be left out of
// the record. A drawing that turns clockwise therefore carries no "counterclockwise" key.
bool turns_clockwise(const DrawStyle& s) { return !s.counterclockwise; }

// Shorthand for a style field that a record may lack. The optional function tells the writer when
// to leave the key out; without one the field is written whatever its value.
template <auto M>
constexpr Field<DrawStyle> d(std::string_view key, bool (*omit)(const DrawStyle&) = nullptr) {
    return field<M>(key, Need::Default, omit);
}

// Because no key is required, a style stored before a field existed still reads. A new style field
// should be added the same way, or older styles would stop reading.
constexpr Field<DrawStyle> draw_style_fields[] = {
    d<&DrawStyle::color>("color"),
    d<&DrawStyle::width>("width"),
    d<&DrawStyle::line>("line"),
    d<&DrawStyle::fill>("fill"),
    d<&DrawStyle::extend_left>("extend_left"),
    d<&DrawStyle::extend_right>("extend_right"),
    d<&DrawStyle::font>("font"),
    d<&DrawStyle::labels>("labels"),
    d<&DrawStyle::icon>("icon", icon_is_star),
    d<&DrawStyle::counterclockwise>("counterclockwise", turns_clockwise),
};
constexpr Record<DrawStyle> draw_style_record{"struct DrawStyle", draw_style_fields};

// --- parts

// Prices that were not finite were written as null: they read back as NaN so
// the rest of the symbol's drawings still read.
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
bool read_price(Reader& r, Anchor& a) { return read_f64_or(r, a.p, not_a_number); }
void write_price(Writer& w, const Anchor& a) { w.f64(a.p); }

// The price has its own reader and writer to let null through, yet the key stays required:
// "p":null reads as NaN, while a point with no "p" at all makes the record fail.
constexpr Field<Anchor> anchor_fields[] = {
    field<&Anchor::t>("t"),
    {"p", read_price, write_price, Need::Required},
};
constexpr Record<Anchor> anchor_record{"struct Anchor", anchor_fields};

// The rows are wrapped in an object instead of being written as a bare array, which leaves room
// for further keys beside them.
constexpr Field<ChartTable> chart_table_fields[] = {field<&ChartTable::rows>("rows")};
constexpr Record<ChartTable> chart_table_record{"struct ChartTable", chart_table_fields};

// Neither field is marked Need::Default, so an image lacking its name or its data does not read,
// and the drawing that holds it fails with it.
constexpr Field<ImageData> image_data_fields[] = {
    field<&ImageData::name>("name"),
    field<&ImageData::encoded>("encoded"),
};
constexpr Record<ImageData> image_data_record{"struct ImageData", image_data_fields};

// The kind is stored as a word from post_kind_names, not as the caption shown to people. The
// wording in post_kind_caption can change without touching stored links.
constexpr Field<ReferenceLink> reference_link_fields[] = {
    field<&ReferenceLink::url>("url"),
    field<&ReferenceLink::title>("title"),
    field<&ReferenceLink::kind>("kind"),
};
constexpr Record<ReferenceLink> reference_link_record{"struct ReferenceLink", reference_link_fields};

// The member is a template argument, so one function body serves all four values of a bar and
// still fits the plain function pointer that a field row takes.
template <double PatternBar::*M>
bool read_offset(Reader& r, PatternBar& b) {
    return read_f64_or(r, b.*M, not_a_number);
}
// A NaN goes out as null and read_offset turns it back into NaN, so the gap survives saving. After
// that drawing_eq finds the record unequal even to itself.
template <double PatternBar::*M>
void write_offset(Writer& w, const PatternBar& b) {
    w.f64(b.*M);
}

constexpr Field<PatternBar> pattern_bar_fields[] = {
    {"open", read_offset<&PatternBar::open>, write_offset<&PatternBar::open>, Need::Required},
    {"high", read_offset<&PatternBar::high>, write_offset<&PatternBar::high>, Need::Required},
    {"low", read_offset<&PatternBar::low>, write_offset<&PatternBar::low>, Need::Required},
    {"close", read_offset<&PatternBar::close>, write_offset<&PatternBar::close>, Need::Required},
};
constexpr Record<PatternBar> pattern_bar_record{"struct PatternBar", pattern_bar_fields};

// --- drawing

bool not_closed(const Drawing& x) { return !x.closed; }
// This and the three tests below do more than shorten the output: write_present follows the
// pointer or optional without looking, so they are what keeps it away from an empty part.
bool no_table(const Drawing& x) { return !x.table; }
bool no_image(const Drawing& x) { return !x.image; }
bool no_reference(const Drawing& x) { return !x.reference; }
bool no_pattern(const Drawing& x) { return !x.bars_pattern; }

// The shared parts: null reads as none, a value is made once and shared.
template <class V, std::shared_ptr<const V> Drawing::*M>
bool read_shared(Reader& r, Drawing& x) {
    // Reading into an optional lets null through as "no value", and a failed read returns before
    // the drawing's member has been touched.
    std::optional<V> value;
    if (!read_json(r, value)) return false;
    // The pointee is const because copies of the drawing, such as those from drawing_clone, point
    // to the same object. To change an image or a pattern, put a new object in its place.
    if (value) x.*M = std::make_shared<const V>(std::move(*value));
    else (x.*M).reset();
    return true;
}

// Present parts are written as the record itself, never as null.
template <auto M>
void write_present(Writer& w, const Drawing& x) {
    // Precondition: the part is present. A field row that uses this function needs an omit test
    // that is true when the part is empty.
    write_json(w, *(x.*M));
}

// A record must have id, tool, pts and style; the rest may be missing, so records from before
// those keys existed still read. The table and the reference are held by value and use the
// ordinary member reader, while the image and the bars pattern are shared and go through
// read_shared.
constexpr Field<Drawing> drawing_fields[] = {
    field<&Drawing::id>("id"),
    field<&Drawing::tool>("tool"),
    field<&Drawing::pts>("pts"),
    field<&Drawing::style>("style"),
    field<&Drawing::text>("text", Need::Default),
    field<&Drawing::locked>("locked", Need::Default),
    field<&Drawing::hidden>("hidden", Need::Default),
    field<&Drawing::closed>("closed", Need::Default, not_closed),
    {"table", detail::read_member<&Drawing::table>, write_present<&Drawing::table>, Need::Default, no_table},
    {"image", read_shared<ImageData, &Drawing::image>, write_present<&Drawing::image>, Need::Default, no_image},
    {"reference", detail::read_member<&Drawing::reference>, write_present<&Drawing::reference>, Need::Default,
     no_reference},
    {"bars_pattern", read_shared<std::vector<PatternBar>, &Drawing::bars_pattern>,
     write_present<&Drawing::bars_pattern>, Need::Default, no_pattern},
};
constexpr Record<Drawing> drawing_record{"struct Drawing", drawing_fields};

}  // namespace

// The argument's type alone picks the overload and its value is ignored. The enum helpers find
// these functions through the enum's namespace, so they stand outside the unnamed one.
std::span<const std::string_view> variant_names(DrawTool) { return draw_tool_names; }
std::span<const std::string_view> variant_names(ToolGroup) { return group_names; }
std::span<const std::string_view> variant_names(DrawIcon) { return draw_icon_names; }
std::span<const std::string_view> variant_names(PostKind) { return post_kind_names; }

// Gives an empty optional for a word that is not in draw_tool_names, which is how
// drawing_default_row_tool turns down unknown rows.
std::optional<DrawTool> parse_draw_tool(std::string_view name) { return enum_from_name<DrawTool>(name); }
std::string_view draw_tool_name(DrawTool tool) { return enum_name(tool); }
// There is no range check here or in group_tools, unlike the label and icon lookups in
// drawing_tools.cpp. The argument must be a real enum value and not an unchecked cast from a
// number.
ToolGroup drawing_tool_group(DrawTool tool) { return group_of_tool[static_cast<std::size_t>(tool)]; }
std::span<const DrawTool> group_tools(ToolGroup group) { return tools_by_group[static_cast<std::size_t>(group)]; }
// These captions are for display only. Any kind other than Post gets the second one, so a third
// kind would need a case of its own.
std::string_view post_kind_caption(PostKind kind) { return kind == PostKind::Post ? "X post" : "TradingView idea"; }

// Reading and writing share one field table per type, so a field added to a table works in both
// directions. The overloads call each other through the tables: a drawing reads its points, style
// and parts with the functions here.
bool read_json(Reader& r, DrawStyle& v) { return read_record(r, v, draw_style_record); }
bool read_json(Reader& r, Anchor& v) { return read_record(r, v, anchor_record); }
bool read_json(Reader& r, ChartTable& v) { return read_record(r, v, chart_table_record); }
bool read_json(Reader& r, ImageData& v) { return read_record(r, v, image_data_record); }
bool read_json(Reader& r, ReferenceLink& v) { return read_record(r, v, reference_link_record); }
bool read_json(Reader& r, PatternBar& v) { return read_record(r, v, pattern_bar_record); }
bool read_json(Reader& r, Drawing& v) { return read_record(r, v, drawing_record); }

void write_json(Writer& w, const DrawStyle& v) { write_record(w, v, draw_style_record); }
void write_json(Writer& w, const Anchor& v) { write_record(w, v, anchor_record); }
void write_json(Writer& w, const ChartTable& v) { write_record(w, v, chart_table_record); }
void write_json(Writer& w, const ImageData& v) { write_record(w, v, image_data_record); }
void write_json(Writer& w, const ReferenceLink& v) { write_record(w, v, reference_link_record); }
void write_json(Writer& w, const PatternBar& v) { write_record(w, v, pattern_bar_record); }
void write_json(Writer& w, const Drawing& v) { write_record(w, v, drawing_record); }

std::string draw_style_to_json(const DrawStyle& style) { return to_json(style); }
base::Result<DrawStyle> read_draw_style(std::string_view text) { return from_json<DrawStyle>(text); }

// The strict pair: a single record that does not read makes drawings_from_json fail for the whole
// list. Use stored_drawings_from_json where the other drawings must survive.
std::string drawings_to_json(const std::vector<Drawing>& drawings) { return to_json(drawings); }
base::Result<std::vector<Drawing>> drawings_from_json(std::string_view text) {
    return from_json<std::vector<Drawing>>(text);
}

// Two stages: the outer reader only cuts the array into the text of each element, then every
// element is parsed by itself. A record with an unknown tool therefore cannot stop the ones after
// it from being read.
base::Result<StoredDrawings> stored_drawings_from_json(std::string_view text) {
    Reader r(text);
    StoredDrawings out;
    const bool read = base::json::read_array(r, [&](Reader& rr) {
        std::string_view record;
        // Failure here means the text is not well-formed JSON, so the end of the element is
        // unknown and the whole read has to stop.
        if (!base::json::capture_value(rr, record)) return false;
        // from_json works on the captured text with a reader of its own, so its failure leaves the
        // outer reader in place after this element, ready for the next.
        if (auto one = from_json<Drawing>(record)) {
            out.drawings.push_back(std::move(*one));
        } else {
            // The test must come before the append: the list is empty only at the first failure,
            // and later messages do not replace that one.
            if (out.kept.empty()) out.error = one.error().message;
            // Copied into a string because the record is a view, and the result may outlive the
            // text it was read from.
            out.kept.emplace_back(record);
        }
        return true;
    });
    // finish() also turns down anything left after the closing bracket, so a valid array followed
    // by stray characters is an error and not a shorter list.
    if (read && r.finish()) return out;
    return base::fail(r.error().text());
}

// Kept records move to the end: a stored list A, X, B in which X did not read is written back as
// A, B, X. Their text goes in as it is, so each must be one complete JSON value.
std::string drawings_to_json(const std::vector<Drawing>& drawings, const std::vector<std::string>& kept) {
    std::string text = drawings_to_json(drawings);
    if (kept.empty()) return text;
    text.pop_back();  // the closing bracket
    for (const std::string& record : kept) {
        // A lone "[" means nothing precedes this record, so no comma is due. With no drawings and
        // two kept records the text grows from [ to [X to [X,Y and is then closed.
        if (text.size() > 1) text += ',';
        text += record;
    }
    text += ']';
    return text;
}

}  // namespace orv::app
