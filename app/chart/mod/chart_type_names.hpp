// The chart types in the order the type menu and the chart settings list
// them, with their names.
#pragma once

#include "app/chart/mod/saved.hpp"

#include <array>
#include <string_view>

namespace orv::app {

struct ChartTypeName {
    ChartType type;
    std::string_view label;
};

inline constexpr std::array<ChartTypeName, 15> kChartTypeNames = {{
    {ChartType::Bars, "Bars"},
    {ChartType::Candles, "Candles"},
    {ChartType::HollowCandles, "Hollow candles"},
    {ChartType::Columns, "Columns"},
    {ChartType::Line, "Line"},
    {ChartType::LineMarkers, "Line with markers"},
    {ChartType::StepLine, "Step line"},
    {ChartType::Area, "Area"},
    {ChartType::Baseline, "Baseline"},
    {ChartType::HighLow, "High-low"},
    {ChartType::HeikinAshi, "Heikin Ashi"},
    {ChartType::Renko, "Renko"},
    {ChartType::LineBreak, "Line break"},
    {ChartType::Kagi, "Kagi"},
    {ChartType::PointFigure, "Point & figure"},
}};

}  // namespace orv::app
