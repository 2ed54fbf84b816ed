#include "app/chart/replay/chart_replay.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/chart/mod/saturating.hpp"
#include "base/tasks.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace orv::app {

namespace {

using series::Bar;

// Bars that open at or before `t`; the series is oldest first.
std::size_t opened_by(std::span<const Bar> bars, std::int64_t t) {
    return std::size_t(
        std::upper_bound(bars.begin(), bars.end(), t, [](std::int64_t v, const Bar& b) { return v < b.time; }) -
        bars.begin());
}

void cut_compares(Chart& chart, std::optional<std::int64_t> cut) {
    for (ChartCompare& c : chart.compares) c.cut = cut;
}

// Studies whose values the chart scripts hand in start empty: what they hold
// was computed on bars from before the replay.
void clear_script_outputs(Chart& chart) {
    for (StudyEntry& s : chart.studies)
        if (s.instance.no_compute) series::reset_study_outputs(s.instance, {}, chart.bars.size());
}

void show_first(Chart& chart, std::span<const Bar> from, std::size_t k) {
    set_chart_bars(chart, std::vector<Bar>(from.begin(), from.begin() + std::ptrdiff_t(k)), chart.no_older_history);
    clear_script_outputs(chart);
    chart.right_bar = double(chart.bars.size()) - 1.0 + 6.0;
    ++chart.data_version;
    chart.replay->start_revision = chart.data_version;
}

}  // namespace

std::int64_t replay_bar_close(std::int64_t open_ms, std::int64_t bar_ms) {
    if (bar_ms > 0 && open_ms > std::numeric_limits<std::int64_t>::max() - bar_ms)
        return std::numeric_limits<std::int64_t>::max();
    return open_ms + bar_ms;
}

std::size_t bars_closed_by(std::span<const Bar> bars, std::int64_t bar_ms, std::int64_t t) {
    return std::size_t(std::partition_point(bars.begin(), bars.end(),
                                            [&](const Bar& b) { return replay_bar_close(b.time, bar_ms) <= t; }) -
                       bars.begin());
}

const std::vector<Bar>& replay_offered_bars(const Chart& chart) {
    return in_layout_replay(chart) ? chart.replay->full_bars : chart.raw_bars;
}

std::optional<std::int64_t> replay_bar_ms(core::Timeframe tf) {
    if (tf.unit == core::TimeUnit::Month) return std::nullopt;
    return tf.length_ms();
}

void toggle_chart_replay(Chart& chart) {
    if (!chart.replay) {
        ReplayState picking;
        picking.picking_start = true;
        picking.speed = 2;
        chart.replay = std::move(picking);
    } else if (chart.replay->picking_start && chart.replay->full_bars.empty()) {
        chart.replay.reset();
    } else {
        stop_chart_replay(chart);
    }
}

void start_chart_replay_at(Chart& chart, std::size_t index) {
    if (in_layout_replay(chart) || index >= chart.bars.size()) return;
    const std::int64_t t = chart.bars[index].time;
    std::vector<Bar> full;
    std::uint8_t speed = 2;
    if (!chart.replay) {
        full = chart.raw_bars;
    } else if (chart.replay->full_bars.empty()) {
        full = chart.raw_bars;
        speed = chart.replay->speed;
    } else {
        full = std::move(chart.replay->full_bars);
        speed = chart.replay->speed;
    }
    const std::size_t k = std::max<std::size_t>(1, opened_by(full, t));
    ReplayState r;
    r.speed = speed;
    r.cursor = std::min(k, full.size());
    r.full_bars = std::move(full);
    chart.replay = std::move(r);
    show_first(chart, chart.replay->full_bars, chart.replay->cursor);
}

bool step_chart_replay(Chart& chart) {
    if (!chart.replay) return false;
    auto& r = *chart.replay;
    if (r.layout || r.cursor >= r.full_bars.size()) {
        r.playing = false;
        return false;
    }
    const series::Bar bar = r.full_bars[r.cursor++];
    ++chart.data_version;
    apply_live_bar(chart, bar);
    return true;
}

void stop_chart_replay(Chart& chart) {
    if (!chart.replay) return;
    if (chart.replay->full_bars.empty() && !chart.replay->layout) {
        chart.replay.reset();
        return;
    }
    cut_compares(chart, std::nullopt);
    std::vector<Bar> full = std::move(chart.replay->full_bars);
    chart.replay.reset();
    set_chart_bars(chart, std::move(full), chart.no_older_history);
    chart.right_bar = double(chart.bars.size()) - 1.0 + 6.0;
    ++chart.data_version;
}

bool closed_bars_for_replay(Chart& chart, std::int64_t chosen_ms, std::int64_t now_ms) {
    const auto bar_ms = replay_bar_ms(chart.tf);
    if (!bar_ms) return false;
    // A chart in single-chart replay continues from the bars it showed. The
    // source bars move: the shown ones replace them below.
    std::vector<Bar> base = in_layout_replay(chart) ? std::move(chart.replay->full_bars) : std::move(chart.raw_bars);
    const std::size_t m = bars_closed_by(base, *bar_ms, now_ms);
    LayoutReplayShare share;
    share.bars.assign(base.begin(), base.begin() + std::ptrdiff_t(m));
    share.bar_ms = *bar_ms;
    share.clock_ms = chosen_ms;
    const std::size_t k = bars_closed_by(share.bars, *bar_ms, chosen_ms);
    ReplayState r;
    r.full_bars = std::move(base);
    r.cursor = k;
    r.speed = 2;
    r.layout = std::move(share);
    chart.replay = std::move(r);
    cut_compares(chart, saturating_sub(chosen_ms, *bar_ms));
    // Shows the first k closed bars; studies learn they run in a layout replay.
    // The shown bars have room for those still to come.
    std::vector<Bar> shown;
    shown.reserve(m);
    shown.assign(chart.replay->layout->bars.begin(), chart.replay->layout->bars.begin() + std::ptrdiff_t(k));
    set_chart_bars(chart, std::move(shown), chart.no_older_history);
    clear_script_outputs(chart);
    chart.right_bar = double(chart.bars.size()) - 1.0 + 6.0;
    ++chart.data_version;
    chart.replay->start_revision = chart.data_version;
    return true;
}

bool closed_bars_for_replay(std::span<Chart* const> charts, std::int64_t chosen_ms, std::int64_t now_ms) {
    std::atomic<bool> all = true;
    base::parallel_for(std::size_t(0), charts.size(), [&](std::size_t i) {
        if (!closed_bars_for_replay(*charts[i], chosen_ms, now_ms)) all = false;
    });
    return all;
}

bool advance_chart_replay(Chart& chart, std::int64_t time_ms) {
    if (!in_layout_replay(chart)) return true;
    ReplayState& r = *chart.replay;
    LayoutReplayShare& share = *r.layout;
    const std::size_t d = bars_closed_by(share.bars, share.bar_ms, time_ms);
    if (d < r.cursor) return false;
    const std::size_t from = r.cursor;
    r.cursor = d;
    share.clock_ms = time_ms;
    if (const auto bar_ms = replay_bar_ms(chart.tf)) cut_compares(chart, saturating_sub(time_ms, *bar_ms));
    else cut_compares(chart, std::nullopt);
    if (d == from) return true;
    ++chart.data_version;
    for (std::size_t i = from; i < d; ++i) apply_live_bar(chart, share.bars[i]);
    return true;
}

}  // namespace orv::app
