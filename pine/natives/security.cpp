/*
 * Evaluates security requests, keeping for each call site a context with its own frame, bars and
 * last result in frame.requests. eval_security settles the timeframe and symbol, then takes one of
 * three ways: the chart's own timeframe runs directly on the chart's bars, a higher one is built
 * up from chart bars, and another symbol, a shorter timeframe or a lower-timeframe request reads
 * published bars. The last two lend the context's bars to the runtime while the expression runs. A
 * finished bar is committed to the context's frame, while an unfinished one is evaluated on a
 * copy.
 */
#include "pine/natives/security.hpp"

#include <cmath>
#include <mutex>

#include "core/markets.hpp"
#include "core/sessions.hpp"
#include "core/symbol_text.hpp"
#include "pine/timeframe_text.hpp"
#include "series/ta.hpp"

namespace orv::pine {

std::string series_key(std::string_view ticker, core::Timeframe tf) {
    return std::string(ticker) + "|" + core::format_timeframe(tf);
}

// The list is built before the lock is taken, so readers wait for no more than a pointer
// assignment. A reader that already holds the previous list keeps it alive through its shared_ptr,
// and the list itself is const, so it never changes under that reader.
void publish_bars(PublishedBars& published, const std::string& key, std::vector<PineBar> bars) {
    auto list = std::make_shared<const std::vector<PineBar>>(std::move(bars));
    std::unique_lock lock(published.mutex);
    published.series[key] = std::move(list);
}

bool barmerge_flag(const Value& v) {
    if (v.tag == ValueTag::Bool) return v.flag;
    if (v.tag == ValueTag::String) {
        const auto t = v.text();
        return t.size() > 2 && t.substr(t.size() - 3) == "_on";
    }
    return false;
}

namespace detail {

namespace {

using series::kNaN;

// count x unit length, months as 30 days, saturating (a count may be as large as 2^32 - 1).
std::int64_t nominal_length_ms(core::Timeframe tf) {
    std::int64_t r = 0;
    return __builtin_mul_overflow(std::int64_t(tf.count), core::unit_ms(tf.unit), &r) ? INT64_MAX : r;
}

// The casts to unsigned char matter: std::isspace is undefined for negative values, which bytes of
// non-ASCII text can be where char is signed.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Appends until the ring is full, then overwrites the oldest bar, which bar_head marks. With
// capacity 3 and bars A B C, pushing D replaces A and moves bar_head to 1, where B is now the
// oldest.
void ring_push(SecurityContext& c, const PineBar& b) {
    if (c.bars.size() < c.bar_capacity) {
        c.bars.push_back(b);
        return;
    }
    c.bars[c.bar_head] = b;
    c.bar_head = c.bar_head + 1 == c.bars.size() ? 0 : c.bar_head + 1;
}

// The newest bar sits just before bar_head, wrapping round. With 3 bars and bar_head 1, k is 3 and
// wraps to slot 0; with bar_head 0 it is slot 2. The ring must not be empty.
PineBar& ring_newest(SecurityContext& c) {
    std::size_t k = c.bar_head + c.bars.size() - 1;
    return c.bars[k >= c.bars.size() ? k - c.bars.size() : k];
}

std::unique_ptr<SecurityContext> new_security_context(const SecurityRequest& req, std::string tf_text,
                                                      core::Timeframe tf) {
    auto c = std::make_unique<SecurityContext>();
    c->frame = new_frame(req.layout);
    // One slot more than the depth, because looking back n bars needs the current bar as well.
    c->bar_capacity = std::size_t(req.bar_depth) + 1;
    c->tf_text = std::move(tf_text);
    c->tf = tf;
    return c;
}

// Runs the request's expression with the context's bars lent to the runtime.
Flow eval_on(PineRuntime& rt, const SecurityRequest& req, SecurityContext& c, PineFrame& frame, std::uint32_t serial,
             core::Timeframe tf, PineFrame* outer, Value& out) {
    // Swapping lends the bars without copying them; meanwhile the context holds the chart's bars.
    // The same three swaps below undo it, so nothing between the two groups may return early, not
    // even when the expression fails.
    std::swap(rt.ctx.bars, c.bars);
    std::swap(rt.ctx.bar_head, c.bar_head);
    std::swap(rt.ctx.bar_capacity, c.bar_capacity);
    const std::int64_t saved_index = rt.ctx.bar_index;
    const std::uint32_t saved_serial = rt.serial;
    const core::Timeframe saved_tf = rt.ctx.chart_timeframe;
    rt.ctx.bar_index = c.bar_count == 0 ? 0 : std::int64_t(c.bar_count - 1);
    rt.serial = serial;
    rt.ctx.chart_timeframe = tf;
    // Runs after the bars, index and timeframe have been switched, and again after they are
    // restored, so that the runtime's bar fields agree with the bars in place.
    refresh_bar_fields(rt);
    const Flow f = eval_expr(rt, *req.expression, frame, outer, out);
    std::swap(rt.ctx.bars, c.bars);
    std::swap(rt.ctx.bar_head, c.bar_head);
    std::swap(rt.ctx.bar_capacity, c.bar_capacity);
    rt.ctx.bar_index = saved_index;
    rt.serial = saved_serial;
    rt.ctx.chart_timeframe = saved_tf;
    refresh_bar_fields(rt);
    return f;
}

// Evaluates the newest bar for good: the serial advances, the context's own frame keeps the
// changes, and the result becomes c.last. History is committed before the flow is checked, so this
// happens on failure too. On success open_bar is cleared, which tells higher_timeframe that the
// period is closed.
Flow eval_commit(PineRuntime& rt, const SecurityRequest& req, SecurityContext& c, PineFrame* outer) {
    ++c.serial;
    Value v;
    const Flow f = eval_on(rt, req, c, c.frame, c.serial, c.tf, outer, v);
    commit_history(c.frame, c.serial);
    if (f != Flow::Normal) return f == Flow::Error ? f : rt.fail("break/continue outside a loop.");
    c.last = std::move(v);
    c.open_bar = 0;
    return Flow::Normal;
}

// Evaluates the bar still being built on a copy of the frame, so the expression can run again on
// the next chart bar from the same committed state. It uses the serial the next commit will have,
// without advancing the context's own.
Flow eval_forming(PineRuntime& rt, const SecurityRequest& req, SecurityContext& c, PineFrame* outer, Value& out) {
    PineFrame copy(c.frame);
    const Flow f = eval_on(rt, req, c, copy, c.serial + 1, c.tf, outer, out);
    return f == Flow::Normal || f == Flow::Error ? f : rt.fail("break/continue outside a loop.");
}

// Evaluates on a throwaway copy of the context with one more bar.
Flow eval_with_bar(PineRuntime& rt, const SecurityRequest& req, const SecurityContext& c, const PineBar& bar,
                   PineFrame* outer, Value& out) {
    // The whole context is copied, not just the frame, because pushing a bar into a full ring
    // overwrites the oldest one.
    SecurityContext copy(c);
    ring_push(copy, bar);
    ++copy.bar_count;
    const Flow f = eval_on(rt, req, copy, copy.frame, copy.serial + 1, copy.tf, outer, out);
    return f == Flow::Normal || f == Flow::Error ? f : rt.fail("break/continue outside a loop.");
}

core::Market market_of(std::string_view ticker, std::uint8_t kind) {
    static const core::AssetClass kinds[] = {core::AssetClass::Crypto, core::AssetClass::Stock,
                                             core::AssetClass::Fund,   core::AssetClass::Index,
                                             core::AssetClass::Forex,  core::AssetClass::Futures};
    // A kind outside the table is treated as a stock.
    return core::market_of_exchange(core::symbol_exchange(ticker), kinds[kind < 6 ? kind : 1]);
}

// The end of a higher-timeframe period: its nominal end, or for days, weeks
// and months the latest session close of the market inside the period.
std::int64_t htf_period_end(core::Timeframe tf, std::int64_t start, const TimeZone& zone, core::Market m) {
    std::int64_t end = add_timeframe(tf.count, tf.unit, start, zone);
    // A period that reaches past the calendar never ends.
    if (end <= start) end = INT64_MAX;
    if (tf.unit != core::TimeUnit::Day && tf.unit != core::TimeUnit::Week && tf.unit != core::TimeUnit::Month)
        return end;
    if (!core::session_close_between(m, start, end)) return end;
    // A close lies in (t, end] exactly for t before the latest close.
    std::int64_t lo = start, hi = end;
    // Bisects for the latest close, keeping a close inside (lo, end] and none inside (hi, end]
    // while hi is below end. For a period of 0 to 100 with its latest close at 64, lo and hi
    // narrow through 50, 75, 62, 68, 65 and 63 until hi is 64.
    while (hi - lo > 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (core::session_close_between(m, mid, end)) lo = mid;
        else hi = mid;
    }
    return hi;
}

PineBar chart_newest(const PineRuntime& rt) {
    // With no chart bars yet, a bar of NaN prices still gives the expression something to run on.
    if (rt.ctx.bar_len() == 0) return PineBar{0, kNaN, kNaN, kNaN, kNaN, kNaN};
    return rt.ctx.bar_back(0);
}

// Turns one result per bar into one array per tuple element: the results [1, 2] and [3, 4] become
// the arrays [1, 3] and [2, 4]. The shape decides between a tuple of arrays and a single array, so
// it is needed even when nothing was collected. Missing elements become na, which keeps the arrays
// equally long.
Value lower_tf_arrays(PineHeap& heap, const std::vector<Value>& collected, const Value& shape) {
    if (shape.tag == ValueTag::Tuple) {
        const std::size_t k = shape.items().size();
        std::vector<Value> ids;
        for (std::size_t j = 0; j < k; ++j) {
            PineArray a;
            for (const Value& v : collected) {
                const auto items = v.items();
                a.items.push_back(v.tag == ValueTag::Tuple && items.size() > j ? items[j] : Value::na());
            }
            ids.push_back(Value::object(heap_alloc(heap, std::move(a))));
        }
        return Value::make_tuple(std::move(ids));
    }
    return Value::object(heap_alloc(heap, PineArray{collected}));
}

Flow read_flags(PineRuntime& rt, const SecurityRequest& req, PineFrame& frame, PineFrame* outer, bool& lookahead,
                bool& gaps) {
    lookahead = gaps = false;
    Value v;
    if (req.lookahead) {
        if (Flow f = eval_expr(rt, *req.lookahead, frame, outer, v); f != Flow::Normal) return f;
        lookahead = barmerge_flag(v);
    }
    if (req.gaps) {
        if (Flow f = eval_expr(rt, *req.gaps, frame, outer, v); f != Flow::Normal) return f;
        gaps = barmerge_flag(v);
    }
    return Flow::Normal;
}

// A context for this site, made afresh when absent or when its timeframe text changed.
std::unique_ptr<SecurityContext> take_context(PineFrame& frame, const SecurityRequest& req, const std::string& tf_text,
                                              core::Timeframe tf) {
    // The context is moved out of the frame, so a caller has to store it back when it succeeds.
    // After an early return the place stays empty and the next call starts with a new context.
    auto& place = frame.requests[req.site];
    std::unique_ptr<SecurityContext> c = std::move(place);
    if (!c || c->tf_text != tf_text) c = new_security_context(req, tf_text, tf);
    return c;
}

// Folds the newest chart bar into the higher-timeframe bar and picks the value to show. The order
// matters: a period that has passed is committed first, then the bar is merged or a new one
// opened, and last the period is tested for its end.
Flow higher_timeframe(PineRuntime& rt, const SecurityRequest& req, PineFrame& frame, PineFrame* outer,
                      const std::string& tf_text, core::Timeframe tf, Value& out) {
    bool lookahead = false, gaps = false;
    if (Flow f = read_flags(rt, req, frame, outer, lookahead, gaps); f != Flow::Normal) return f;
    const PineBar b = chart_newest(rt);
    const std::int64_t p = period_start(tf.count, tf.unit, b.time, rt.ctx.zone);
    const std::int64_t chart_end =
        add_timeframe(rt.ctx.chart_timeframe.count, rt.ctx.chart_timeframe.unit, b.time, rt.ctx.zone);
    auto c = take_context(frame, req, tf_text, tf);
    if (!c->open_bar && c->bar_count > 0 && c->period_start == p) {
        // A bar after the period's last session close (post-market, a weekend
        // day) belongs to the period already closed: it opens no new one.
        out = gaps ? Value::na() : c->last;
        frame.requests[req.site] = std::move(c);
        return Flow::Normal;
    }
    bool closed = false, opened = false;
    // The chart has moved into another period while the old bar was still open. It is committed
    // before the new bar is pushed, so the expression sees the old one as its newest.
    if (c->open_bar && c->period_start != p) {
        if (Flow f = eval_commit(rt, req, *c, outer); f != Flow::Normal) return f;
        closed = true;
    }
    if (c->open_bar) {
        PineBar& cur = ring_newest(*c);
        // The negated comparison is also true when cur.high is NaN, so the first real price
        // replaces it; b.high <= cur.high turned round to a plain greater-than would leave NaN in
        // place. The low works the same way.
        if (!std::isnan(b.high) && !(b.high <= cur.high)) cur.high = b.high;
        if (!std::isnan(b.low) && !(b.low >= cur.low)) cur.low = b.low;
        cur.close = b.close;
        cur.volume += b.volume;
    } else {
        // The new bar carries the start of its period as its time, not the chart bar's time.
        ring_push(*c, PineBar{p, b.open, b.high, b.low, b.close, b.volume});
        c->period_start = p;
        const std::string ticker = rt.ctx.env ? rt.ctx.env->symbol.ticker_id : std::string();
        c->period_end = htf_period_end(tf, p, rt.ctx.zone, market_of(ticker, rt.ctx.market_kind));
        c->open_bar = 1;
        ++c->bar_count;
        opened = true;
    }
    Value value;
    bool is_new = false;
    // On 15-minute bars an hourly period from 09:00 is committed by the 09:45 bar, whose end
    // reaches 10:00. A chart bar that is still forming never commits here, since its prices can
    // change.
    if (chart_end >= c->period_end && !rt.ctx.forming) {
        if (Flow f = eval_commit(rt, req, *c, outer); f != Flow::Normal) return f;
        value = c->last;
        is_new = true;
    } else if (lookahead || rt.ctx.forming) {
        if (Flow f = eval_forming(rt, req, *c, outer, value); f != Flow::Normal) return f;
        // With gaps on, an unfinished value shows on the chart bar that opened the period under
        // lookahead, and otherwise on the one that closed the previous period.
        is_new = lookahead ? opened : closed;
    } else {
        value = c->last;
        is_new = closed;
    }
    frame.requests[req.site] = std::move(c);
    out = is_new || !gaps ? std::move(value) : Value::na();
    return Flow::Normal;
}

Flow published(PineRuntime& rt, const SecurityRequest& req, PineFrame& frame, PineFrame* outer,
               const std::string& tf_text, core::Timeframe tf, const std::string& ticker, Value& out) {
    const std::string chart_ticker = rt.ctx.env ? rt.ctx.env->symbol.ticker_id : std::string();
    const bool lower = req.lower_tf != 0;
    const std::string key = series_key(ticker, tf);
    std::shared_ptr<const std::vector<PineBar>> list;
    if (rt.ctx.published) {
        // The lock covers just the lookup and the copying of the shared_ptr; the bars are read
        // after it is released.
        std::shared_lock lock(rt.ctx.published->mutex);
        auto it = rt.ctx.published->series.find(key);
        if (it != rt.ctx.published->series.end()) list = it->second;
    }
    if (!list) {
        SeriesRequest r{ticker, tf.count, tf.unit};
        // The series is asked for once, however many bars or call sites miss it.
        if (std::find(rt.ctx.requests.begin(), rt.ctx.requests.end(), r) == rt.ctx.requests.end())
            rt.ctx.requests.push_back(std::move(r));
        if (!lower) {
            out = Value::na();
            return Flow::Normal;
        }
        // The expression runs once in a temporary context to learn whether it yields a tuple, so
        // that the empty result has the right number of arrays.
        auto probe = new_security_context(req, tf_text, tf);
        Value shape;
        if (Flow f = eval_with_bar(rt, req, *probe, chart_newest(rt), outer, shape); f != Flow::Normal) return f;
        out = lower_tf_arrays(rt.ctx.heap, {}, shape);
        return Flow::Normal;
    }
    bool lookahead = false, gaps = false;
    if (!lower) {
        if (Flow f = read_flags(rt, req, frame, outer, lookahead, gaps); f != Flow::Normal) return f;
    }
    const std::int64_t t0 = rt.ctx.bar_len() > 0 ? rt.ctx.bar_back(0).time : 0;
    std::int64_t chart_end = add_timeframe(rt.ctx.chart_timeframe.count, rt.ctx.chart_timeframe.unit, t0, rt.ctx.zone);
    // An earlier close time shortens the chart bar, so requested bars ending after it aren't
    // counted as finished.
    if (rt.ctx.close_time && *rt.ctx.close_time < chart_end) chart_end = *rt.ctx.close_time;
    const core::Market market = market_of(ticker, ticker == chart_ticker ? rt.ctx.market_kind : std::uint8_t(1));
    auto c = take_context(frame, req, tf_text, tf);
    // The bars, history and next_index belong to one published list, so a changed series key needs
    // a new context.
    if (c->series_key != key) {
        c = new_security_context(req, tf_text, tf);
        c->series_key = key;
    }
    std::vector<Value> collected;
    bool computed = false;
    // Catches up with the bars that have ended by the end of this chart bar. next_index survives
    // between calls, so a committed bar isn't run again; this relies on a longer list keeping the
    // earlier bars in the same places.
    while (c->next_index < list->size()) {
        const PineBar& b = (*list)[c->next_index];
        if (htf_period_end(tf, b.time, rt.ctx.zone, market) > chart_end) break;
        ring_push(*c, b);
        ++c->bar_count;
        if (Flow f = eval_commit(rt, req, *c, outer); f != Flow::Normal) return f;
        // Bars from before this chart bar are still run, to build up history, but don't go into
        // its arrays.
        if (b.time >= t0) collected.push_back(c->last);
        ++c->next_index;
        computed = true;
    }
    Value value = c->last;
    bool is_new = computed;
    // The next bar has begun within the chart bar's span but hasn't ended. It is evaluated on a
    // copy and next_index stays put, so it is committed later, once finished.
    if (!rt.ctx.close_time && c->next_index < list->size() && (*list)[c->next_index].time < chart_end) {
        const PineBar& forming = (*list)[c->next_index];
        if (lower) {
            if (rt.ctx.forming) {
                Value v;
                if (Flow f = eval_with_bar(rt, req, *c, forming, outer, v); f != Flow::Normal) return f;
                collected.push_back(std::move(v));
            }
        } else if (rt.ctx.forming || (lookahead && forming.time <= t0)) {
            if (Flow f = eval_with_bar(rt, req, *c, forming, outer, value); f != Flow::Normal) return f;
            is_new = lookahead || computed;
        }
    }
    if (lower) {
        Value shape;
        if (!collected.empty()) {
            // Any collected result shows the shape; only when there is none is the expression run
            // on the newest chart bar to find it.
            shape = collected.front();
        } else if (Flow f = eval_with_bar(rt, req, *c, chart_newest(rt), outer, shape); f != Flow::Normal) {
            return f;
        }
        out = lower_tf_arrays(rt.ctx.heap, collected, shape);
        frame.requests[req.site] = std::move(c);
        return Flow::Normal;
    }
    frame.requests[req.site] = std::move(c);
    out = is_new || !gaps ? std::move(value) : Value::na();
    return Flow::Normal;
}

}  // namespace

Flow eval_security(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer_in, Value& out) {
    const SecurityRequest& req = *e.security;
    // The sub-program sees the script's globals as its outer frame.
    PineFrame* outer = outer_in ? outer_in : &frame;
    Value tfv;
    if (Flow f = eval_expr(rt, *req.timeframe, frame, outer_in, tfv); f != Flow::Normal) return f;
    const std::string tf_text(trim(tfv.text()));
    core::Timeframe tf = rt.ctx.chart_timeframe;
    if (!tf_text.empty()) {
        auto parsed = parse_timeframe(tf_text);
        if (!parsed) return rt.fail("\"" + tf_text + "\" isn't a timeframe.");
        tf = *parsed;
    }
    const std::string chart_ticker = rt.ctx.env ? rt.ctx.env->symbol.ticker_id : std::string();
    std::string ticker = chart_ticker;
    bool own = true;
    if (req.symbol) {
        Value sv;
        if (Flow f = eval_expr(rt, *req.symbol, frame, outer_in, sv); f != Flow::Normal) return f;
        const std::string text(trim(sv.text()));
        // The chart's symbol may be left empty, given in full or given without its exchange.
        own = text.empty() || text == chart_ticker || text == core::symbol_ticker(chart_ticker);
        if (!own) ticker = text;
    }
    // Lengths are compared in milliseconds because counts of different units can't be compared
    // directly. A 5-minute request on a 15-minute chart goes to the published bars.
    if (req.lower_tf || !own || nominal_length_ms(tf) < nominal_length_ms(rt.ctx.chart_timeframe))
        return published(rt, req, frame, outer, tf_text, tf, ticker, out);
    if (tf == rt.ctx.chart_timeframe) {
        auto c = take_context(frame, req, tf_text, tf);
        // The chart's bars and serial serve as they are, but the expression gets a frame of its
        // own, so its history stays apart from the calling frame's.
        const Flow f = eval_expr(rt, *req.expression, c->frame, outer, out);
        commit_history(c->frame, rt.serial);
        if (f != Flow::Normal) return f == Flow::Error ? f : rt.fail("break/continue outside a loop.");
        frame.requests[req.site] = std::move(c);
        return Flow::Normal;
    }
    return higher_timeframe(rt, req, frame, outer, tf_text, tf, out);
}

}  // namespace detail

}  // namespace orv::pine
