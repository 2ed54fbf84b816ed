/*
 * Drives every chart of a layout from one clock whose state, in cx.state.replay, moves from Off to
 * Choosing to Active. A click stores a pick, and a later start attempt consumes it and cuts the
 * charts back to that time. While Active, a repeated check steps the clock to the nearest candle
 * close on any chart and asks for a wake when another step is due. Playing and paused differ only
 * in whether next_step holds a time.
 */
#include "app/layout_replay/layout_replay.hpp"

#include "app/chart_slot.hpp"
#include "app/chart/replay/chart_replay.hpp"
#include "app/layout_replay/replay_date_load.hpp"
#include "app/motion.hpp"
#include "app/notes/notes.hpp"
#include "app/ui/icons.hpp"
#include "base/clock.hpp"

#include <algorithm>
#include <vector>

namespace orv::app {

namespace {

constexpr std::string_view kChooseClosedTitle = "Choose a closed bar";
constexpr std::string_view kChooseClosedText = "The selected bar is still forming.";
constexpr std::string_view kNotReadyTitle = "Charts not ready";
constexpr std::string_view kNotReadyText = "Load intraday history in every chart.";

bool intraday_unit(core::TimeUnit u) {
    return u == core::TimeUnit::Second || u == core::TimeUnit::Minute || u == core::TimeUnit::Hour;
}

// An index past the speed table falls back to its last row instead of reading beyond it.
std::chrono::nanoseconds step_interval(std::uint64_t speed_index) {
    return replay_speed_interval(std::size_t(std::min<std::uint64_t>(speed_index, kReplaySpeeds.size() - 1)));
}

}  // namespace

ReplayClock replay_clock_now() { return {base::system_clock().now_ms(), std::chrono::steady_clock::now()}; }

// The active chart lives outside the slots and its own entry is empty, so the index is compared
// before the entry is tested; otherwise the active chart would be skipped. Other empty entries are
// passed over.
void for_each_layout_chart(const LayoutReplayContext& cx, const std::function<void(Chart&)>& op) {
    for (std::size_t i = 0; i < cx.chart_slots.size(); ++i) {
        if (i == cx.active_chart_index) op(cx.active.chart);
        else if (cx.chart_slots[i]) op(cx.chart_slots[i]->chart);
    }
}

bool layout_ready_for_replay(const LayoutReplayContext& cx) {
    if (cx.chart_slots.size() < 2) return false;
    bool ready = true;
    for_each_layout_chart(cx, [&](const Chart& c) {
        if (!intraday_unit(c.tf.unit) || replay_offered_bars(c).empty()) ready = false;
    });
    return ready;
}

bool layout_replay_waits_for_pick(const LayoutReplayContext& cx) {
    return cx.state.replay.mode == LayoutReplayMode::Choosing && !cx.state.date_load;
}

void begin_layout_replay(const LayoutReplayContext& cx) {
    // Readiness is tested before anything is stopped, so a refused start leaves the charts' own
    // replays running.
    if (cx.state.replay.mode != LayoutReplayMode::Off || !layout_ready_for_replay(cx)) return;
    for_each_layout_chart(cx, [](Chart& c) { stop_chart_replay(c); });
    cx.state.replay = LayoutReplay{LayoutReplayMode::Choosing};
}

void pick_layout_replay_candle(const LayoutReplayContext& cx, std::int64_t open_ms) {
    if (!layout_replay_waits_for_pick(cx)) return;
    const auto bar_ms = replay_bar_ms(cx.active.chart.tf);
    if (!bar_ms) return;
    cx.state.replay.picked = replay_bar_close(open_ms, *bar_ms);
}

void try_start_layout_replay(const LayoutReplayContext& cx, const ReplayClock& clock, ReplayWake& wake) {
    LayoutReplay& r = cx.state.replay;
    if (r.mode != LayoutReplayMode::Choosing || !r.picked) return;
    const std::int64_t pick = *r.picked;
    // The pick is consumed before its outcome is known, so a refused one posts a single note
    // rather than one per call. The mode stays Choosing after a refusal, and the user can click
    // again.
    r.picked.reset();
    if (pick > clock.wall_ms) {
        post_note(cx.notes, icon::kRewind, kChooseClosedTitle, kChooseClosedText, std::nullopt, false);
    } else if (layout_ready_for_replay(cx)) {
        start_layout_replay(cx, pick, clock.wall_ms, wake);
    } else {
        post_note(cx.notes, icon::kRewind, kNotReadyTitle, kNotReadyText, std::nullopt, false);
    }
}

void start_layout_replay(const LayoutReplayContext& cx, std::int64_t chosen_ms, std::int64_t now_ms, ReplayWake& wake) {
    LayoutReplay& r = cx.state.replay;
    // Starting again from a date while Active keeps the chosen speed; a first start uses row 2.
    const std::uint64_t speed = r.mode == LayoutReplayMode::Active ? r.speed_index : 2;
    std::vector<Chart*> charts;
    for_each_layout_chart(cx, [&](Chart& c) { charts.push_back(&c); });
    if (!closed_bars_for_replay(charts, chosen_ms, now_ms)) {
        // A chart without a fixed bar length cannot follow the clock.
        exit_layout_replay(cx);
        post_note(cx.notes, icon::kRewind, kNotReadyTitle, kNotReadyText, std::nullopt, false);
        return;
    }
    // next_step is left empty, so the replay begins paused at the chosen time.
    r = LayoutReplay{LayoutReplayMode::Active, std::nullopt, chosen_ms, speed, std::nullopt};
    wake.now();
}

// Takes the smallest upcoming close over all charts in the layout replay. If their next closes are
// 10:01 and 10:05, the result is 10:01; with no bars left anywhere it is empty.
std::optional<std::int64_t> next_layout_replay_time(const LayoutReplayContext& cx, std::int64_t t) {
    std::optional<std::int64_t> best;
    for_each_layout_chart(cx, [&](const Chart& c) {
        if (!in_layout_replay(c)) return;
        const LayoutReplayShare& s = *c.replay->layout;
        const std::size_t i = bars_closed_by(s.bars, s.bar_ms, t);
        if (i == s.bars.size()) return;
        const std::int64_t close = replay_bar_close(s.bars[i].time, s.bar_ms);
        if (!best || close < *best) best = close;
    });
    return best;
}

void layout_replay_tick(const LayoutReplayContext& cx, const ReplayClock& clock, ReplayWake& wake) {
    LayoutReplay& r = cx.state.replay;
    if (r.mode != LayoutReplayMode::Active) return;
    const auto n = next_layout_replay_time(cx, r.time);
    if (!n) {
        r.next_step.reset();
        return;
    }
    // Every chart receives the same time, not just the one whose candle closes, which keeps them
    // on the common clock.
    for_each_layout_chart(cx, [&](Chart& c) { advance_chart_replay(c, *n); });
    r.time = *n;
    // Playback is rearmed only if it was running and another close follows. The due time counts
    // from now rather than from the previous due time, so a late call does not cause a burst of
    // catch-up steps.
    if (r.next_step && next_layout_replay_time(cx, *n)) r.next_step = clock.mono + step_interval(r.speed_index);
    else r.next_step.reset();
    wake.now();
}

void check_layout_replay(const LayoutReplayContext& cx, const ReplayClock& clock, ReplayWake& wake) {
    LayoutReplay& r = cx.state.replay;
    if (r.mode != LayoutReplayMode::Active) return;
    // One chart outside the layout replay is enough to end it for all, since the charts would no
    // longer share a clock.
    bool all = true;
    for_each_layout_chart(cx, [&](const Chart& c) { all = all && in_layout_replay(c); });
    if (!all) {
        exit_layout_replay(cx);
        wake.now();
        return;
    }
    if (r.next_step && clock.mono >= *r.next_step) layout_replay_tick(cx, clock, wake);
    // Read again because the tick above may have moved next_step or cleared it at the end of the
    // bars.
    if (r.next_step) wake.at(*r.next_step - clock.mono);
}

void exit_layout_replay(const LayoutReplayContext& cx) {
    LayoutReplay& r = cx.state.replay;
    if (r.mode == LayoutReplayMode::Off) return;
    r = LayoutReplay{};
    cancel_replay_date_load(cx.state);
    for_each_layout_chart(cx, [](Chart& c) {
        // A chart that is not part of the layout replay is left as it is.
        if (in_layout_replay(c)) stop_chart_replay(c);
    });
}

void layout_replay_play_pause(const LayoutReplayContext& cx, const ReplayClock& clock, ReplayWake& wake) {
    LayoutReplay& r = cx.state.replay;
    if (r.mode != LayoutReplayMode::Active) return;
    if (r.next_step) r.next_step.reset();
    else r.next_step = clock.mono;
    wake.now();
}

void layout_replay_cycle_speed(const LayoutReplayContext& cx, const ReplayClock& clock, ReplayWake& wake) {
    LayoutReplay& r = cx.state.replay;
    if (r.mode != LayoutReplayMode::Active) return;
    r.speed_index = (r.speed_index + 1) % kReplaySpeeds.size();
    // A running replay restarts its wait at the new speed; a paused one stays paused.
    if (r.next_step) r.next_step = clock.mono + step_interval(r.speed_index);
    wake.now();
}

}  // namespace orv::app
