// How a plot and a level are drawn. Small on its own so that saved looks and
// painters name the same values without the study machinery.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace orv::series {

enum class PlotStyle : std::uint8_t {
    Line = 0,
    LineBr,
    StepLine,
    Histogram,
    Columns,
    Area,
    Circles,
    Cross,
    Shape,
    Candle,
    OhlcBar,
    Hidden
};

enum class LineStyle : std::uint8_t { Solid = 0, Dashed = 1, Dotted = 2 };

// The names saved documents use, in enumerator order.
std::span<const std::string_view> variant_names(PlotStyle);
std::span<const std::string_view> variant_names(LineStyle);

}  // namespace orv::series
