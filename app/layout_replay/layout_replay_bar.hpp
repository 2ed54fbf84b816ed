// The floating bar over the chart grid while a layout replays: its controls
// (play or pause, step, speed), the common time, the date start's progress,
// "Go to date…" and "Exit".
#pragma once

#include "app/ui/painter.hpp"

namespace orv::app {

class App;
struct PanelEnv;
class UiContext;

void show_layout_replay_bar(App& app, PanelEnv& env, Rect grid);
// Whether the bar, shown this frame, lies under `point`: a press there is the bar's.
bool layout_replay_bar_contains(const App& app, UiContext& ui, Vec2 point);
// "Go to date…": a running replay pauses, and the calendar opens on the month
// of the replay's time (today's while it waits for a candle).
void open_replay_date_dialog(App& app);

}  // namespace orv::app
