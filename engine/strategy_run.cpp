// Strategy runs, chart marks and the replay of Python order records.
#include "engine/strategy_run.hpp"

#include "engine/props.hpp"
#include "engine/trade_text.hpp"
#include "series/display_text.hpp"

#include <algorithm>
#include <utility>

namespace orv::engine {
namespace {

using base::json::Value;

// A null, a text or any other type counts the same as a missing key, so a badly typed field reads
// as not given.
std::optional<double> number_at(const Value& object, const char* key) {
    const Value* v = object.find(key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->as_double();
}

// An absent key and an empty text give the same result, and callers here treat both as not given.
std::string string_at(const Value& object, const char* key) {
    const Value* v = object.find(key);
    if (!v || !v->is_string()) return {};
    return v->as_string();
}

// The bar index of a record: a non-negative JSON integer, else nothing
// (written with a fraction or an exponent it is not an integer).
std::optional<std::uint64_t> bar_of(const Value& intent) {
    if (!intent.is_object()) return std::nullopt;
    const Value* v = intent.find("bar");
    if (!v || !v->is_unsigned()) return std::nullopt;
    return v->as_unsigned();
}

}  // namespace

// The report has to be computed while `broker` is still intact; the move into the run comes after
// it.
StrategyRun make_strategy_run(Broker broker, std::string name, std::uint64_t id, std::span<const Bar> bars) {
    StrategyRun run;
    run.report = compute_strategy_report(broker, bars);
    run.broker = std::move(broker);
    run.name = std::move(name);
    run.id = id;
    return run;
}

StrategyMarks strategy_marks(const Broker& broker) {
    StrategyMarks marks;
    marks.fill_marks.reserve(broker.fills.size());
    for (const auto& f : broker.fills) {
        FillMark m;
        // The label prefers the order's comment and falls back to its id; the sign and the
        // quantity follow.
        m.text = series::display_text(f.comment.empty() ? f.id : f.comment);
        m.text += f.qty > 0 ? " +" : " -";
        m.text += format_qty(f.qty);
        m.bar_index = f.bar_index;
        m.price = f.price;
        m.buy = f.qty > 0;
        marks.fill_marks.push_back(std::move(m));
    }
    marks.trade_marks.reserve(broker.closed_trades.size());
    for (const auto& t : broker.closed_trades)
        marks.trade_marks.push_back({t.entry_bar_index, t.entry_price, t.exit_bar_index, t.exit_price, t.profit > 0});

    // Long sizes add and short sizes subtract. Entries that cancel out, such as 3 long and 3
    // short, leave the marks without a position side or price.
    double net = 0;
    for (const auto& e : broker.entries) net += e.long_ ? e.size : -e.size;
    if (!broker.entries.empty() && net != 0) {
        marks.position_side = net > 0 ? kPositionLong : kPositionShort;
        marks.position_price = position_avg_price(broker);
    }
    return marks;
}

// An id that matches no run, like no selection at all, falls back to the first run. The pointer
// leads into the caller's storage and is valid only while that stays in place.
const StrategyRun* marked_run(std::span<const StrategyRun> runs, std::optional<std::uint64_t> selected) {
    if (runs.empty()) return nullptr;
    if (selected)
        for (const auto& run : runs)
            if (run.id == *selected) return &run;
    return &runs.front();
}

// Turns one record into a broker order. A record that is not an object, or has a missing or
// unknown type, is dropped without an error.
void apply_python_intent(Broker& broker, const Value& intent) {
    if (!intent.is_object()) return;
    const Value* type_value = intent.find("type");
    if (!type_value || !type_value->is_string()) return;
    const std::string& type = type_value->as_string();
    std::string id = string_at(intent, "id");
    OrderKind kind;
    if (type == "entry") {
        kind = OrderKind::Entry;
    } else if (type == "order") {
        kind = OrderKind::Order;
    } else if (type == "exit") {
        kind = OrderKind::Exit;
    } else if (type == "close" || type == "close_all") {
        // A close waits for nothing: without a matching open entry it is dropped.
        if (broker.entries.empty()) return;
        // Only a named close has to match an open entry; one without an id goes ahead whenever
        // something is open. The type close_all takes the same path, so an id given with it is
        // checked too.
        if (!id.empty() && !has_open_entry(broker, id)) return;
        kind = OrderKind::Close;
    } else {
        return;
    }
    const Value* long_value = intent.find("long");
    // A missing or non-boolean value means long; only an explicit false makes the order short.
    const bool is_long = !long_value || !long_value->is_bool() || long_value->as_bool();

    BrokerOrder order = new_broker_order(id, kind, is_long);
    // A zero, negative or missing quantity leaves the order's own default in place for
    // resolve_order_qty to work with.
    if (const auto qty = number_at(intent, "qty"); qty && *qty > 0) order.qty = *qty;
    order.limit = number_at(intent, "limit");
    order.stop = number_at(intent, "stop");
    order.profit = number_at(intent, "profit");
    order.loss = number_at(intent, "loss");
    order.from_entry = string_at(intent, "from_entry");
    order.qty_percent = number_at(intent, "qty_percent").value_or(100.0);
    order.comment = string_at(intent, "comment");
    // The id can be moved only now, after its earlier uses; the comment falls back to it so that
    // the fill marks have a text.
    if (order.comment.empty()) order.comment = std::move(id);
    resolve_order_qty(broker, std::move(order));
}

// Replays the records against a fresh broker bar by bar. On each bar the broker first processes
// what was already pending, then the bar's records are placed, then the fills on close run. A new
// order is therefore never seen by the broker_process_bar call of its own bar.
Broker replay_python_strategy(const StrategyProps& props, const Value& intents, std::span<const Bar> bars,
                              bool forming) {
    Broker broker = new_broker(props);
    const std::size_t n = bars.size();
    // While the last bar is forming, its records are left out although the bar itself is still
    // processed: of 100 bars, records for bar 99 are dropped.
    const std::size_t m = forming && n > 0 ? n - 1 : n;
    broker_reserve_bars(broker, m);

    // (bar, position in the output) of every record that counts, by bar.
    std::vector<std::pair<std::uint64_t, std::size_t>> order;
    // An empty array that outlives the call, so the reference below can bind to it without copying
    // the list.
    static const Value::Array kNone;
    const Value::Array& list = intents.is_array() ? intents.as_array() : kNone;
    {
        order.reserve(list.size());
        for (std::size_t k = 0; k < list.size(); ++k) {
            const auto bar = bar_of(list[k]);
            if (bar && *bar < m) order.emplace_back(*bar, k);
        }
        // The stable sort keeps records of the same bar in the order the script gave them, which
        // decides the order in which they reach the broker.
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    // Moves only forward. As the records are sorted and their bars all lie below `m`, one pass
    // over the bars applies each of them once.
    std::size_t next = 0;
    for (std::size_t i = 0; i < n; ++i) {
        broker_process_bar(broker, i, bars[i]);
        for (; next < order.size() && order[next].first == i; ++next)
            apply_python_intent(broker, list[order[next].second]);
        broker_fill_on_close(broker, bars[i]);
    }
    return broker;
}

// Compares and stores in one step: a changed key gives true once, and the next call with the same
// key gives false.
bool update_run_key(RunKey& stored, const RunKey& now) {
    if (stored == now) return false;
    stored = now;
    return true;
}

// Builds a run for each source that has a broker state or Python records, then the marks of a
// single run. Sources with neither are skipped, so there can be fewer runs than sources.
StrategyRuns compute_strategy_runs(std::span<const StrategySource> sources, std::span<const Bar> bars, bool forming,
                                   const SymbolSizing& symbol, std::optional<std::uint64_t> selected) {
    StrategyRuns out;
    std::vector<bool> shown;
    for (const auto& source : sources) {
        // A broker from the source's own states takes precedence; the replay below happens only
        // when there is none.
        std::optional<Broker> broker = broker_snapshot(source.committed, source.forming, bars, bars.size(), forming);
        if (!broker) {
            if (!source.python || !source.python->intents) continue;
            const StrategyProps props = strategy_props_for_symbol(source.python->declared, source.python->overrides,
                                                                  symbol.tick_size, symbol.min_qty, symbol.kind);
            broker = replay_python_strategy(props, *source.python->intents, bars, forming);
        }
        out.runs.push_back(make_strategy_run(std::move(*broker), source.name, source.id, bars));
        // Added together with the run, so its index matches `runs` and not `sources`.
        shown.push_back(source.visible);
    }
    // Taken only after the loop, because push_back may move the runs and leave an earlier pointer
    // dangling.
    const StrategyRun* run = marked_run(out.runs, selected);
    // The pointer's distance from the start of the list gives the run's index. A hidden run yields
    // no marks; they do not pass to another visible run.
    if (run && shown[std::size_t(run - out.runs.data())])
        out.marks = std::make_shared<const StrategyMarks>(strategy_marks(run->broker));
    return out;
}

// Plain open time plus length; sessions are not considered. last_bar_forming corrects for them on
// daily and weekly bars.
std::int64_t nominal_bar_end(std::int64_t open_ms, core::Timeframe interval) { return open_ms + interval.length_ms(); }

bool last_bar_forming(const FormingClock& c) {
    if (!c.has_bars || c.replay_active || !c.session_open) return false;
    // A monthly bar counts as forming without a look at the clock, so its nominal length is never
    // used here.
    if (c.interval.unit == core::TimeUnit::Month) return true;
    std::int64_t end = nominal_bar_end(c.last_bar_time, c.interval);
    const bool daily = c.interval.unit == core::TimeUnit::Day || c.interval.unit == core::TimeUnit::Week;
    // The session close replaces the nominal end only when it falls inside the bar. A daily bar
    // opened at 09:30 with a close at 16:00 stops forming at 16:00 instead of 09:30 the next day;
    // a close from before the bar is ignored.
    if (daily && c.session_close && *c.session_close > c.last_bar_time && *c.session_close <= end)
        end = *c.session_close;
    // Strictly before the end: at the end instant itself the bar is complete.
    return c.now_ms < end;
}

}  // namespace orv::engine
