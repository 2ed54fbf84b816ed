/*
 * Serves bars for a formula by fetching or streaming each component instrument and evaluating the
 * formula over their bars. History requests run the component fetches in parallel, merge the
 * results by time and pick the formula segment in force at each bar. Live streaming runs one
 * thread per component used by the last segment; these post to a channel, and the calling thread
 * alone combines bars and talks to the sink. The segment list must not be empty and is expected in
 * ascending order of start. A process-wide registry of index formulas and a history folder set
 * once are kept here too.
 */
#include "data/expr_source.hpp"

#include "base/channel.hpp"
#include "base/tasks.hpp"
#include "data/history.hpp"

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace orv::data {

using core::Symbol;
using core::Timeframe;

namespace {

// Guards g_registry: lookups share the lock, publishing takes it exclusively.
std::shared_mutex g_registry_lock;
std::map<std::string, std::vector<IndexSegment>> g_registry;

std::once_flag g_folder_once;
// Set at most once and never freed, so a reader may use the loaded pointer without a lock.
std::atomic<const std::filesystem::path*> g_folder{nullptr};

// Component fetches block on the network; a fixed arena bounds how many run at
// once across all expression sources instead of one thread per component.
tbb::task_arena& fetch_arena() {
    static tbb::task_arena arena(16);
    return arena;
}

bool is_week_or_month(const Timeframe& tf) {
    return tf.unit == core::TimeUnit::Week || tf.unit == core::TimeUnit::Month;
}

Bar flat_bar(std::int64_t t, double close) { return Bar{t, close, close, close, close, 0.0}; }

}  // namespace

// Replaces the whole registry, so an id missing from the new map is gone afterwards. Entries
// without segments are dropped before the lock is taken.
void publish_index_formulas(std::map<std::string, std::vector<IndexSegment>> formulas) {
    std::erase_if(formulas, [](const auto& kv) { return kv.second.empty(); });
    std::unique_lock lock(g_registry_lock);
    g_registry = std::move(formulas);
}

std::optional<std::vector<IndexSegment>> lookup_index_formulas(std::string_view symbol_id) {
    if (symbol_id.size() < 7 || !symbol_id.starts_with("CUSTOM:")) return std::nullopt;
    std::shared_lock lock(g_registry_lock);
    auto it = g_registry.find(std::string(symbol_id));
    if (it == g_registry.end() || it->second.empty()) return std::nullopt;
    // Hands out a copy, made while the lock is held, so a later publish cannot change what the
    // caller works on.
    return it->second;
}

// The first call wins; later calls with another folder have no effect.
void set_history_folder(const std::filesystem::path& folder) {
    std::call_once(g_folder_once, [&] { g_folder.store(new std::filesystem::path(folder)); });
}

std::optional<std::filesystem::path> history_folder() {
    if (const auto* p = g_folder.load()) return *p;
    return std::nullopt;
}

ExpressionSource::ExpressionSource(std::vector<ExpressionSegment> segments, std::vector<ExpressionComponent> components,
                                   bool demo, SourceFactory members)
    : segments_(std::move(segments)), components_(std::move(components)), members_(std::move(members)), demo_(demo) {}

// Offers only what every component offers, in the first component's order.
std::vector<Timeframe> ExpressionSource::timeframes() const {
    std::vector<std::vector<Timeframe>> lists;
    for (const auto& c : components_) lists.push_back(c.source->timeframes());
    std::vector<Timeframe> out;
    if (lists.empty()) return out;
    for (const auto& tf : lists.front()) {
        bool everywhere = std::all_of(lists.begin() + 1, lists.end(),
                                      [&](const auto& l) { return std::find(l.begin(), l.end(), tf) != l.end(); });
        if (!everywhere) continue;
        // A bar is computed with one segment, chosen by its opening time. A week or month could
        // straddle a change of formula, so these units are offered only when there is a single
        // segment.
        if (segments_.size() >= 2 && is_week_or_month(tf)) continue;
        out.push_back(tf);
    }
    return out;
}

// Names the component at fault, as in "BINANCE:BTCUSDT: " before the text. An unreachable error is
// returned in its plain form, without the name.
FetchError prefix_component_error(const Symbol& component, FetchError error) {
    if (error.kind == FetchError::Kind::Unreachable) return FetchError::unreachable();
    error.text = component.id + ": " + error.text;
    return error;
}

template <class Fetch>
Fetched<std::vector<Bar>> ExpressionSource::fetch_all(Fetch&& fetch) const {
    const std::size_t n = components_.size();
    // Every slot starts as a failure, and each task writes only its own slot, so the tasks need no
    // lock between them.
    std::vector<Fetched<std::vector<Bar>>> results(n, std::unexpected(FetchError::unreachable()));
    fetch_arena().execute([&] {
        tbb::task_group group;
        for (std::size_t i = 0; i < n; ++i)
            base::run_task(group, [&, i] {
                // A component that fails unrecoverably counts as unreachable.
                try {
                    results[i] = fetch(components_[i]);
                } catch (...) {
                    results[i] = std::unexpected(FetchError::unreachable());
                }
            });
        // The tasks refer to this frame's locals and to fetch, so all of them must be finished
        // before the function goes on.
        base::wait_tasks(group);
    });
    std::vector<std::vector<Bar>> lists;
    lists.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // One failed component fails the whole request. With several failures the first in
        // component order is reported, not the first to happen.
        if (!results[i]) return std::unexpected(prefix_component_error(components_[i].symbol, results[i].error()));
        lists.push_back(std::move(*results[i]));
    }
    return assemble_expression_bars(segments_, lists);
}

