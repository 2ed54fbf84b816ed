// Replaying every chart of the layout together: the user picks one closed
// candle (or a date), every chart is cut back to the bars closed by then, and
// each step moves the common clock to the next candle close of any chart.
#pragma once

#include "app/layout_replay/layout_replay_state.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace orv::data {
struct HubHandles;
}

namespace orv::app {

struct MenuBody;
struct Chart;
struct ChartSlot;
struct NotesState;

// What the layout's replay works with besides its own state: the layout's
// charts (the active one apart, its entry in the slots left empty), the
// notices it posts, and the hub that older candles are asked from.
struct LayoutReplayContext {
    LayoutReplayState& state;
    ChartSlot& active;
    std::vector<std::optional<ChartSlot>>& chart_slots;
    std::uint64_t active_chart_index = 0;
    NotesState& notes;
    std::optional<data::HubHandles>& hub;
};

// The two clocks replay reads: the wall clock for candle closes and the
// monotonic one for pacing. Tests hand in their own.
struct ReplayClock {
    std::int64_t wall_ms = 0;
    std::chrono::steady_clock::time_point mono{};
};
ReplayClock replay_clock_now();

// When the frame should run again; the earliest wish wins.
struct ReplayWake {
    std::optional<std::chrono::nanoseconds> after;
    void at(std::chrono::nanoseconds d) {
        if (d < std::chrono::nanoseconds::zero()) d = std::chrono::nanoseconds::zero();
        if (!after || d < *after) after = d;
    }
    void now() { at(std::chrono::nanoseconds::zero()); }
};

// Every chart of the layout in slot order (the active one in its place).
void for_each_layout_chart(const LayoutReplayContext& cx, const std::function<void(Chart&)>& op);

// Two or more charts, all intraday (seconds, minutes, hours), all with bars.
bool layout_ready_for_replay(const LayoutReplayContext& cx);

void begin_layout_replay(const LayoutReplayContext& cx);
// The clicked candle's open time on the active chart; its close becomes the pick.
void pick_layout_replay_candle(const LayoutReplayContext& cx, std::int64_t open_ms);
void try_start_layout_replay(const LayoutReplayContext& cx, const ReplayClock& clock, ReplayWake& wake);
void start_layout_replay(const LayoutReplayContext& cx, std::int64_t chosen_ms, std::int64_t now_ms, ReplayWake& wake);
std::optional<std::int64_t> next_layout_replay_time(const LayoutReplayContext& cx, std::int64_t t);
void layout_replay_tick(const LayoutReplayContext& cx, const ReplayClock& clock, ReplayWake& wake);
void check_layout_replay(const LayoutReplayContext& cx, const ReplayClock& clock, ReplayWake& wake);
void exit_layout_replay(const LayoutReplayContext& cx);

// The replay bar's play/pause and speed controls.
void layout_replay_play_pause(const LayoutReplayContext& cx, const ReplayClock& clock, ReplayWake& wake);
void layout_replay_cycle_speed(const LayoutReplayContext& cx, const ReplayClock& clock, ReplayWake& wake);

// The mode waits for a click on a candle (and no date load is pending).
bool layout_replay_waits_for_pick(const LayoutReplayContext& cx);

// The top bar's replay menu: the ways to start a replay of the layout. It
// toggles the active chart's own replay; starting or leaving the layout's
// replay it returns for the caller. `layout_ready`: layout_ready_for_replay.
enum class ReplayMenuChoice : std::uint8_t { None, ReplayAllCharts, ExitLayoutReplay };
ReplayMenuChoice layout_replay_start_ui(const LayoutReplayState& state, Chart& active, bool layout_ready,
                                        MenuBody& menu);

}  // namespace orv::app
