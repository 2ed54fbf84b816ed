// Price alerts on the chart: one horizontal line per price alert of the
// chart's symbol at its level, in the colour of the alert's status.
#pragma once

#include "app/alerts/alert_marks.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace orv::engine {
struct AlertEntry;
}

namespace orv::app {

struct PaneLayout;
struct ThemePalette;

// The price alerts on `symbol_id`, whatever their interval: a level is the
// same price on every interval. Other conditions have no level of their own.
std::vector<AlertMark> alert_marks_for(std::span<const engine::AlertEntry> alerts, std::string_view symbol_id,
                                       std::int64_t now_ms);

// Lines across the main pane; marks outside it are skipped.
void paint_alert_lines(Painter& painter, const ThemePalette& palette, const PaneLayout& main,
                       std::span<const AlertMark> marks);

}  // namespace orv::app