Fetched<std::vector<Bar>> ExpressionSource::latest(const Symbol&, Timeframe tf, std::uint64_t count) const {
    if (auto ok = check_timeframe(tf); !ok) return std::unexpected(ok.error());
    // Read once, so all components of one request take the same route: through the stored history
    // if a folder is set, else straight from their sources. The count applies to each component,
    // and the merged list can be longer when their bar times differ.
    auto folder = history_folder();
    return fetch_all([&](const ExpressionComponent& c) -> Fetched<std::vector<Bar>> {
        if (folder) return load_history(*folder, demo_, c.symbol, tf, count, members_);
        return c.source->latest(c.symbol, tf, count);
    });
}

Fetched<std::vector<Bar>> ExpressionSource::since(const Symbol&, Timeframe tf, std::int64_t t_ms) const {
    if (auto ok = check_timeframe(tf); !ok) return std::unexpected(ok.error());
    return fetch_all([&](const ExpressionComponent& c) { return c.source->since(c.symbol, tf, t_ms); });
}

Fetched<std::vector<Bar>> ExpressionSource::before(const Symbol&, Timeframe tf, std::int64_t t_ms,
                                                   std::uint64_t count) const {
    if (auto ok = check_timeframe(tf); !ok) return std::unexpected(ok.error());
    return fetch_all([&](const ExpressionComponent& c) { return c.source->before(c.symbol, tf, t_ms, count); });
}

// Gives no bar if a component the segment uses is missing. Components it does not use may be
// absent; their values stay at zero and are not read by the formula.
std::optional<Bar> eval_expression_bar(const ExpressionSegment& segment, const std::vector<std::optional<Bar>>& row,
                                       std::int64_t time) {
    for (std::size_t i : segment.used)
        if (i >= row.size() || !row[i]) return std::nullopt;
    std::vector<double> o(row.size()), h(row.size()), l(row.size()), c(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (!row[i]) continue;
        o[i] = row[i]->open;
        h[i] = row[i]->high;
        l[i] = row[i]->low;
        c[i] = row[i]->close;
    }
    double vo = eval_expression(segment.tree, o);
    double vh = eval_expression(segment.tree, h);
    double vl = eval_expression(segment.tree, l);
    double vc = eval_expression(segment.tree, c);
    // A zero divisor in any of the four evaluations ends here, so no NaN or infinity reaches a
    // bar.
    if (!std::isfinite(vo) || !std::isfinite(vh) || !std::isfinite(vl) || !std::isfinite(vc)) return std::nullopt;
    // The formula's value at the highs need not be the highest. For A/B with A at 10, 12, 8, 10
    // and B at 5, 6, 2, 5 (open, high, low, close) the results are 2, 2, 4, 2, so the bar's high
    // is 4 and its low 2.
    return Bar{time, vo, std::max({vo, vh, vl, vc}), std::min({vo, vh, vl, vc}), vc, 0.0};
}

