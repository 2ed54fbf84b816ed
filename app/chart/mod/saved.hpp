// The saved form of one chart: its studies and their look, its style, panes,
// compared symbols and the chart state that holds them all.
//
// Every type here is plain data. `read_json` / `write_json` give each record
// its JSON form (object written in declaration order; object or array form
// read); the named functions are the document-level entry points.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "core/symbol.hpp"
#include "core/timeframe.hpp"
#include "series/color.hpp"
#include "series/inputs.hpp"
#include "series/study_styles.hpp"

namespace orv::app {

// Written as a decimal integer.
using series::Color;
// The study records' own styles: a saved look names the same values.
using series::LineStyle;
using series::PlotStyle;

struct PlotLook {
    bool visible = true;
    std::vector<Color> colors;  // the plot's colour slots
    std::uint8_t width = 1;
    PlotStyle style = PlotStyle::Line;
    friend bool operator==(const PlotLook&, const PlotLook&) = default;
};

struct HLineLook {
    bool visible = true;
    double value = 0;  // a non-finite level is written as null and reads back as NaN
    Color color = 0;
    LineStyle style = LineStyle::Solid;
    std::uint8_t width = 1;
    friend bool operator==(const HLineLook&, const HLineLook&) = default;
};

struct FillLook {
    bool visible = true;
    std::vector<Color> colors;
    friend bool operator==(const FillLook&, const FillLook&) = default;
};

// One flag per interval unit: seconds, minutes, hours, days, weeks, months.
using Intervals = std::array<bool, 6>;

struct StudyLook {
    std::vector<PlotLook> plots;
    std::vector<HLineLook> hlines;
    std::vector<FillLook> fills;
    bool labels_on_scale = true;
    std::optional<std::uint8_t> precision;
    Intervals intervals{true, true, true, true, true, true};
    friend bool operator==(const StudyLook&, const StudyLook&) = default;
};

struct SavedStudy {
    std::string id;  // catalogue id, or "pine:", "py:", "luau:", "js:", "ts:" and the script
    series::Inputs inputs;
    StudyLook look;
    bool visible = true;
    std::uint64_t pane = 0;  // 0: the price pane
    // Names the study for as long as it is in the layout, across restarts,
    // reloads, reorders and exports: what an alert made from it refers to.
    // Empty in layouts saved before keys and in templates; the chart gives
    // such a study a new one.
    std::string key = {};
    friend bool operator==(const SavedStudy&, const SavedStudy&) = default;
};

enum class ChartType : std::uint8_t {
    Candles,
    HollowCandles,
    Bars,
    HeikinAshi,
    Line,
    LineMarkers,
    StepLine,
    Area,
    Baseline,
    Columns,
    HighLow,
    Renko,
    LineBreak,
    Kagi,
    PointFigure
};
std::span<const std::string_view> variant_names(ChartType);

// The time zone a chart shows times in; `zone` is used only by `Zone`.
struct TzMode {
    enum class Kind : std::uint8_t { Exchange, Utc, Local, Zone };
    Kind kind = Kind::Exchange;
    std::string zone;  // IANA name
    friend bool operator==(const TzMode&, const TzMode&) = default;
};

// The scales' text sizes the settings dialog offers; a stored size outside
// them (a damaged or hand-edited document) reads as the nearest, since every
// size drawn is a font of its own to make.
inline constexpr std::uint8_t kScaleFontMin = 8;
inline constexpr std::uint8_t kScaleFontMax = 20;

struct ChartStyle {
    ChartType kind = ChartType::Candles;
    Color up_body = 0x089981FF;
    Color down_body = 0xF23645FF;
    Color up_border = 0x089981FF;
    Color down_border = 0xF23645FF;
    Color up_wick = 0x089981FF;
    Color down_wick = 0xF23645FF;
    bool show_body = true;
    bool show_borders = true;
    bool show_wick = true;
    bool color_on_prev_close = false;
    Color line_color = 0x2962FFFF;
    std::uint8_t line_width = 2;
    Color area_top = 0x2962FF47;
    Color area_bottom = 0x2962FF00;
    std::uint8_t baseline_level = 50;
    Color baseline_up = 0x089981FF;
    Color baseline_down = 0xF23645FF;
    std::optional<double> box_size;  // none or not above 0: from the average true range
    std::uint16_t atr_length = 14;
    std::uint8_t pnf_reversal = 3;
    std::uint8_t line_break = 3;
    std::optional<std::uint8_t> precision;
    TzMode timezone;
    bool show_title = true;
    bool show_ohlc = true;
    bool show_bar_change = true;
    bool show_volume = false;
    bool show_study_titles = true;
    bool show_study_inputs = true;
    bool show_study_values = true;
    bool last_price_line = true;
    bool last_price_label = true;
    bool countdown = true;
    bool ext_price_label = true;
    bool ext_price_line = true;
    bool study_labels = true;
    bool high_low_labels = false;
    std::optional<Color> background;  // none: the theme's colour
    bool gradient = false;
    std::optional<Color> background2;
    std::optional<Color> grid_vert;
    std::optional<Color> grid_horz;
    bool show_grid_vert = true;
    bool show_grid_horz = true;
    std::optional<Color> crosshair;
    LineStyle crosshair_style = LineStyle::Dashed;
    std::optional<Color> scale_text;
    std::uint8_t scale_font = 12;  // kScaleFontMin..kScaleFontMax
    bool watermark = true;
    friend bool operator==(const ChartStyle&, const ChartStyle&) = default;
};

enum class CompareMode : std::uint8_t { Percent, Scale, Pane };
std::span<const std::string_view> variant_names(CompareMode);

struct PaneScale {
    bool autoscale = true;  // key "auto"
    double lo = 0.0;
    double hi = 1.0;
    friend bool operator==(const PaneScale&, const PaneScale&) = default;
};

struct Pane {
    std::uint64_t id = 0;  // 0: the price pane
    float weight = 3.0f;
    PaneScale scale;
    friend bool operator==(const Pane&, const Pane&) = default;
};

struct SavedCompare {
    core::Symbol symbol;
    Color color = 0;
    bool overlay = false;  // placement of documents without `mode`: true Scale, false Percent
    std::optional<CompareMode> mode;
    std::uint64_t pane = 0;
    bool log = false;
    bool pct = false;
    bool visible = true;
    friend bool operator==(const SavedCompare&, const SavedCompare&) = default;
};

struct ChartState {
    std::uint32_t version = 1;
    core::Symbol symbol;
    core::Timeframe tf;
    ChartStyle style;
    bool legend_collapsed = false;
    std::vector<SavedStudy> studies;
    std::vector<Pane> panes;
    bool log = false;
    bool adj = false;
    bool ext = false;
    std::vector<SavedCompare> compares;
    bool percent = false;
    friend bool operator==(const ChartState&, const ChartState&) = default;
};

}  // namespace orv::app
