// How the drawing built-ins read their arguments: x coordinates, prices,
// colours, widths, locations, flags, style texts and chart points, and the
// point forms of label.new, line.new and box.new.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pine/heap.hpp"
#include "pine/value.hpp"

namespace orv::pine {

struct SymbolContext;

inline constexpr std::string_view kNotADrawingText = "This isn't a drawing.";

// Default colours of new drawings.
inline constexpr std::uint32_t kDrawingBlue = 0x2196F3FF;
inline constexpr std::uint32_t kDrawingTextColor = 0x363A45FF;
inline constexpr std::uint32_t kLinefillBlue = 0x2196F34D;

// bool 0/1, int itself, finite float truncated and saturated; none otherwise.
std::optional<std::int64_t> drawing_x_arg(const Value& v);
// drawing_x_arg, with no x stored as series::kXNa.
std::int64_t drawing_x_or_na(const Value& v);
// A stored x coordinate as a value: na for series::kXNa.
Value drawing_x_value(std::int64_t x);
// float itself (NaN too), int converted, bool 1/0; anything else NaN.
double drawing_price_arg(const Value& v);
// A colour's RGBA word, else `fallback`.
std::uint32_t drawing_color_arg(const Value& v, std::uint32_t fallback);
// drawing_price_arg with NaN read as 1.
double drawing_width_arg(const Value& v);
// Bar time only for the exact text "xloc.bar_time".
series::XLoc drawing_xloc_arg(const Value& v);
// na false, bool itself, int non-zero, float neither 0 nor NaN, anything else true.
bool drawing_flag_arg(const Value& v);
// A string without `prefix`, an int's digits, else the default. A text longer
// than kLongestDrawingName names no style, size or place and reads as the
// default too: the copies a drawing goes through (the forming bar's, the
// chart's) would otherwise each hold it again.
inline constexpr std::size_t kLongestDrawingName = 64;
std::string text_arg(const Value& v, std::string_view prefix, std::string_view fallback);
// A drawing's shown text: none for na; a string shares the value's own text,
// which goes on counting once in the script's text account while the drawing
// or any copy of it holds it; any other value its default text.
series::SharedText display_text_arg(const Value& v);

struct ChartPoint {
    std::int64_t index = 0;
    std::int64_t time = 0;
    double price = 0.0;
    std::int64_t x(series::XLoc loc) const { return loc == series::XLoc::BarTime ? time : index; }
};
// The point a value names, or none when it names no live chart.point.
std::optional<ChartPoint> chart_point_arg(const PineHeap& heap, const Value& v);
Value new_chart_point(PineHeap& heap, Value index, Value time, Value price);

// The argument list of a point-form call moved to the places of the
// coordinate form: `a` points stand where the coordinate form has `b` values.
std::vector<Value> normalize_point_args(const std::vector<Value>& args, std::size_t a, std::size_t b);

}  // namespace orv::pine
