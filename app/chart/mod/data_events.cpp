// Chart data events and the bar operations they use.
#include "app/chart/mod/data_events.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/working_bars.hpp"
#include "base/tasks.hpp"
#include "series/bar_compare.hpp"
#include "series/civil_date.hpp"
#include "series/profile.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

namespace orv::app {
namespace {

using series::Bar;

void note_last_price(Chart& chart, const Bar& candidate) {
    if (chart.last_price) {
        if (candidate.time < chart.last_price->time) return;
        if (series::same_bar(candidate, *chart.last_price)) return;
    }
    chart.last_price = candidate;
    chart.last_price_changed_at = std::chrono::steady_clock::now();
}

// Below this many bar steps the pool's start costs more than it saves.
constexpr std::size_t kParallelSteps = 50'000;

// How many leading bars and day flags of the new working series are those of
// the old one.
std::size_t unchanged_prefix(std::span<const Bar> old_bars, std::span<const Bar> bars,
                             std::span<const std::uint8_t> old_flags, std::span<const std::uint8_t> flags) {
    const std::size_t n = std::min({old_bars.size(), bars.size(), old_flags.size(), flags.size()});
    const std::size_t same = series::same_bars_prefix(old_bars.first(n), bars.first(n));
    return std::size_t(std::mismatch(old_flags.begin(), old_flags.begin() + std::ptrdiff_t(same), flags.begin()).first -
                       old_flags.begin());
}

// The studies over the chart's new working bars, of which the first
// `unchanged` are those they were last computed over.
void rebuild_studies(Chart& chart, std::size_t unchanged) {
    const bool replay = in_layout_replay(chart);
    auto rebuild = [&](StudyEntry& s) {
        s.instance.replay = replay;
        series::rebuild_study_after(s.instance, unchanged, chart.bars.data(), chart.bars.size(), chart.day_flags.data(),
                                    chart.day_flags.size(), chart.tf.count, chart.tf.unit);
    };
    // Built-in studies share nothing while they compute, so a long history
    // computes them side by side on the data-parallel pool; a script's study
    // keeps to this thread.
    std::vector<StudyEntry*> builtins;
    for (StudyEntry& s : chart.studies) {
        if (s.instance.shared_factory) rebuild(s);
        else builtins.push_back(&s);
    }
    if (builtins.size() < 2 || chart.bars.size() * builtins.size() < kParallelSteps) {
        for (StudyEntry* s : builtins) rebuild(*s);
        return;
    }
    base::parallel_for(std::size_t(0), builtins.size(), [&](std::size_t i) { rebuild(*builtins[i]); });
}

// Studies after the working bars changed from element `from` on: a study that
// had already taken a changed element in starts again, the others step on.
void update_studies_from(Chart& chart, std::size_t from) {
    const bool replay = in_layout_replay(chart);
    for (StudyEntry& s : chart.studies) {
        if (s.instance.computed > from) {
            s.instance.replay = replay;
            series::rebuild_study(s.instance, chart.bars.data(), chart.bars.size(), chart.day_flags.data(),
                                  chart.day_flags.size(), chart.tf.count, chart.tf.unit);
        } else {
            series::compute_study(s.instance, chart.bars.data(), chart.bars.size(), chart.day_flags.data(),
                                  chart.day_flags.size(), chart.tf.count, chart.tf.unit);
        }
    }
}

// Room for the live bars after a history, taken while the history is being
// built anyway: otherwise the first live bar moves every bar list and study
// series at once.
void reserve_live_room(Chart& chart) {
    auto room = [](std::size_t n) { return n + n / 8 + 256; };
    chart.raw_bars.reserve(room(chart.raw_bars.size()));
    const std::size_t working = room(chart.bars.size());
    chart.bars.reserve(working);
    chart.day_flags.reserve(working);
    for (StudyEntry& s : chart.studies) series::reserve_study_outputs(s.instance, working);
}

void follow_right_edge(Chart& chart, double old_right, std::size_t old_len) {
    if (old_right >= double(old_len) - 1.0) chart.right_bar = double(chart.bars.size()) - 1.0 + 6.0;
}

// History and live bars while a replay holds the visible bars back.
bool divert_to_replay(Chart& chart, data::HubEvent& event) {
    if (!chart.replay) return false;
    ReplayState& replay = *chart.replay;
    if (replay.picking_start && replay.full_bars.empty()) return false;
    if (auto* history = std::get_if<data::ev::ChartBars>(&event)) {
        if (replay.layout) {
            replay.full_bars = history->bars;
        } else {
            const std::size_t c = replay.cursor;
            const std::size_t prev = c == 0 ? 0 : c - 1;
            std::optional<std::int64_t> t;
            if (prev < replay.full_bars.size()) t = replay.full_bars[prev].time;
            replay.full_bars = history->bars;
            if (t) {
                const auto it = std::upper_bound(replay.full_bars.begin(), replay.full_bars.end(), *t,
                                                 [](std::int64_t v, const Bar& b) { return v < b.time; });
                replay.cursor = std::size_t(it - replay.full_bars.begin());
            } else {
                replay.cursor = 0;
            }
        }
        chart.no_older_history = history->exhausted;
        return true;
    }
    if (auto* live = std::get_if<data::ev::LiveBar>(&event)) {
        merge_bar(replay.full_bars, live->bar);
        return true;
    }
    return false;
}

ChartStatus status_of(data::ev::ChartStatus& e) {
    ChartStatus s;
    switch (e.code) {
        case data::ev::ChartStatus::Loading: s.kind = ChartStatus::Kind::Loading; break;
        case data::ev::ChartStatus::Ready: s.kind = ChartStatus::Kind::Live; break;
        case data::ev::ChartStatus::Warning: s.kind = ChartStatus::Kind::Warning; break;
        default: s.kind = ChartStatus::Kind::Error; break;
    }
    if (e.text) s.text = std::move(*e.text);
    return s;
}

}  // namespace

MergeResult merge_bar(std::vector<Bar>& bars, const Bar& bar) {
    if (!bars.empty()) {
        if (bars.back().time == bar.time) {
            if (series::same_bar(bars.back(), bar)) return MergeResult::Unchanged;
            bars.back() = bar;
            return MergeResult::Replaced;
        }
        if (bars.back().time > bar.time) return MergeResult::Ignored;
    }
    bars.push_back(bar);
    return MergeResult::Appended;
}

std::uint64_t chart_event_session(const data::HubEvent& event) {
    return std::visit(
        [](const auto& e) -> std::uint64_t {
            if constexpr (requires { e.session_id; }) return e.session_id;
            else return 0;
        },
        event);
}

namespace {

// The day flags of the chart's new working bars. A bar's flag depends only on
// its time and the time before it (the zone and interval change only with
// the symbol, which clears the bars), so the flags of the leading bars whose
// times the old series shares are kept rather than found again.
std::vector<std::uint8_t> day_flags_after(const Chart& chart, std::span<const Bar> old_bars,
                                          std::span<const std::uint8_t> old_flags) {
    const std::size_t n = std::min({old_bars.size(), old_flags.size(), chart.bars.size()});
    std::size_t same = 0;
    while (same < n && old_bars[same].time == chart.bars[same].time) ++same;
    std::vector<std::uint8_t> flags;
    flags.reserve(chart.bars.size());
    flags.assign(old_flags.begin(), old_flags.begin() + std::ptrdiff_t(same));
    series::refresh_day_flags(flags, chart.bars, same, chart.tf.unit, chart.exchange_zone);
    return flags;
}

}  // namespace

void set_chart_bars(Chart& chart, std::vector<Bar> bars, bool no_older_history) {
    std::size_t k = 0;
    if (!bars.empty() && !chart.bars.empty()) {
        const std::int64_t first = chart.bars.front().time;
        const auto it = std::ranges::find_if(bars, [&](const Bar& b) { return b.time == first; });
        if (it != bars.end()) k = std::size_t(it - bars.begin());
    }
    const double old_right = chart.right_bar;
    const std::size_t old_len = chart.bars.size();
    const std::vector<Bar> old_bars = std::exchange(chart.bars, {});
    const std::vector<std::uint8_t> old_flags = std::exchange(chart.day_flags, {});
    chart.raw_bars = std::move(bars);
    chart.bars = build_adjusted_bars(chart);
    chart.no_older_history = no_older_history;
    chart.older_history_requested = false;
    chart.day_flags = day_flags_after(chart, old_bars, old_flags);
    rebuild_studies(chart, unchanged_prefix(old_bars, chart.bars, old_flags, chart.day_flags));
    reserve_live_room(chart);
    if (old_len == 0 || old_right >= double(old_len) - 1.0) chart.right_bar = double(chart.bars.size()) - 1.0 + 6.0;
    else chart.right_bar += double(k);
}

void rebuild_chart_series(Chart& chart) {
    const double old_right = chart.right_bar;
    const std::size_t old_len = chart.bars.size();
    const std::vector<Bar> old_bars = std::exchange(chart.bars, {});
    const std::vector<std::uint8_t> old_flags = std::exchange(chart.day_flags, {});
    chart.bars = build_adjusted_bars(chart);
    chart.day_flags = day_flags_after(chart, old_bars, old_flags);
    rebuild_studies(chart, unchanged_prefix(old_bars, chart.bars, old_flags, chart.day_flags));
    ++chart.data_version;
    follow_right_edge(chart, old_right, old_len);
}

MergeResult apply_live_bar(Chart& chart, const Bar& bar) {
    const double old_right = chart.right_bar;
    const std::size_t old_len = chart.bars.size();
    const MergeResult raw_merge = merge_bar(chart.raw_bars, bar);
    if (raw_merge == MergeResult::Ignored || raw_merge == MergeResult::Unchanged) return raw_merge;
    Bar working = bar;
    switch (bar_transform_params(chart.style, {}).kind) {
        case BarTransform::Kind::None: break;
        case BarTransform::Kind::HeikinAshi: {
            const auto& w = chart.bars;
            double o = bar.open, c = bar.close;
            if (!w.empty() && w.back().time != bar.time) o = w.back().open, c = w.back().close;
            else if (w.size() >= 2 && w.back().time == bar.time) o = w[w.size() - 2].open, c = w[w.size() - 2].close;
            working = heikin_ashi_bar(bar, o, c);
            break;
        }
        default: {
            const auto changed = extend_working_bricks(chart, raw_merge == MergeResult::Appended);
            if (!changed) {
                rebuild_chart_series(chart);
            } else {
                series::refresh_day_flags(chart.day_flags, chart.bars, *changed, chart.tf.unit, chart.exchange_zone);
                update_studies_from(chart, *changed);
                ++chart.data_version;
            }
            follow_right_edge(chart, old_right, old_len);
            return raw_merge;
        }
    }
    // A working bar that comes out the same from a changed raw bar still
    // steps the studies, as any replaced bar does.
    const MergeResult merged = merge_bar(chart.bars, working);
    if (merged == MergeResult::Ignored) return raw_merge;
    if (merged == MergeResult::Appended) {
        std::uint8_t flag = 1;
        if (chart.bars.size() >= 2 && core::is_intraday(chart.tf.unit)) {
            series::ZoneOffsets offsets(chart.exchange_zone);
            const auto prev = series::civil_date_in(offsets, chart.bars[chart.bars.size() - 2].time);
            const auto now = series::civil_date_in(offsets, working.time);
            flag = prev != now ? 1 : 0;
        }
        chart.day_flags.push_back(flag);
        if (old_right >= double(old_len) - 1.0) chart.right_bar += 1.0;
    }
    for (StudyEntry& s : chart.studies)
        series::compute_study(s.instance, chart.bars.data(), chart.bars.size(), chart.day_flags.data(),
                              chart.day_flags.size(), chart.tf.count, chart.tf.unit);
    return raw_merge;
}

void apply_chart_data_event(Chart& chart, data::HubEvent event) {
    namespace ev = data::ev;
    if (std::holds_alternative<ev::ChartReset>(event)) {
        chart.broker_feed.reset();
        chart.replay.reset();
        for (ChartCompare& c : chart.compares) c.cut.reset();
        chart.last_price.reset();
        chart.last_price_changed_at.reset();
        chart.last_update_at.reset();
        chart.corporate_events.reset();
        chart.ext_quote.reset();
        ++chart.data_version;
        chart.status = ChartStatus{};
        set_chart_bars(chart, {}, false);
        return;
    }
    if (auto* opened = std::get_if<ev::ChartOpened>(&event)) {
        if (opened->tastytrade == 255) chart.broker_feed.reset();
        else chart.broker_feed = BrokerFeed{opened->tastytrade, std::nullopt};
        return;
    }
    if (auto* stream = std::get_if<ev::ChartStreamState>(&event)) {
        if (chart.broker_feed) chart.broker_feed->details = std::move(stream->stream);
        return;
    }
    if (auto* history = std::get_if<ev::ChartBars>(&event)) {
        if (!history->bars.empty()) {
            note_last_price(chart, history->bars.back());
            chart.last_update_at = std::chrono::steady_clock::now();
        }
    } else if (auto* live = std::get_if<ev::LiveBar>(&event)) {
        note_last_price(chart, live->bar);
        chart.last_update_at = std::chrono::steady_clock::now();
    }
    if (divert_to_replay(chart, event)) return;
    if (auto* history = std::get_if<ev::ChartBars>(&event)) {
        if (!chart.raw_bars.empty() && series::same_bars(chart.raw_bars, history->bars)) {
            // A reconnect's backfill that brought nothing new: the bars, the
            // studies and the view stay; only what the answer says of older
            // bars is taken.
            chart.no_older_history = history->exhausted;
            chart.older_history_requested = false;
            return;
        }
        ++chart.data_version;
        set_chart_bars(chart, std::move(history->bars), history->exhausted);
    } else if (auto* live = std::get_if<ev::LiveBar>(&event)) {
        // The last bar sent again unchanged is no new data: the studies, the
        // tester's runs and the scripts follow the data version.
        if (apply_live_bar(chart, live->bar) != MergeResult::Unchanged) ++chart.data_version;
    } else if (auto* status = std::get_if<ev::ChartStatus>(&event)) {
        chart.status = status_of(*status);
    } else if (auto* lot = std::get_if<ev::LotSize>(&event)) {
        chart.symbol.min_qty = lot->step;
        ++chart.revision;
    } else if (auto* events = std::get_if<ev::ChartEvents>(&event)) {
        chart.corporate_events = std::move(events->events);
        if (chart.adj) rebuild_chart_series(chart);
    }
}

void apply_compare_data_event(std::vector<ChartCompare>& compares, data::HubEvent event) {
    namespace ev = data::ev;
    const std::uint64_t id = chart_event_session(event);
    const auto it = std::ranges::find_if(compares, [&](const ChartCompare& c) { return c.request_id == id; });
    if (id == 0 || it == compares.end()) return;
    ChartCompare& c = *it;
    if (std::holds_alternative<ev::ChartReset>(event)) {
        c.bars.clear();
        c.status = ChartStatus{};
    } else if (auto* history = std::get_if<ev::ChartBars>(&event)) {
        c.bars = std::move(history->bars);
    } else if (auto* live = std::get_if<ev::LiveBar>(&event)) {
        merge_bar(c.bars, live->bar);
    } else if (auto* status = std::get_if<ev::ChartStatus>(&event)) {
        c.status = status_of(*status);
    }
}

}  // namespace orv::app

namespace orv::app {

data::req::OpenChart open_chart_request(const core::Symbol& symbol, core::Timeframe tf, std::uint64_t session_id,
                                        bool extended_hours) {
    return data::req::OpenChart{symbol, tf, session_id, extended_hours, true};
}

void request_chart_data(const base::Sender<data::HubRequest>& hub, const Chart& chart) {
    data::send_hub_request(hub, open_chart_request(chart.symbol, chart.tf, chart.request_id, chart.ext));
}

}  // namespace orv::app
