/*
 * Starts a layout replay from a calendar day, first loading candles until every chart reaches back
 * to it. A request records the day and the charts' ids; each poll then waits, sends one request
 * for older candles, fails with a note, or starts the replay. A reply merely clears the
 * outstanding request, and the next poll judges the bars afresh. That request is kept apart from
 * the load, so it stays known after its load is cancelled or replaced.
 */
#include "app/layout_replay/replay_date_load.hpp"

#include "app/chart_slot.hpp"
#include "data/hub_messages.hpp"
#include "app/chart/replay/chart_replay.hpp"
#include "app/notes/notes.hpp"
#include "app/ui/icons.hpp"
#include "core/symbol_text.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orv::app {

namespace {

constexpr std::string_view kDateStartFailedTitle = "Couldn\u2019t start replay on that date";
constexpr std::string_view kLayoutChangedText = "The chart layout changed while loading the selected date.";
constexpr std::string_view kTooSlowText = "The data provider took too long to return older candles.";
constexpr std::string_view kNoHistoryText = "{} {} has no history that reaches this date.";
constexpr std::string_view kOlderFailedText = "{} could not load older candles. {}";
constexpr std::string_view kSourceChangedText = "The data provider changed while loading the selected date.";
constexpr std::string_view kNoClosedText = "No closed candles are available after the selected date yet.";
constexpr std::string_view kLimitText =
    "Stopped loading older candles at the limit of {} requests or {} candles per chart. Choose a later date.";

std::string ticker_of(const Chart& chart) { return std::string(core::symbol_ticker(chart.symbol.id)); }

std::vector<std::uint64_t> layout_chart_ids(const LayoutReplayContext& cx) {
    std::vector<std::uint64_t> ids{cx.active.chart.request_id};
    for (std::size_t i = 0; i < cx.chart_slots.size(); ++i)
        if (i != cx.active_chart_index && cx.chart_slots[i]) ids.push_back(cx.chart_slots[i]->chart.request_id);
    return ids;
}

// Order is ignored, so changing the active chart, which turns ids 7, 3, 5 into 3, 7, 5, does not
// end the load. Comparing the slot count as well rejects a layout with an empty entry besides the
// active chart's.
bool layout_unchanged(const LayoutReplayContext& cx, const ReplayDateLoad& load) {
    const std::vector<std::uint64_t> now = layout_chart_ids(cx);
    if (now.size() != load.chart_ids.size() || cx.chart_slots.size() != load.chart_ids.size()) return false;
    return std::ranges::all_of(now, [&](std::uint64_t id) { return std::ranges::count(load.chart_ids, id) == 1; });
}

// Null when the chart has left the layout; the pointer holds only as long as the slots are not
// changed.
const Chart* chart_by_id(const LayoutReplayContext& cx, std::uint64_t id) {
    const Chart* found = nullptr;
    for_each_layout_chart(cx, [&](const Chart& c) {
        if (!found && c.request_id == id) found = &c;
    });
    return found;
}

std::chrono::nanoseconds time_left(std::chrono::steady_clock::time_point deadline,
                                   std::chrono::steady_clock::time_point now) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
}

}  // namespace

void replay_start_failed_toast(const LayoutReplayContext& cx, std::string_view text) {
    post_note(cx.notes, icon::kRewind, kDateStartFailedTitle, text, std::nullopt, true);
    // This destroys the load, so callers holding a reference into it must return right after the
    // call.
    cx.state.date_load.reset();
}

void request_replay_date_load(const LayoutReplayContext& cx, std::int64_t day_start_ms,
                              std::int64_t next_day_start_ms) {
    ReplayDateLoad load;
    load.chart_ids = layout_chart_ids(cx);
    // A fresh id separates this load from one it replaces, whose request may still be outstanding.
    load.load_id = cx.state.next_load_id++;
    load.day_start = day_start_ms;
    load.next_day_start = next_day_start_ms;
    cx.state.date_load = std::move(load);
}

// The outstanding request is deliberately not cleared, so a following load waits for it instead of
// sending a second one alongside.
void cancel_replay_date_load(LayoutReplayState& state) { state.date_load.reset(); }

