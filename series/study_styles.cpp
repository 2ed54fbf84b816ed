/*
 * Gives the two drawing-style enums their saved names: the argument's type alone picks the table,
 * whose entries must stay in enumerator order because a name is found by its index.
 */
#include "series/study_styles.hpp"

namespace orv::series {
namespace {
constexpr std::string_view line_style_names[] = {"Solid", "Dashed", "Dotted"};
constexpr std::string_view plot_style_names[] = {"Line",    "LineBr", "StepLine", "Histogram", "Columns", "Area",
                                                 "Circles", "Cross",  "Shape",    "Candle",    "OhlcBar", "Hidden"};
}  // namespace

std::span<const std::string_view> variant_names(PlotStyle) { return plot_style_names; }
std::span<const std::string_view> variant_names(LineStyle) { return line_style_names; }

}  // namespace orv::series
