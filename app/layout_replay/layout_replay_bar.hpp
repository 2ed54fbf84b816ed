// The floating bar over the chart grid while a layout replays: its controls
// (play or pause, step, speed), the common time, the date start's progress,
// "Go to date…" and "Exit".
#pragma once

#include "app/layout_replay/layout_replay.hpp"
#include "app/open_requests.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>
#include <functional>

namespace orv::app {

struct Chart;
struct PanelEnv;
class UiContext;

// What the bar asks of the layout's replay, carried out by the caller at once
// with the bar's clock and wake.
enum class LayoutReplayBarAction : std::uint8_t { PlayPause, Step, CycleSpeed, CancelDateLoad, Exit };

// What the bar reads and changes: the layout's replay, the active chart (its
// zone shows the time), the requests to open a dialog ("Go to date…" posts
// one), whether a dialog is open (the bar hides), whether a candle closes
// after the replay's time on any chart, and the carrier of its actions.
struct ReplayBarContext {
    LayoutReplayState& state;
    const Chart& active;
    OpenRequests& open_requests;
    bool dialog_open = false;
    const std::function<bool()>& has_next;
    const std::function<void(LayoutReplayBarAction, const ReplayClock&, ReplayWake&)>& act;
};

void show_layout_replay_bar(const ReplayBarContext& ctx, PanelEnv& env, Rect grid);
// Whether the bar, shown this frame, lies under `point`: a press there is the bar's.
bool layout_replay_bar_contains(const LayoutReplayState& state, bool dialog_open, UiContext& ui, Vec2 point);
// "Go to date…": a running replay pauses, and the calendar opens on the month
// of the replay's time (today's while it waits for a candle).
void open_replay_date_dialog(LayoutReplayState& state, const Chart& active, OpenRequests& open_requests);

}  // namespace orv::app
