// The floating control bar of a chart's bar replay (select a start bar, play
// or pause, one bar forward, speed, back to real time, close) and the round
// button that scrolls back to the newest bar. Sensed before the chart's plot,
// so their clicks are theirs, and painted over the main pane afterwards.
#pragma once

#include "app/chart/ui/sensing.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::app {

struct BarView;
struct Chart;
struct ChartColors;
struct PaneFrame;
struct ThemePalette;
class UiContext;

enum class ReplayBarAction : std::uint8_t { ToggleSelect, PlayPause, Step, Speed, RealTime, Close, Latest };

struct ReplayBarPlace {
    Rect main;  // the main pane
    float plot_right = 0.0f;
    bool interactive = true;
};

using ReplayBarHits = SensedHovers;

std::vector<ReplayBarAction> sense_replay_bar(UiContext& ui, const Painter& measure, const Chart& chart,
                                              const ReplayBarPlace& place, ReplayBarHits& hits);
void paint_replay_bar(UiContext& ui, Painter& painter, const Chart& chart, const ThemePalette& palette,
                      const ReplayBarPlace& place, const ReplayBarHits& hits);
void apply_replay_bar_action(Chart& chart, ReplayBarAction action);

// What a chart without bars says: loading, its error, or that a layout
// replay's time lies before its first closed bar.
std::string chart_status_text(const Chart& chart);
// That text under the middle of the main pane, when the chart has no bars.
void paint_chart_status(Painter& painter, const Chart& chart, const ThemePalette& palette, Rect main);

// The bar a replay starts from when the pointer is at x: the nearest one,
// clamped to the first and the last bar (the chart has bars).
std::size_t replay_pick_bar(const Chart& chart, const BarView& view, float x);
// While a replay start is picked: the bars that would be replayed dimmed, and
// an accent line with the select-bar glyph at the bar under the pointer.
void paint_replay_pick(Painter& painter, const Chart& chart, const PaneFrame& frame, const ChartColors& colors,
                       const ThemePalette& palette, std::optional<Vec2> pointer, float pixels_per_point);

// "12 left"; never negative.
std::string replay_remaining_text(const Chart& chart);
// Where a replay stands: the time of the newest bar it shows, in the chart's
// zone as its crosshair reads a bar ("Wed 12 Mar '25 14:30"); empty without
// a replay or bars.
std::string replay_position_text(const Chart& chart);
// The speed's label, a stored index above 5 read as 5.
const char* replay_speed_label(std::uint8_t speed);
// Ends the replay: every bar back, the newest one in view.
void end_chart_replay(Chart& chart);

}  // namespace orv::app
