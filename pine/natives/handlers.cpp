// Thin adapters from the table's calling convention (symbol context,
// arguments, call-site cell) to the built-in families' functions.
#include "pine/natives/handlers.hpp"

#include <array>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>

#include "pine/compile.hpp"
#include "pine/natives/args.hpp"
#include "pine/natives/calendar.hpp"
#include "pine/natives/color.hpp"
#include "pine/natives/core.hpp"
#include "pine/natives/format.hpp"
#include "pine/natives/math.hpp"
#include "pine/natives/str.hpp"
#include "pine/natives/strategy.hpp"
#include "pine/natives/ta.hpp"
#include "pine/natives/syminfo.hpp"
#include "pine/natives/time.hpp"
#include "pine/natives/timeframe.hpp"
#include "pine/strategy_broker.hpp"
#include "pine/symbol_context.hpp"

namespace orv::pine {

namespace {

using Args = std::vector<Value>;
using Out = NativeResult;

// ---- What the handlers read of the running script --------------------------

const ScriptSymbol& symbol(const SymbolContext& c) {
    // Used when the context has no environment. Being static, it outlives the call, so the
    // returned reference stays valid.
    static const ScriptSymbol none;
    return c.env ? c.env->symbol : none;
}

// The comparison turns down zero, negative and NaN ticks alike, so callers get a positive tick,
// with 0.01 as the fallback.
double mintick(const SymbolContext& c) {
    const double t = symbol(c).mintick;
    return t > 0 ? t : 0.01;
}

std::size_t bars_held(const SymbolContext& c) { return c.bar_len(); }

// The bar n places back from the newest (n below bars_held).
const PineBar& bar_back(const SymbolContext& c, std::size_t n) { return c.bar_back(n); }

// Gives 0 when no bar is held, which keeps bar_back from being asked for a bar that isn't there.
std::int64_t bar_time(const SymbolContext& c) { return c.bar_len() == 0 ? 0 : c.bar_back(0).time; }

engine::Broker* broker_of(SymbolContext& c) { return c.broker ? &c.broker->broker : nullptr; }

// A built-in's own state in its call-site cell, made on first use.
template <class Cell>
Cell& cell_of(Value& state) {
    // A cast from null is null, so a cell without a state object and one holding another type both
    // fall through to a fresh Cell that replaces the old content. The reference returned points
    // into the cell's object, so it must not be used after state is assigned again.
    if (auto* cell = dynamic_cast<Cell*>(state.state_object())) return *cell;
    state = Value::builtin_state(std::make_unique<Cell>(), 0);
    return static_cast<Cell&>(*state.state_object());
}

// Walks nested values depth first and appends the id of each object it meets. Ids repeat when the
// same object is held twice: a list of object 4 and an inner list of objects 7 and 4 gives 4, 7,
// 4.
void collect_value_ids(const Value& v, std::vector<std::uint32_t>& out) {
    if (v.tag == ValueTag::Object) out.push_back(v.small);
    for (const Value& e : v.items()) collect_value_ids(e, out);
}

// Call-site memory for the ta.* functions. The slot starts empty and is handed to ta_call; one
// cell type serves them all because the slot's variant holds whichever state applies. A clone
// copies the slot with it.
struct TaCell final : BuiltinState {
    std::optional<TaSlot> slot;
    std::unique_ptr<BuiltinState> clone() const override { return std::make_unique<TaCell>(*this); }
    // ta.valuewhen and ta.change remember whole values, objects among them.
    void collect_ids(std::vector<std::uint32_t>& out) const override {
        if (!slot) return;
        // The variant holds one state at a time, so at most one of these two loops runs. A state
        // kind that comes to hold whole values needs its own branch here, or the ids in it go
        // unreported.
        if (const auto* w = std::get_if<TaValueWhen>(&slot->state))
            for (const Value& v : w->values) collect_value_ids(v, out);
        if (const auto* ch = std::get_if<TaChange>(&slot->state))
            for (const Value& v : ch->past) collect_value_ids(v, out);
    }
};

struct SumCell final : BuiltinState {
    std::optional<MathSumState> sum;
    std::unique_ptr<BuiltinState> clone() const override { return std::make_unique<SumCell>(*this); }
};

const Value& arg(const Args& a, std::size_t i) { return arg_at(a, i); }

// ---- Core -------------------------------------------------------------------

Out h_nz(SymbolContext&, const Args& a, Value&) { return nz(arg(a, 0), arg(a, 1)); }
// Unlike the handlers that use cell_of, this one passes the cell itself, so what is kept in it is
// up to fixnan.
Out h_fixnan(SymbolContext&, const Args& a, Value& state) { return fixnan(state, arg(a, 0)); }
Out h_int(SymbolContext&, const Args& a, Value&) { return cast_int(arg(a, 0)); }
Out h_float(SymbolContext&, const Args& a, Value&) { return cast_float(arg(a, 0)); }
Out h_bool(SymbolContext&, const Args& a, Value&) { return cast_bool(arg(a, 0)); }
Out h_string(SymbolContext& c, const Args& a, Value&) {
    const Value& x = arg(a, 0);
    if (x.tag == ValueTag::String) return x;
    return Value::string(value_to_string(x, std::nullopt, mintick(c)));
}
// Reaching this call is itself the failure: it returns an error in place of a value.
Out h_runtime_error(SymbolContext&, const Args& a, Value&) { return pine_fail(runtime_error(arg(a, 0))); }
// Shared by names a script may call without changing anything here: the arguments go unread and
// the result is na.
Out h_no_effect(SymbolContext&, const Args&, Value&) { return Value::na(); }
Out h_timestamp(SymbolContext& c, const Args& a, Value&) { return timestamp(a, c.zone); }

// Level picks the word in kLevels, so the table's h_log<0>, h_log<1> and h_log<2> write "info",
// "warning" and "error".
template <std::size_t Level>
Out h_log(SymbolContext& c, const Args& a, Value&) {
    static constexpr std::string_view kLevels[] = {"info", "warning", "error"};
    // log_message shortens the message before log_line puts the time and level in front, so the
    // cut never removes them.
    append_log_line(c.logs, log_line(bar_time(c), kLevels[Level], log_message(a, mintick(c)), c.zone));
    return Value::na();
}

Out h_alert(SymbolContext& c, const Args& a, Value&) {
    ScriptAlertEvent e;
    // The event stays in c.alerts after this call, so it takes its own copy of the text; the
    // fallback is an empty message.
    e.message = std::string(arg_text_or(arg(a, 0), {}));
    e.frequency = alert_frequency(arg(a, 1));
    e.bar_index = std::uint64_t(c.bar_index);
    e.bar_time = bar_time(c);
    c.alerts.push_back(std::move(e));
    return Value::na();
}

// ---- Math -------------------------------------------------------------------

constexpr std::array<std::string_view, 16> kMathUnary = {
    "math.abs", "math.acos", "math.asin", "math.atan", "math.cos", "math.sin", "math.tan", "math.exp",
    "math.log", "math.log10", "math.sqrt", "math.todegrees", "math.toradians", "math.sign", "math.ceil", "math.floor"};

// The lookup by name runs once per I, on the first call, and later calls go straight through the
// stored function. Names in kMathUnary must be ones math_unary resolves, since fn is called
// without a test.
template <std::size_t I>
Out h_math_unary(SymbolContext&, const Args& a, Value&) {
    static const MathUnaryFn fn = math_unary(kMathUnary[I]);
    return fn(arg(a, 0));
}
Out h_math_round(SymbolContext&, const Args& a, Value&) { return math_round(arg(a, 0), arg(a, 1)); }
Out h_math_pow(SymbolContext&, const Args& a, Value&) { return math_pow(arg(a, 0), arg(a, 1)); }
Out h_math_max(SymbolContext&, const Args& a, Value&) { return math_max(a); }
Out h_math_min(SymbolContext&, const Args& a, Value&) { return math_min(a); }
Out h_math_avg(SymbolContext&, const Args& a, Value&) { return math_avg(a); }
// The running sum lives in the call-site cell, so two math.sum calls in a script don't share one.
Out h_math_sum(SymbolContext&, const Args& a, Value& state) {
    return math_sum(cell_of<SumCell>(state).sum, arg(a, 0), arg(a, 1));
}
Out h_math_round_to_mintick(SymbolContext& c, const Args& a, Value&) {
    return math_round_to_mintick(arg(a, 0), mintick(c));
}
Out h_math_random(SymbolContext& c, const Args& a, Value& state) {
    // The 64 bits of generator state sit in the cell's integer field and are read back unsigned; a
    // cell with no random state starts from 0. The state is stored again after the call without
    // looking at whether r is an error.
    std::uint64_t s = state.tag == ValueTag::RandomState ? std::uint64_t(state.i) : 0;
    Value r = math_random(s, arg(a, 0), arg(a, 1), arg(a, 2), c.serial);
    state = Value::random_state(s);
    return r;
}

// ---- Text -------------------------------------------------------------------

Out h_str_tostring(SymbolContext& c, const Args& a, Value&) { return str_tostring(arg(a, 0), arg(a, 1), mintick(c)); }
Out h_str_tonumber(SymbolContext&, const Args& a, Value&) { return str_tonumber(arg(a, 0)); }
Out h_str_format(SymbolContext& c, const Args& a, Value&) { return str_format(a, mintick(c)); }
Out h_str_length(SymbolContext&, const Args& a, Value&) { return str_length(arg(a, 0)); }
Out h_str_contains(SymbolContext&, const Args& a, Value&) { return str_contains(arg(a, 0), arg(a, 1)); }
Out h_str_startswith(SymbolContext&, const Args& a, Value&) { return str_startswith(arg(a, 0), arg(a, 1)); }
Out h_str_endswith(SymbolContext&, const Args& a, Value&) { return str_endswith(arg(a, 0), arg(a, 1)); }
Out h_str_pos(SymbolContext&, const Args& a, Value&) { return str_pos(arg(a, 0), arg(a, 1)); }
Out h_str_replace(SymbolContext&, const Args& a, Value&) {
    return str_replace(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3));
}
Out h_str_replace_all(SymbolContext&, const Args& a, Value&) { return str_replace_all(arg(a, 0), arg(a, 1), arg(a, 2)); }
Out h_str_lower(SymbolContext&, const Args& a, Value&) { return str_lower(arg(a, 0)); }
Out h_str_upper(SymbolContext&, const Args& a, Value&) { return str_upper(arg(a, 0)); }
Out h_str_trim(SymbolContext&, const Args& a, Value&) { return str_trim(arg(a, 0)); }
Out h_str_substring(SymbolContext&, const Args& a, Value&) { return str_substring(arg(a, 0), arg(a, 1), arg(a, 2)); }
Out h_str_repeat(SymbolContext&, const Args& a, Value&) { return str_repeat(arg(a, 0), arg(a, 1), arg(a, 2)); }
Out h_str_format_time(SymbolContext& c, const Args& a, Value&) {
    return str_format_time(arg(a, 0), arg(a, 1), arg(a, 2), c.zone);
}

Out h_color_from_gradient(SymbolContext&, const Args& a, Value&) {
    return color_from_gradient(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
}

// ---- Calendar and bar time --------------------------------------------------

template <CalendarField F>
Out h_calendar(SymbolContext& c, const Args& a, Value&) {
    // The handler signature leaves no room for a field, so F is fixed at compile time and each
    // calendar name gets its own instance.
    return calendar_field(F, arg(a, 0), arg(a, 1), bar_time(c), c.zone);
}

template <bool IsClose>
Out h_bar_time(SymbolContext& c, const Args& a, Value&) {
    const std::int64_t back = bars_back_arg(arg(a, 3));
    // The unsigned comparison covers both ends: with 3 bars held, offsets 0 to 2 pass, 3 gives na,
    // and -1 turns into 18446744073709551615 and gives na as well. With no bars, offset 0 is
    // refused too. bar_back needs an offset below the count, so this test must come first.
    if (std::uint64_t(back) >= bars_held(c)) return Value::na();
    return bar_time_at(bar_back(c, std::size_t(back)).time, a, c.chart_timeframe, c.zone, IsClose);
}

Out h_timenow(SymbolContext&, const Args&, Value&) { return timenow(); }
Out h_time_tradingday(SymbolContext& c, const Args&, Value&) { return time_tradingday(bar_time(c), c.zone); }

// ---- Bar state and sessions --------------------------------------------------

constexpr std::array<std::string_view, 16> kBarState = {
    "barstate.isfirst",   "barstate.islast",           "barstate.ishistory",    "barstate.isrealtime",
    "barstate.isnew",     "barstate.isconfirmed",      "barstate.islastconfirmedhistory", "last_bar_index",
    "last_bar_time",      "session.isfirstbar",        "session.isfirstbar_regular", "session.islastbar",
    "session.islastbar_regular", "session.ismarket",   "session.ispremarket",   "session.ispostmarket"};

template <std::size_t I>
Out h_bar_state(SymbolContext& c, const Args&, Value&) {
    // Filled by position, so the order must follow BarState's members. It is built anew on each
    // read, so the flags reflect the context at the moment of the call.
    const BarState s{std::uint64_t(c.bar_index), c.bar_count, c.forming, c.replay, c.new_session, bar_time(c)};
    return bar_state_value(kBarState[I], s);
}

// ---- Technical analysis and strategies -----------------------------------------

TaBar ta_bar(const SymbolContext& c) {
    // Copies the newest bar for ta_call. With no bar held, the prices and volume keep TaBar's own
    // defaults, while the bar index and session flag are set either way.
    TaBar b;
    if (c.bar_len() > 0) {
        const PineBar& x = c.bar_back(0);
        b.open = x.open;
        b.high = x.high;
        b.low = x.low;
        b.close = x.close;
        b.volume = x.volume;
    }
    b.bar_index = std::uint64_t(c.bar_index);
    b.new_session = c.new_session;
    return b;
}

template <TaFn F>
Out h_ta(SymbolContext& c, const Args& a, Value& state) {
    if constexpr (F == TaFn::Iii || F == TaFn::Wvad) {
        // An empty local slot fills ta_call's parameter and is dropped afterwards, so no TaCell is
        // created for these calls.
        std::optional<TaSlot> none;  // these two keep no state
        return ta_call(F, none, a, ta_bar(c));
    } else {
        return ta_call(F, cell_of<TaCell>(state).slot, a, ta_bar(c));
    }
}

template <std::size_t I>
Out h_strategy(SymbolContext& c, const Args& a, Value&) {
    // NaN rather than 0 marks a missing price, because 0 would pass for a real one in arithmetic.
    const double close = c.bar_len() > 0 ? c.bar_back(0).close : std::numeric_limits<double>::quiet_NaN();
    return strategy_call(kStrategyBuiltins[I], broker_of(c), a, close);
}

// ---- Symbol information and tickers -----------------------------------------

constexpr std::array<std::string_view, 19> kSyminfo = {
    "syminfo.ticker",     "syminfo.root",     "syminfo.tickerid",  "syminfo.prefix",      "syminfo.description",
    "syminfo.currency",   "syminfo.basecurrency", "syminfo.mintick", "syminfo.mincontract", "syminfo.pointvalue",
    "syminfo.timezone",   "syminfo.type",     "syminfo.session",   "syminfo.volumetype",  "syminfo.country",
    "syminfo.sector",     "syminfo.industry", "syminfo.minmove",   "syminfo.pricescale"};

// Tries the names one by one and reads the symbol afresh each time. It also answers
// "strategy.account_currency", which isn't in kSyminfo but reaches here through
// h_account_currency.
Value syminfo_value(std::string_view name, const SymbolContext& c) {
    const ScriptSymbol& s = symbol(c);
    auto text = [](std::string t) { return Value::string(std::move(t)); };
    if (name == "syminfo.ticker" || name == "syminfo.root") return text(syminfo_ticker(s.ticker_id));
    if (name == "syminfo.tickerid") return text(s.ticker_id);
    if (name == "syminfo.prefix") return text(syminfo_prefix(s.ticker_id));
    if (name == "syminfo.description") return text(s.description);
    if (name == "syminfo.currency" || name == "strategy.account_currency") return text(s.currency);
    if (name == "syminfo.basecurrency") return text(syminfo_basecurrency(s.ticker_id, s.currency));
    // Goes through mintick(c), not s.mintick, so a symbol with no usable tick reports 0.01. The
    // price scale below starts from the same figure, which keeps the two in step.
    if (name == "syminfo.mintick") return Value::floating(mintick(c));
    if (name == "syminfo.mincontract") return Value::floating(syminfo_mincontract(s.min_qty, s.type));
    if (name == "syminfo.pointvalue") return Value::floating(1.0);
    if (name == "syminfo.timezone") return text(s.timezone);
    if (name == "syminfo.type") return text(s.type);
    if (name == "syminfo.session") return text("regular");
    if (name == "syminfo.volumetype") return text("base");
    if (name == "syminfo.minmove") return Value::integer(1);
    if (name == "syminfo.pricescale") return Value::integer(syminfo_pricescale(mintick(c)));
    // A name added to kSyminfo without a branch above also ends here and reads as empty text, with
    // no error.
    return text("");  // country, sector, industry
}

template <std::size_t I>
Out h_syminfo(SymbolContext& c, const Args&, Value&) { return syminfo_value(kSyminfo[I], c); }
Out h_account_currency(SymbolContext& c, const Args&, Value&) {
    return syminfo_value("strategy.account_currency", c);
}

Out h_ticker_new(SymbolContext&, const Args& a, Value&) { return ticker_new(arg(a, 0), arg(a, 1)); }
Out h_ticker_standard(SymbolContext& c, const Args& a, Value&) { return ticker_standard(arg(a, 0), symbol(c).ticker_id); }
Out h_ticker_heikinashi(SymbolContext&, const Args&, Value&) { return pine_fail(ticker_heikinashi_error()); }

// ---- Timeframes -------------------------------------------------------------

constexpr std::array<std::string_view, 8> kTimeframeTests = {
    "timeframe.isintraday", "timeframe.isdaily",   "timeframe.isweekly",  "timeframe.ismonthly",
    "timeframe.isdwm",      "timeframe.isseconds", "timeframe.isminutes", "timeframe.isticks"};

template <std::size_t I>
Out h_timeframe_test(SymbolContext& c, const Args&, Value&) {
    // No answer from timeframe_unit_test reads as false, so the script gets a boolean, never na.
    return Value::boolean(timeframe_unit_test(kTimeframeTests[I], c.chart_timeframe).value_or(false));
}
// Serves both timeframe.period and timeframe.main_period, so the two names give the same result.
Out h_timeframe_period(SymbolContext& c, const Args&, Value&) { return timeframe_period(c.chart_timeframe, c.version); }
Out h_timeframe_multiplier(SymbolContext& c, const Args&, Value&) { return timeframe_multiplier(c.chart_timeframe); }
Out h_timeframe_in_seconds(SymbolContext& c, const Args& a, Value&) {
    return timeframe_in_seconds(arg(a, 0), c.chart_timeframe);
}
Out h_timeframe_from_seconds(SymbolContext& c, const Args& a, Value&) {
    return timeframe_from_seconds(arg(a, 0), c.version);
}
Out h_timeframe_change(SymbolContext& c, const Args& a, Value& state) {
    std::optional<std::int64_t> previous;
    // A cell without a time state means this call site has no earlier time to compare with, so
    // previous stays empty.
    if (state.tag == ValueTag::TimeState) previous = state.i;
    auto r = timeframe_change(previous, arg(a, 0), c.chart_timeframe, bar_time(c), c.zone);
    // The cell is written only when the call succeeded and previous holds a time, so a failed call
    // keeps the older one.
    if (r && previous) state = Value::time_state(*previous);
    return r;
}

// ---- The name index -----------------------------------------------------------

using Map = std::unordered_map<std::string_view, NativeFn>;

template <std::size_t N, template <std::size_t> class H, std::size_t... I>
void add_indexed(Map& m, const std::array<std::string_view, N>& names, std::index_sequence<I...>) {
    ((m[names[I]] = &H<I>::fn), ...);
}

// A function template cannot be passed as a template argument, but a class template can; this
// wrapper and the four like it give add_indexed something to instantiate.
template <std::size_t I>
struct MathUnaryH {
    static Out fn(SymbolContext& c, const Args& a, Value& s) { return h_math_unary<I>(c, a, s); }
};
template <std::size_t I>
struct SyminfoH {
    static Out fn(SymbolContext& c, const Args& a, Value& s) { return h_syminfo<I>(c, a, s); }
};
template <std::size_t I>
struct BarStateH {
    static Out fn(SymbolContext& c, const Args& a, Value& s) { return h_bar_state<I>(c, a, s); }
};
template <std::size_t I>
struct StrategyH {
    static Out fn(SymbolContext& c, const Args& a, Value& s) { return h_strategy<I>(c, a, s); }
};

// Every ta.* member by its name.
template <std::size_t... I>
void add_ta(Map& m, std::index_sequence<I...>) {
    ((m[ta_name(TaFn(I))] = &h_ta<TaFn(I)>), ...);
}

template <std::size_t I>
struct TimeframeTestH {
    static Out fn(SymbolContext& c, const Args& a, Value& s) { return h_timeframe_test<I>(c, a, s); }
};

// Built on the first call and only read afterwards; the language makes that first build happen
// once even with several threads. Keys are views, not copies, so each name must point at text that
// lasts as long as the program, as literals do.
const Map& handlers() {
    static const Map m = [] {
        // If a name appears twice in this list the first entry stays, whereas the additions below
        // overwrite, so a name in both places ends with the later handler.
        Map m = {
            {"nz", h_nz},
            {"fixnan", h_fixnan},
            {"int", h_int},
            {"float", h_float},
            {"bool", h_bool},
            {"string", h_string},
            {"runtime.error", h_runtime_error},
            {"max_bars_back", h_no_effect},
            {"strategy.risk.max_drawdown", h_no_effect},
            {"strategy.risk.max_intraday_loss", h_no_effect},
            {"strategy.risk.max_cons_loss_days", h_no_effect},
            {"strategy.risk.max_intraday_filled_orders", h_no_effect},
            {"strategy.risk.max_position_size", h_no_effect},
            {"timestamp", h_timestamp},
            {"log.info", h_log<0>},
            {"log.warning", h_log<1>},
            {"log.error", h_log<2>},
            {"alert", h_alert},
            {"math.sum", h_math_sum},
            {"math.round", h_math_round},
            {"math.pow", h_math_pow},
            {"math.max", h_math_max},
            {"math.min", h_math_min},
            {"math.avg", h_math_avg},
            {"math.round_to_mintick", h_math_round_to_mintick},
            {"math.random", h_math_random},
            {"str.tostring", h_str_tostring},
            {"str.tonumber", h_str_tonumber},
            {"str.format", h_str_format},
            {"str.length", h_str_length},
            {"str.contains", h_str_contains},
            {"str.startswith", h_str_startswith},
            {"str.endswith", h_str_endswith},
            {"str.pos", h_str_pos},
            {"str.replace", h_str_replace},
            {"str.replace_all", h_str_replace_all},
            {"str.lower", h_str_lower},
            {"str.upper", h_str_upper},
            {"str.trim", h_str_trim},
            {"str.substring", h_str_substring},
            {"str.repeat", h_str_repeat},
            {"str.format_time", h_str_format_time},
            {"color.from_gradient", h_color_from_gradient},
            {"year", h_calendar<CalendarField::Year>},
            {"month", h_calendar<CalendarField::Month>},
            {"dayofmonth", h_calendar<CalendarField::DayOfMonth>},
            {"dayofweek", h_calendar<CalendarField::DayOfWeek>},
            {"weekofyear", h_calendar<CalendarField::WeekOfYear>},
            {"hour", h_calendar<CalendarField::Hour>},
            {"minute", h_calendar<CalendarField::Minute>},
            {"second", h_calendar<CalendarField::Second>},
            {"time", h_bar_time<false>},
            {"time_close", h_bar_time<true>},
            {"timenow", h_timenow},
            {"time_tradingday", h_time_tradingday},
            {"strategy.account_currency", h_account_currency},
            {"ticker.new", h_ticker_new},
            {"ticker.standard", h_ticker_standard},
            {"ticker.heikinashi", h_ticker_heikinashi},
            {"timeframe.period", h_timeframe_period},
            {"timeframe.main_period", h_timeframe_period},
            {"timeframe.multiplier", h_timeframe_multiplier},
            {"timeframe.in_seconds", h_timeframe_in_seconds},
            {"timeframe.from_seconds", h_timeframe_from_seconds},
            {"timeframe.change", h_timeframe_change},
        };
        // The sequence length comes from the array's own size, so a name added to the array is
        // registered without a change here; the function behind it must still know that name.
        add_indexed<kMathUnary.size(), MathUnaryH>(m, kMathUnary, std::make_index_sequence<kMathUnary.size()>());
        add_indexed<kSyminfo.size(), SyminfoH>(m, kSyminfo, std::make_index_sequence<kSyminfo.size()>());
        add_indexed<kTimeframeTests.size(), TimeframeTestH>(m, kTimeframeTests,
                                                            std::make_index_sequence<kTimeframeTests.size()>());
        add_indexed<kBarState.size(), BarStateH>(m, kBarState, std::make_index_sequence<kBarState.size()>());
        add_indexed<kStrategyBuiltins.size(), StrategyH>(m, kStrategyBuiltins,
                                                         std::make_index_sequence<kStrategyBuiltins.size()>());
        // The last enumerator fixes the count, with 1 added because indices start at 0: a last
        // value of 4 would give 0 to 4. TaFn must therefore run without gaps, and a function added
        // after PercentileNearestRank would be left out until this line names it.
        add_ta(m, std::make_index_sequence<std::size_t(TaFn::PercentileNearestRank) + 1>());
        return m;
    }();
    return m;
}

}  // namespace

// The match is exact, including case. A name not in the table gives null, which the caller must
// test for before calling.
NativeFn find_native_handler(std::string_view name) {
    auto it = handlers().find(name);
    return it == handlers().end() ? nullptr : it->second;
}

}  // namespace orv::pine