void poll_replay_date_load(const LayoutReplayContext& cx, const ReplayClock& clock, ReplayWake& wake) {
    LayoutReplayState& st = cx.state;
    if (!st.date_load) return;
    const ReplayDateLoad& load = *st.date_load;
    if (!layout_unchanged(cx, load)) return replay_start_failed_toast(cx, kLayoutChangedText);
    OlderCandlesRequest& older = st.older;
    if (older.deadline && older.load_id == load.load_id) {
        if (clock.mono >= *older.deadline) {
            // Cleared on timeout so that a later load need not wait, and a late reply no longer
            // matches.
            older.deadline.reset();
            return replay_start_failed_toast(cx, kTooSlowText);
        }
        wake.at(time_left(*older.deadline, clock.mono));
        return;
    }

    const Chart* needs_older = nullptr;
    bool over_limit = false;
    std::optional<std::string> failed;
    std::optional<std::int64_t> best;
    for_each_layout_chart(cx, [&](const Chart& c) {
        // The walk over the charts cannot be broken off, so after the first failure the remaining
        // charts are passed over.
        if (failed) return;
        const auto& bars = replay_offered_bars(c);
        if (bars.empty()) {
            failed = fmt::format(fmt::runtime(kNoHistoryText), ticker_of(c), core::format_timeframe(c.tf));
            return;
        }
        // The chart begins too late but may have more history. The first such chart is asked and
        // the others wait for later polls; one already at the bar limit ends the load instead.
        if (bars.front().time > load.day_start && !c.no_older_history) {
            if (bars.size() >= kReplayLoadMaxBars) over_limit = true;
            else if (!needs_older) needs_older = &c;
            return;
        }
        // Reached with a late first bar only when no older history exists. A first bar within the
        // chosen day is still accepted, such as one at 09:30; one at the next day's start or later
        // is not.
        if (bars.front().time >= load.next_day_start) {
            failed = fmt::format(fmt::runtime(kNoHistoryText), ticker_of(c), core::format_timeframe(c.tf));
            return;
        }
        const auto bar_ms = replay_bar_ms(c.tf);
        if (!bar_ms) return;  // the layout was ready, so this does not happen; such a chart adds nothing
        // Finds the first candle not yet closed at the day's start. Its close is a candidate
        // unless it still lies in the future, and the earliest candidate of all charts becomes the
        // start time.
        const std::size_t i = bars_closed_by(bars, *bar_ms, load.day_start);
        if (i == bars.size()) return;
        const std::int64_t close = replay_bar_close(bars[i].time, *bar_ms);
        if (close > clock.wall_ms) return;
        if (!best || close < *best) best = close;
    });
    if (failed) return replay_start_failed_toast(cx, *failed);
    // The request limit counts only while a chart still lacks candles; a load whose last permitted
    // request sufficed goes on to start.
    if (over_limit || (needs_older && load.requests_sent >= kReplayLoadMaxRequests))
        return replay_start_failed_toast(
            cx, fmt::format(fmt::runtime(kLimitText), kReplayLoadMaxRequests, kReplayLoadMaxBars));
    if (needs_older) {
        // A request of this same load was handled above, so a deadline still running here belongs
        // to an earlier load. One that has passed is simply overwritten below.
        if (older.deadline && clock.mono < *older.deadline) {
            wake.at(time_left(*older.deadline, clock.mono));  // another load's request is still out
            return;
        }
        if (cx.hub) cx.hub->requests.send(data::req::LoadOlderBars{needs_older->request_id, load.day_start});
        older =
            OlderCandlesRequest{load.load_id, needs_older->request_id, load.day_start, clock.mono + kReplayLoadTimeout};
        ++st.date_load->requests_sent;
        wake.at(kReplayLoadTimeout);
        return;
    }
    if (best) {
        // The load is finished before the replay starts, so the next poll does not start it a
        // second time.
        st.date_load.reset();
        return start_layout_replay(cx, *best, clock.wall_ms, wake);
    }
    replay_start_failed_toast(cx, kNoClosedText);
}

void on_older_candles_reply(const LayoutReplayContext& cx, std::uint64_t chart_id, std::int64_t before_ms,
                            const std::optional<std::string>& error) {
    LayoutReplayState& st = cx.state;
    OlderCandlesRequest& older = st.older;
    // Only the reply to the outstanding request counts, matched by chart and time; others are
    // ignored.
    if (!older.deadline || older.chart_id != chart_id || older.before_ms != before_ms) return;
    // Cleared even if the load is gone, which lets a newer load send its own request. An error is
    // reported only when it concerns the current load.
    older.deadline.reset();
    if (!error || !st.date_load || st.date_load->load_id != older.load_id) return;
    const Chart* c = chart_by_id(cx, chart_id);
    replay_start_failed_toast(cx, fmt::format(fmt::runtime(kOlderFailedText), c ? ticker_of(*c) : "Chart", *error));
}

void on_chart_source_changed(const LayoutReplayContext& cx, std::uint64_t chart_id) {
    const auto& load = cx.state.date_load;
    if (load && std::ranges::count(load->chart_ids, chart_id) > 0) replay_start_failed_toast(cx, kSourceChangedText);
}

}  // namespace orv::app