std::vector<Bar> assemble_expression_bars(const std::vector<ExpressionSegment>& segments,
                                          const std::vector<std::vector<Bar>>& per_component) {
    const std::size_t n = per_component.size();
    // The union of all components' bar times, in ascending order, with one slot per component. If
    // a component repeats a time, its later bar replaces the earlier one.
    std::map<std::int64_t, std::vector<std::optional<Bar>>> rows;
    for (std::size_t i = 0; i < n; ++i)
        for (const Bar& b : per_component[i]) {
            auto& row = rows[b.time];
            if (row.empty()) row.resize(n);
            row[i] = b;
        }
    std::vector<std::optional<double>> last_close(n);
    std::vector<Bar> out;
    out.reserve(rows.size());
    for (auto& [t, row] : rows) {
        // The last segment that has started by t applies. Bars older than every start fall back to
        // the first segment.
        const ExpressionSegment* seg = &segments.front();
        for (const auto& s : segments)
            if (s.start <= t) seg = &s;
        // A structured binding is captured by name: clang 14 (the fuzz build) cannot capture it otherwise.
        bool any_used =
            std::any_of(seg->used.begin(), seg->used.end(), [&row = row](std::size_t i) { return row[i].has_value(); });
        // Fill gaps with a flat bar at the component's last close. If A closes at 20 where B has
        // no bar and B last closed at 5, A/B closes at 4. A component that has had no bar yet
        // stays empty. This runs after any_used is worked out, which must count real bars only.
        for (std::size_t i = 0; i < n; ++i) {
            if (row[i]) last_close[i] = row[i]->close;
            else if (last_close[i]) row[i] = flat_bar(t, *last_close[i]);
        }
        // Skipped only after the fill, so that last_close has already taken in this row's closes.
        if (!any_used) continue;
        if (auto bar = eval_expression_bar(*seg, row, t)) out.push_back(*bar);
    }
    return out;
}

namespace {

// Either a bar, or, when bar is empty, the error that ended a component's stream.
struct ComponentMessage {
    std::size_t index;
    std::optional<Bar> bar;
    FetchError error;
};

// Body of one component thread: it streams until stopped and reconnects after each end. The
// component is held by reference, so the thread must be joined while the source still exists.
void run_component_stream(std::size_t index, const ExpressionComponent& component, Timeframe tf,
                          base::Sender<ComponentMessage> tx, std::stop_token stop) {
    int delay = 2;
    for (;;) {
        if (stop.stop_requested()) return;
        StreamSink sink = [&](StreamItem& item) {
            // Pauses and stop questions are answered here against this thread's own stop token and
            // do not reach the outer sink. Of the rest, only updates are passed on.
            if (item.kind == StreamItem::Kind::Pause) return wait_out_pause(item, stop);
            if (item.kind == StreamItem::Kind::AskStop) return answer_ask_stop(item, stop);
            if (item.kind == StreamItem::Kind::Update) tx.send({index, item.bar, {}});
            return !stop.stop_requested();
        };
        auto r = component.source->stream(component.symbol, tf, sink);
        if (stop.stop_requested()) return;
        // A live stream is not meant to end by itself, so even an end without an error is reported
        // as unreachable.
        FetchError err = r ? FetchError::unreachable() : r.error();
        tx.send({index, std::nullopt, prefix_component_error(component.symbol, std::move(err))});
        const base::Clock& clock = base::system_clock();
        if (!clock.sleep_until(clock.mono() + std::chrono::seconds(delay), stop)) return;
        // The waits in seconds run 2, 4, 8, 16, 32 and then stay at 60, since 32 is cut to 30
        // before doubling.
        delay = std::min(delay, 30) * 2;
    }
}

}  // namespace

