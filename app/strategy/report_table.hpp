// The report's scrolling statistics table: a label column and right-aligned
// value columns under their titles, one 28-point strip per row.
#pragma once

#include "app/strategy/report_rows.hpp"
#include "app/ui/painter.hpp"

#include <span>
#include <string_view>

namespace orv::app {

class UiContext;

inline constexpr float kReportTableRowHeight = 28.0f;

// Draws the table into `region`; its scroll position is kept under `id`.
void report_table(UiContext& ui, Painter& painter, const ThemePalette& palette, Rect region, std::string_view id,
                  std::span<const std::string_view> headers, std::span<const ReportRow> rows);

}  // namespace orv::app
