// The saved form of drawings: tool names and toolbar groups, the drawing
// style, anchors, table cells, images, links, pattern bars and the drawing
// record that holds them. A symbol's drawings are stored as one JSON array.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/chart/mod/saved.hpp"
#include "base/error.hpp"

namespace orv::app {

// The 90 drawing tools. Only their names are ever stored.
enum class DrawTool : std::uint8_t {
    Cross,
    Eraser,
    Zoom,
    Measure,
    TrendLine,
    Ray,
    ExtendedLine,
    Arrow,
    HorizontalLine,
    HorizontalRay,
    VerticalLine,
    CrossLine,
    ParallelChannel,
    FibRetracement,
    FibExtension,
    Pitchfork,
    Path,
    Triangle,
    LongPosition,
    ShortPosition,
    PriceRange,
    DateRange,
    DatePriceRange,
    Rectangle,
    Ellipse,
    Brush,
    Text,
    ArrowUp,
    ArrowDown,
    AnchoredVwap,
    FixedRangeVolumeProfile,
    AnchoredVolumeProfile,
    RegressionTrend,
    PriceLabel,
    Highlighter,
    FibTimeZones,
    InfoLine,
    PriceNote,
    FibChannel,
    ElliottImpulseWave,
    ElliottCorrectionWave,
    DisjointChannel,
    FibSpeedResistanceFan,
    BarsPattern,
    FlatTopBottom,
    HeadAndShoulders,
    TrendAngle,
    GannFan,
    ElliottTriangleWave,
    ElliottWxy,
    SchiffPitchfork,
    ModifiedSchiffPitchfork,
    ElliottTripleComboWave,
    InsidePitchfork,
    TrendBasedFibTime,
    RotatedRectangle,
    Pitchfan,
    AbcdPattern,
    CyclicLines,
    FibCircles,
    XabcdPattern,
    FibSpeedResistanceArcs,
    Callout,
    GannBox,
    CypherPattern,
    ThreeDrivesPattern,
    FibSpiral,
    GannSquare,
    TrianglePattern,
    FibWedge,
    Curve,
    DoubleCurve,
    TimeCycles,
    SineLine,
    Arc,
    GhostFeed,
    Polyline,
    Circle,
    Signpost,
    PositionForecast,
    GannSquareFixed,
    Sector,
    ArrowMarker,
    Note,
    Pin,
    Comment,
    Icon,
    Table,
    Image,
    SocialPost
};
inline constexpr std::size_t draw_tool_count = 90;
std::span<const std::string_view> variant_names(DrawTool);
// Exact, case-sensitive; also the name of the tool's default-style template.
std::optional<DrawTool> parse_draw_tool(std::string_view name);
std::string_view draw_tool_name(DrawTool tool);

// The drawing toolbar's groups, in toolbar order.
enum class ToolGroup : std::uint8_t { Cursors, Lines, Fib, Patterns, Forecast, Shapes, Text, Icons };
std::span<const std::string_view> variant_names(ToolGroup);
ToolGroup drawing_tool_group(DrawTool tool);
// The group's tools in the order the toolbar lists them; the first is shown
// on the group's button until a tool of the group is chosen.
std::span<const DrawTool> group_tools(ToolGroup group);

enum class DrawIcon : std::uint8_t {
    Star,
    Flag,
    Target,
    Check,
    Warning,
    Lightning,
    Fire,
    Heart,
    Bell,
    Bookmark,
    Diamond,
    Smiley,
    TrendUp,
    TrendDown,
    Info,
    Cross
};
std::span<const std::string_view> variant_names(DrawIcon);

struct DrawStyle {
    Color color = 0x2962FFFF;
    std::uint8_t width = 2;
    LineStyle line = LineStyle::Solid;
    Color fill = 0x2962FF33;
    bool extend_left = false;
    bool extend_right = false;
    std::uint8_t font = 14;
    bool labels = true;
    DrawIcon icon = DrawIcon::Star;  // written only when not Star
    bool counterclockwise = false;   // written only when true
    friend bool operator==(const DrawStyle&, const DrawStyle&) = default;
};

// A point in time (ms since 1970 UTC) and price.
struct Anchor {
    std::int64_t t = 0;
    double p = 0;  // a non-finite price is written as null and reads back as NaN
    friend bool operator==(const Anchor&, const Anchor&) = default;
};

struct ChartTable {
    std::vector<std::vector<std::string>> rows;  // top to bottom, cells left to right
    friend bool operator==(const ChartTable&, const ChartTable&) = default;
};

// A picture's decoding and texture state in memory (chart/media); never stored.
struct ImageCell;
std::shared_ptr<ImageCell> make_image_cell();

// The picture of an image drawing, kept inside the drawing.
struct ImageData {
    std::string name;     // file name without folders
    std::string encoded;  // the file's bytes in padded standard base64
    // Starts idle: a picture is decoded when first shown. Every holder of
    // this picture shares it, so it is decoded and uploaded once.
    std::shared_ptr<ImageCell> cell = make_image_cell();
    // The stored fields only.
    friend bool operator==(const ImageData& a, const ImageData& b) {
        return a.name == b.name && a.encoded == b.encoded;
    }
};

enum class PostKind : std::uint8_t { Post, Idea };
std::span<const std::string_view> variant_names(PostKind);
// "X post", "TradingView idea".
std::string_view post_kind_caption(PostKind kind);

struct ReferenceLink {
    std::string url;
    std::string title;
    PostKind kind = PostKind::Post;
    friend bool operator==(const ReferenceLink&, const ReferenceLink&) = default;
};

// One copied bar as offsets from the first copied bar's open.
struct PatternBar {
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    friend bool operator==(const PatternBar&, const PatternBar&) = default;
};

struct Drawing {
    std::uint64_t id = 0;
    DrawTool tool = DrawTool::TrendLine;
    std::vector<Anchor> pts;
    DrawStyle style;
    std::string text;
    bool locked = false;
    bool hidden = false;
    bool closed = false;              // written only when true
    std::optional<ChartTable> table;  // written only when present
    // The picture and the copied bars never change once made: every copy of
    // the record (undo snapshots, other charts) shares them.
    std::shared_ptr<const ImageData> image;                       // written only when present
    std::optional<ReferenceLink> reference;                       // written only when present
    std::shared_ptr<const std::vector<PatternBar>> bars_pattern;  // written only when present
};

// Field by field; prices compare as numbers, so a NaN price never equals
// anything and 0 equals -0. Shared parts compare by content.
bool drawing_eq(const Drawing& a, const Drawing& b);
inline bool operator==(const Drawing& a, const Drawing& b) { return drawing_eq(a, b); }
// A full copy; the picture and the copied bars are shared, not duplicated.
Drawing drawing_clone(const Drawing& d);
// Whether two lists hold equal drawings in the same order.
bool drawing_lists_eq(const std::vector<Drawing>& a, const std::vector<Drawing>& b);
// The copied bars of a BarsPattern drawing; empty when there are none.
std::span<const PatternBar> pattern_bars(const Drawing& d);

}  // namespace orv::app