Fetched<void> ExpressionSource::stream(const Symbol&, Timeframe tf, const StreamSink& sink) const {
    if (auto ok = check_timeframe(tf); !ok) return ok;
    // Asked first, so a sink stopped already starts no component.
    const std::optional<std::stop_token> sink_stop = ask_sink_stop(sink);
    if (!sink_stop) return {};
    // Live bars use only the newest formula, and only the components it names get a thread.
    const ExpressionSegment& seg = segments_.back();
    const std::size_t n = components_.size();
    std::stop_source stop;
    auto [tx, rx] = base::make_channel<ComponentMessage>();
    // One wait for a component's message, the last component's end and the
    // sink's stop, so a chart closing need not wait for the next quiet look.
    auto waker = std::make_shared<base::Waker>();
    rx.attach(waker);
    const std::stop_callback wake_on_stop(*sink_stop, [waker] { waker->wake(); });
    // Each thread takes its own copy of the sender, and the local one is given up right after the
    // loop. If it were kept, the channel would still have a sender after the last thread ended,
    // and the loop below could not see the disconnect.
    std::vector<std::thread> threads;
    for (std::size_t i : seg.used)
        threads.emplace_back(run_component_stream, i, std::cref(components_[i]), tf, tx, stop.get_token());
    { auto drop = std::move(tx); }

    // A sink that keeps no stop learns of quiet spells, and answers whether to
    // go on, after this long without a message.
    constexpr std::chrono::milliseconds kQuietLook{250};
    auto quiet_until = std::chrono::steady_clock::now() + kQuietLook;
    std::vector<std::optional<Bar>> latest(n);
    std::vector<bool> failed(n, false);
    Fetched<void> result;
    for (;;) {
        if (sink_stop->stop_requested()) break;
        std::optional<ComponentMessage> msg = rx.try_recv();
        if (!msg) {
            if (rx.disconnected()) {
                result = std::unexpected(FetchError::unreachable());
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now < quiet_until) {
                (void)waker->wait_for(quiet_until - now);
                // A wake-up does not say what happened, so go round again and check the stop, the
                // channel and the deadline.
                continue;
            }
            StreamItem idle = StreamItem::idle();
            if (!sink(idle)) break;
            quiet_until = std::chrono::steady_clock::now() + kQuietLook;
            continue;
        }
        quiet_until = std::chrono::steady_clock::now() + kQuietLook;
        if (!msg->bar) {
            // A single failing component does not end the stream: its last bar stays in use while
            // it reconnects. Only when every used component has failed since its last bar does the
            // stream end, with the error that came last.
            failed[msg->index] = true;
            if (std::all_of(seg.used.begin(), seg.used.end(), [&](std::size_t i) { return failed[i]; })) {
                result = std::unexpected(msg->error);
                break;
            }
            continue;
        }
        latest[msg->index] = msg->bar;
        failed[msg->index] = false;
        // The combined bar carries the newest time among the used components. One that lags behind
        // enters as a flat bar at its last close: with A at minute 2 closing at 30 and B still at
        // minute 1 closing at 6, A/B closes at 5 in minute 2.
        std::int64_t q = std::numeric_limits<std::int64_t>::min();
        for (std::size_t i : seg.used)
            if (latest[i]) q = std::max(q, latest[i]->time);
        std::vector<std::optional<Bar>> row(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (!latest[i]) continue;
            row[i] = latest[i]->time == q ? *latest[i] : flat_bar(latest[i]->time, latest[i]->close);
        }
        // Nothing is sent until every used component has delivered at least one bar.
        if (auto bar = eval_expression_bar(seg, row, q)) {
            StreamItem update = StreamItem::update(*bar);
            if (!sink(update)) break;
        }
    }
    // Every way out of the loop comes through here. The threads use components_ by reference, so
    // they are told to stop and joined before returning. A stop asked for by the sink leaves the
    // result a success.
    stop.request_stop();
    for (auto& t : threads) t.join();
    return result;
}

}  // namespace orv::data
