/*
 * Turns a script's strategy calls into broker actions and reads the broker's state back as Pine
 * values. A call enters through h_strategy, which works out the last close and the memory left,
 * then hands its own name to strategy_call. That looks the name up in ops() and places, closes or
 * cancels orders, changes a setting, or falls through to read_out for the figures and the
 * per-trade accessors. The state lives in one engine::Broker reached through the symbol context; a
 * call that needs it and finds none ends in the gate error. Two pairings must stay in step:
 * kStrategyBuiltins with the Op enum, and the parameter names in the row table with the argument
 * indexes used in the code.
 */
#include "pine/natives/strategy.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "engine/strategy_calls.hpp"
#include "pine/natives/args.hpp"
#include "pine/natives/builtin_families.hpp"
#include "pine/natives/core.hpp"
#include "pine/natives/handler_support.hpp"
#include "pine/strategy_broker.hpp"
#include "series/display_text.hpp"
#include "series/ta.hpp"

namespace orv::pine {

namespace {

using engine::Broker;
using engine::BrokerOrder;
using engine::OrderKind;

using series::kNaN;

// In the order of kStrategyBuiltins.
enum class Op : std::uint8_t {
    // Calls that act come first, each with its own case in strategy_call. An Op's number is its
    // name's index in kStrategyBuiltins, so a value added, removed or moved here alone shifts the
    // meaning of the names after it.
    Entry,
    Order,
    Exit,
    Close,
    CloseAll,
    Cancel,
    CancelAll,
    AllowEntryIn,
    DefaultEntryQty,
    // Variables.
    PositionSize,
    PositionAvgPrice,
    PositionEntryName,
    Equity,
    InitialCapital,
    NetProfit,
    NetProfitPercent,
    OpenProfit,
    OpenProfitPercent,
    GrossProfit,
    GrossLoss,
    ClosedTrades,
    OpenTrades,
    WinTrades,
    LossTrades,
    EvenTrades,
    MaxDrawdown,
    MaxRunup,
    MaxHeldAll,
    MaxHeldLong,
    MaxHeldShort,
    AvgTrade,
    AvgWinningTrade,
    AvgLosingTrade,
    AvgTradePercent,
    // Answered in strategy_call itself, without a broker. It sits just outside the closed-trade
    // range that read_out tests.
    FirstIndex,
    // Closed-trade accessors.
    CtEntryPrice,
    CtExitPrice,
    CtEntryBar,
    CtExitBar,
    CtEntryTime,
    CtExitTime,
    CtEntryId,
    CtExitId,
    CtEntryComment,
    CtExitComment,
    CtProfit,
    CtProfitPercent,
    CtCommission,
    CtSize,
    CtMaxRunup,
    CtMaxDrawdown,
    CtMaxRunupPercent,
    // Upper end of the closed-trade range in read_out. A new closed-trade accessor has to go
    // before this one, or that range test must change; otherwise its index would be looked up
    // among the open entries.
    CtMaxDrawdownPercent,
    // Open-trade accessors.
    OtEntryPrice,
    OtEntryBar,
    OtEntryTime,
    OtEntryId,
    OtEntryComment,
    OtSize,
    OtProfit,
    OtProfitPercent,
    OtCommission,
    OtMaxRunup,
    OtMaxDrawdown,
};

// Name to Op, built on the first call and kept for the life of the program. The keys are views of
// the text behind kStrategyBuiltins, not copies, so that text has to live as long as the map.
const std::unordered_map<std::string_view, Op>& ops() {
    static const std::unordered_map<std::string_view, Op> m = [] {
        std::unordered_map<std::string_view, Op> m;
        // The index itself becomes the Op: the name at index 0 maps to Entry, the one at index 3
        // to Close.
        for (std::size_t i = 0; i < kStrategyBuiltins.size(); ++i) m[kStrategyBuiltins[i]] = Op(i);
        return m;
    }();
    return m;
}

Value float_value(double x) { return Value::floating(x); }
Value str(const std::string& s) { return Value::string(s); }

// Order ids and comments are kept by the broker and shown in the report and
// on the chart: each enters cut to what can be shown, the same for every call
// naming it, so ids still match.
std::string text_arg(std::span<const Value> args, std::size_t i) {
    return series::display_text(arg_text_or(arg_at(args, i), {}));
}

// A NaN price means the level is not set. Zero and negative numbers are kept as real levels,
// unlike in qty_arg.
std::optional<double> price_arg(std::span<const Value> args, std::size_t i) {
    const double x = arg_float(arg_at(args, i));
    if (std::isnan(x)) return std::nullopt;
    return x;
}

// Gives a quantity only when it is above zero.
std::optional<double> qty_arg(std::span<const Value> args, std::size_t i) {
    const double x = arg_float(arg_at(args, i));
    // Written as a negated test so that NaN, which fails every comparison, is turned away together
    // with zero and negatives; x <= 0 would let NaN through.
    if (!(x > 0)) return std::nullopt;
    return x;
}

// The share of a position to close, held to 0 to 100: 150 becomes 100 and -5 becomes 0. NaN stands
// for the whole position, and has to be tested first because std::clamp would hand it back
// unchanged.
double qty_percent_arg(std::span<const Value> args, std::size_t i) {
    const double x = arg_float(arg_at(args, i));
    return std::isnan(x) ? 100.0 : std::clamp(x, 0.0, 100.0);
}

// Only the bool false suppresses a call.
bool suppressed(const Value& when) { return when.tag == ValueTag::Bool && !when.flag; }

// An order without a comment shows its id instead. The id passed in is already cut by text_arg, so
// the fallback needs no further cutting.
std::string comment_or_id(std::string comment, const std::string& id) { return comment.empty() ? id : comment; }

// The answer when the script has no broker to act on or read from.
PineResult<Value> gate_error() { return pine_fail(std::string(kStrategyGateError), 0); }

// The broker keeps an order's ids and comments (in its fills and trades too),
// so they count against the script's memory like any text it keeps.
bool over_room(std::uint64_t text_bytes, std::uint64_t room) { return engine::kBrokerCopies * text_bytes > room; }
PineResult<Value> memory_error() { return pine_fail(std::string(kMemoryLimitText), 0); }

// The sign that turns an unsigned size or a price move into a signed one: a fall in price times -1
// is a gain for a short.
double side(bool long_) { return long_ ? 1.0 : -1.0; }

// Sums the unrealised profit of the open entries at the given close, before commission. With a
// long of 2 from 100 and a short of 1 from 110, a close of 105 gives 10 + 5 = 15. With no entries
// the result is 0 even if close is NaN; with entries a NaN close makes the sum NaN.
double open_profit(const Broker& b, double close) {
    double sum = 0.0;
    for (const auto& e : b.entries) sum += (close - e.entry_price) * e.size * side(e.long_);
    return sum;
}

// Shared by strategy.entry and strategy.order, whose parameters are the same; only the order kind
// differs. The order is filled in completely, checked against the memory room, and only then given
// to the broker, so a refused call leaves the broker unchanged.
PineResult<Value> place_entry(Broker& b, Op op, std::span<const Value> args, bool long_, std::uint64_t room) {
    const std::string id = text_arg(args, 0);
    BrokerOrder order = engine::new_broker_order(id, op == Op::Entry ? OrderKind::Entry : OrderKind::Order, long_);
    order.qty = qty_arg(args, 2);
    order.limit = price_arg(args, 3);
    order.stop = price_arg(args, 4);
    order.oca_name = text_arg(args, 5);
    const std::string_view oca = arg_text_or(arg_at(args, 6), {});
    // Any other text, or none, leaves the order without a group effect, even if it has an OCA
    // name.
    order.oca_type = oca == "strategy.oca.cancel"   ? engine::OcaType::Cancel
                     : oca == "strategy.oca.reduce" ? engine::OcaType::Reduce
                                                    : engine::OcaType::None;
    order.comment = comment_or_id(text_arg(args, 7), id);
    // Has to come after the last text field is set, since order_text_bytes measures the order as
    // it stands, and before the order is moved away below.
    if (over_room(engine::order_text_bytes(order), room)) return memory_error();
    engine::resolve_order_qty(b, std::move(order));
    return Value::na();
}

// Builds an exit from its levels and hands it to the broker. The call takes no direction argument,
// so the long flag given to new_broker_order is fixed at true.
PineResult<Value> place_exit(Broker& b, std::span<const Value> args, std::uint64_t room) {
    const std::string id = text_arg(args, 0);
    BrokerOrder order = engine::new_broker_order(id, OrderKind::Exit, true);
    order.from_entry = text_arg(args, 1);
    order.qty = qty_arg(args, 2);
    order.qty_percent = qty_percent_arg(args, 3);
    order.profit = price_arg(args, 4);
    order.limit = price_arg(args, 5);
    order.loss = price_arg(args, 6);
    order.stop = price_arg(args, 7);
    order.trail_price = price_arg(args, 8);
    order.trail_points = price_arg(args, 9);
    order.trail_offset = price_arg(args, 10);
    order.oca_name = text_arg(args, 11);
    order.comment = comment_or_id(text_arg(args, 12), id);
    order.comment_profit = text_arg(args, 13);
    order.comment_loss = text_arg(args, 14);
    order.comment_trailing = text_arg(args, 15);
    // Trailing needs an offset plus a start, either a price or a number of points. These are
    // optionals, so the test is whether a value was given, not whether it is non-zero: an offset
    // of 0 counts. With trail_points at 50, no offset and no other level, the call is dropped.
    const bool trailing = order.trail_offset && (order.trail_price || order.trail_points);
    // An exit without any level could never fire.
    if (!order.profit && !order.limit && !order.loss && !order.stop && !trailing) return Value::na();
    // Checked after the test for levels, so a dropped exit never raises the memory error.
    if (over_room(engine::order_text_bytes(order), room)) return memory_error();
    // The qualified name calls the broker's own place_exit, not this function.
    engine::place_exit(b, std::move(order));
    return Value::na();
}

// Looks up a trade by its zero-based number and gives null when there is none, which read_out
// turns into na. The pointer leads into the vector, so it is good only until that list next
// changes.
template <class T>
const T* nth(const std::vector<T>& list, const Value& trade_num) {
    // With -1 as the fallback, a number that can't be read ends in the same null as a negative
    // one. In a list of 3, the numbers 0 to 2 are found and 3 is not.
    const std::int64_t k = arg_int_or(trade_num, -1);
    if (k < 0 || std::uint64_t(k) >= list.size()) return nullptr;
    return &list[std::size_t(k)];
}

// One field of a finished trade. Percentages are taken of the entry value, price times size: a
// trade of 4 at 50 is worth 200, so a profit of 10 reads as 5 percent.
Value closed_trade_value(Op op, const engine::ClosedTrade& t) {
    const double entry_value = t.entry_price * t.size;
    switch (op) {
        case Op::CtEntryPrice: return float_value(t.entry_price);
        case Op::CtExitPrice: return float_value(t.exit_price);
        case Op::CtEntryBar: return Value::integer(std::int64_t(t.entry_bar_index));
        case Op::CtExitBar: return Value::integer(std::int64_t(t.exit_bar_index));
        case Op::CtEntryTime: return Value::integer(t.entry_time);
        case Op::CtExitTime: return Value::integer(t.exit_time);
        case Op::CtEntryId: return str(t.entry_id);
        case Op::CtExitId: return str(t.exit_id);
        case Op::CtEntryComment: return str(t.entry_comment);
        case Op::CtExitComment: return str(t.exit_comment);
        case Op::CtProfit: return float_value(t.profit);
        // An entry value of zero has no meaningful percentage, so the answer is NaN instead of a
        // division by zero.
        case Op::CtProfitPercent: return float_value(entry_value == 0.0 ? kNaN : t.profit / entry_value * 100.0);
        case Op::CtCommission: return float_value(t.commission);
        // The stored size carries no direction; a short of 3 is reported as -3.
        case Op::CtSize: return float_value(t.size * side(t.long_));
        case Op::CtMaxRunup: return float_value(t.max_runup);
        // The absolute value makes the drawdown read as a positive amount whichever sign it is
        // stored with.
        case Op::CtMaxDrawdown: return float_value(std::fabs(t.max_drawdown));
        case Op::CtMaxRunupPercent: return float_value(t.max_runup / entry_value * 100.0);
        case Op::CtMaxDrawdownPercent: return float_value(std::fabs(t.max_drawdown) / entry_value * 100.0);
        default: return Value::na();
    }
}

// One field of an entry still open, valued at close where the field depends on the current price.
Value open_trade_value(Op op, const engine::OpenEntry& e, double close) {
    const double s = side(e.long_);
    // The best price for a long is the highest seen, for a short the lowest; the worst is the
    // other way round.
    const double best = e.long_ ? e.highest : e.lowest;
    const double worst = e.long_ ? e.lowest : e.highest;
    switch (op) {
        case Op::OtEntryPrice: return float_value(e.entry_price);
        case Op::OtEntryBar: return Value::integer(std::int64_t(e.entry_bar_index));
        case Op::OtEntryTime: return Value::integer(e.entry_time);
        case Op::OtEntryId: return str(e.entry_id);
        case Op::OtEntryComment: return str(e.entry_comment);
        case Op::OtSize: return float_value(e.size * s);
        // Commission comes off here, while open_profit leaves it in the sum.
        case Op::OtProfit: return float_value((close - e.entry_price) * e.size * s - e.commission);
        // A pure price move, without size or commission: a short from 100 with the close at 90
        // gives (0.9 - 1) * 100 * -1 = 10 percent.
        case Op::OtProfitPercent: return float_value((close / e.entry_price - 1.0) * 100.0 * s);
        case Op::OtCommission: return float_value(e.commission);
        // Take a short of 2 from 100 that has seen a low of 90 and a high of 104: the run-up is
        // (90 - 100) * 2 * -1 = 20 and the drawdown below is -(104 - 100) * 2 * -1 = 8. The floor
        // at 0 covers an entry whose price has not yet moved that way.
        case Op::OtMaxRunup: return float_value(std::max(0.0, (best - e.entry_price) * e.size * s));
        case Op::OtMaxDrawdown: return float_value(std::max(0.0, -(worst - e.entry_price) * e.size * s));
        default: return Value::na();
    }
}

// Reads the broker without changing it. Plain variables are answered in the switch; whatever is
// left is an accessor that takes a trade number in its first argument and is told apart by its
// place in the Op enum.
Value read_out(Op op, const Broker& b, std::span<const Value> args, double close) {
    const auto& trades = b.closed_trades;
    const engine::ClosedTally& tally = b.closed_tally;
    // An average over no trades is NaN, not 0.
    auto mean = [](double sum, std::int64_t n) { return n == 0 ? float_value(kNaN) : float_value(sum / double(n)); };
    const auto all = std::int64_t(trades.size());
    switch (op) {
        // The net position: longs add and shorts subtract, and a flat book gives 0.
        case Op::PositionSize: {
            double sum = 0.0;
            for (const auto& e : b.entries) sum += e.size * side(e.long_);
            return float_value(sum);
        }
        // The entry price weighted by size: 1 at 100 and 3 at 120 give 460 / 4 = 115. When flat
        // there is no price, so the answer is NaN.
        case Op::PositionAvgPrice: {
            if (b.entries.empty()) return float_value(kNaN);
            double qty = 0.0, cost = 0.0;
            for (const auto& e : b.entries) {
                qty += e.size;
                cost += e.size * e.entry_price;
            }
            return float_value(cost / qty);
        }
        // The id of the last entry in the list, or empty text when flat.
        case Op::PositionEntryName: return str(b.entries.empty() ? std::string() : b.entries.back().entry_id);
        // Starting capital plus realised and unrealised profit: 1000 + 50 - 20 = 1030.
        case Op::Equity: return float_value(b.props.initial_capital + b.net_profit + open_profit(b, close));
        case Op::InitialCapital: return float_value(b.props.initial_capital);
        case Op::NetProfit: return float_value(b.net_profit);
        case Op::NetProfitPercent: return float_value(b.net_profit / b.props.initial_capital * 100.0);
        case Op::OpenProfit: return float_value(b.entries.empty() ? 0.0 : open_profit(b, close));
        // Open profit as a share of what the open entries cost: 2 at 100 with the close at 105
        // give 10 / 200 = 5 percent. No cost, as when flat, gives 0.
        case Op::OpenProfitPercent: {
            double cost = 0.0;
            for (const auto& e : b.entries) cost += e.size * e.entry_price;
            return float_value(cost == 0.0 ? 0.0 : open_profit(b, close) / cost * 100.0);
        }
        case Op::GrossProfit: return float_value(tally.win_sum);
        // The sign is flipped here but not in AvgLosingTrade, so the two read with opposite signs
        // from the same sum.
        case Op::GrossLoss: return float_value(-tally.loss_sum);
        case Op::ClosedTrades: return Value::integer(std::int64_t(trades.size()));
        case Op::OpenTrades: return Value::integer(std::int64_t(b.entries.size()));
        case Op::WinTrades: return Value::integer(tally.wins);
        case Op::LossTrades: return Value::integer(tally.losses);
        case Op::EvenTrades: return Value::integer(tally.evens);
        case Op::MaxDrawdown: return float_value(b.max_drawdown);
        case Op::MaxRunup: return float_value(b.max_runup);
        case Op::MaxHeldAll: return float_value(b.max_held_all);
        case Op::MaxHeldLong: return float_value(b.max_held_long);
        case Op::MaxHeldShort: return float_value(b.max_held_short);
        case Op::AvgTrade: return mean(tally.profit_sum, all);
        case Op::AvgWinningTrade: return mean(tally.win_sum, tally.wins);
        case Op::AvgLosingTrade: return mean(tally.loss_sum, tally.losses);
        case Op::AvgTradePercent: return mean(tally.percent_sum, all);
        default: break;
    }
    // This comparison relies on the closed-trade accessors being one unbroken run in the enum. Ops
    // that get past it are treated as open-trade accessors.
    if (op >= Op::CtEntryPrice && op <= Op::CtMaxDrawdownPercent) {
        const auto* t = nth(trades, arg_at(args, 0));
        return t ? closed_trade_value(op, *t) : Value::na();
    }
    const auto* e = nth(b.entries, arg_at(args, 0));
    return e ? open_trade_value(op, *e, close) : Value::na();
}

}  // namespace

// Uses the same map as strategy_call, so a name accepted here is never met there as unknown.
bool is_strategy_builtin(std::string_view name) { return ops().contains(name); }

// Runs one built-in by name; an unknown name gives na. For calls that have a when argument, that
// is looked at first, so a suppressed call gives na even without a broker. text_room is the number
// of bytes that the text kept by this call may still take up.
PineResult<Value> strategy_call(std::string_view name, engine::Broker* broker, std::span<const Value> args,
                                double close, std::uint64_t text_room) {
    auto it = ops().find(name);
    if (it == ops().end()) return Value::na();
    const Op op = it->second;
    switch (op) {
        case Op::Entry:
        case Op::Order: {
            // The number is the position of "when" in the row for this call at the end of the
            // file; the same goes for 21, 7, 4, 1 and 0 in the cases below.
            if (suppressed(arg_at(args, 10))) return Value::na();
            const Value& dir = arg_at(args, 1);
            // Stays empty unless the direction is a bool (true for long) or exactly "long" or
            // "short". It is optional so that an unusable direction is not mistaken for short.
            std::optional<bool> long_;
            if (dir.tag == ValueTag::Bool) long_ = dir.flag;
            else if (dir.tag == ValueTag::String && dir.text() == "long") long_ = true;
            else if (dir.tag == ValueTag::String && dir.text() == "short") long_ = false;
            // Comes before the broker test, so a wrong direction is reported even where there is
            // no broker.
            if (!long_) return pine_fail("The direction must be strategy.long or strategy.short.", 0);
            if (!broker) return gate_error();
            return place_entry(*broker, op, args, *long_, text_room);
        }
        case Op::Exit:
            if (suppressed(arg_at(args, 21))) return Value::na();
            if (!broker) return gate_error();
            return place_exit(*broker, args, text_room);
        case Op::Close:
            if (suppressed(arg_at(args, 7))) return Value::na();
            if (!broker) return gate_error();
            {
                // The braces give these strings their own scope, because a switch may not jump
                // past initialised variables into a later case.
                std::string id = text_arg(args, 0), comment = text_arg(args, 1);
                // Sizes are read before the strings are moved into the broker call.
                if (over_room(id.size() + comment.size(), text_room)) return memory_error();
                // The percentage goes before the quantity here, though the script's parameters
                // have them the other way round (3 and 2).
                engine::place_close(*broker, std::move(id), qty_percent_arg(args, 3), qty_arg(args, 2),
                                    std::move(comment), truth(arg_at(args, 5)));
                return Value::na();
            }
        case Op::CloseAll:
            if (suppressed(arg_at(args, 4))) return Value::na();
            if (!broker) return gate_error();
            {
                std::string comment = text_arg(args, 0);
                if (over_room(comment.size(), text_room)) return memory_error();
                engine::place_close_all(*broker, std::move(comment), truth(arg_at(args, 2)));
            }
            return Value::na();
        case Op::Cancel:
            if (suppressed(arg_at(args, 1))) return Value::na();
            if (!broker) return gate_error();
            // text_arg cuts the id the same way as when the order was placed, so a long id still
            // finds its order.
            engine::cancel_order_by_id(*broker, text_arg(args, 0));
            return Value::na();
        case Op::CancelAll:
            if (suppressed(arg_at(args, 0))) return Value::na();
            if (!broker) return gate_error();
            engine::cancel_all_orders(*broker);
            return Value::na();
        case Op::AllowEntryIn:
            if (!broker) return gate_error();
            // Changes the broker's own settings, so it lasts beyond this call.
            broker->props.allow_entry_in = engine::allowed_direction_from_text(arg_text_or(arg_at(args, 0), {}));
            return Value::na();
        case Op::DefaultEntryQty:
            if (!broker) return gate_error();
            return float_value(engine::default_order_size(*broker, arg_float(arg_at(args, 0))));
        case Op::FirstIndex: return Value::integer(0);
        default:
            // Every remaining Op only reads, and all of them need the broker.
            if (!broker) return gate_error();
            return read_out(op, *broker, args, close);
    }
}

namespace {

using namespace handler_support;

// The handler behind most rows below. The built-in's name is a template argument, which gives each
// row its own function of the same shape; the name is then looked up at run time by strategy_call.
template <BuiltinName N>
Out h_strategy(SymbolContext& c, const Args& a, Value&) {
    // Before the first bar there is no close, and NaN carries through to the figures computed from
    // it.
    const double close = c.bar_len() > 0 ? c.bar_back(0).close : std::numeric_limits<double>::quiet_NaN();
    // Within a bar the budget has room for the bar's garbage too (see memory_allows).
    const std::uint64_t budget = bar_memory_cap(c);
    const std::uint64_t used = script_memory_bytes(c);
    // Both numbers are unsigned, so the comparison guards the subtraction: with a budget of 100
    // and 120 in use the room is 0, where 100 - 120 would wrap to a huge number.
    return strategy_call(N.view(), c.broker ? &c.broker->broker : nullptr, a, close, used < budget ? budget - used : 0);
}

}  // namespace

// The table of names, parameters, flags and handlers. The order of the parameter names fixes the
// indexes read above, so adding one in the middle means renumbering the arg_at, text_arg and
// similar calls for that built-in. A name given to h_strategy must also be in kStrategyBuiltins,
// or it just yields na.
BuiltinRows strategy_builtins() {
    static const BuiltinRow rows[] = {
        {"strategy.entry", "id,direction,qty,limit,stop,oca_name,oca_type,comment,alert_message,disable_alert,when",
         kNoFlags, h_strategy<"strategy.entry">},
        {"strategy.order", "id,direction,qty,limit,stop,oca_name,oca_type,comment,alert_message,disable_alert,when",
         kNoFlags, h_strategy<"strategy.order">},
        {"strategy.exit",
         "id,from_entry,qty,qty_percent,profit,limit,loss,stop,trail_price,trail_points,trail_offset,oca_name,comment,"
         "comment_profit,comment_loss,comment_trailing,alert_message,alert_profit,alert_loss,alert_trailing,disable_"
         "alert,when",
         kNoFlags, h_strategy<"strategy.exit">},
        {"strategy.close", "id,comment,qty,qty_percent,alert_message,immediately,disable_alert,when", kNoFlags,
         h_strategy<"strategy.close">},
        {"strategy.close_all", "comment,alert_message,immediately,disable_alert,when", kNoFlags,
         h_strategy<"strategy.close_all">},
        {"strategy.cancel", "id,when", kNoFlags, h_strategy<"strategy.cancel">},
        {"strategy.cancel_all", "when", kNoFlags, h_strategy<"strategy.cancel_all">},
        {"strategy.risk.allow_entry_in", "value", kNoFlags, h_strategy<"strategy.risk.allow_entry_in">},
        {"strategy.risk.max_drawdown", "value,type,alert_message", kNoFlags, builtin_no_effect},
        {"strategy.risk.max_intraday_loss", "value,type,alert_message", kNoFlags, builtin_no_effect},
        {"strategy.risk.max_cons_loss_days", "count,alert_message", kNoFlags, builtin_no_effect},
        {"strategy.risk.max_intraday_filled_orders", "count,alert_message", kNoFlags, builtin_no_effect},
        {"strategy.risk.max_position_size", "contracts", kNoFlags, builtin_no_effect},
        {"strategy.convert_to_account", "value", kNoFlags, builtin_first_argument},
        {"strategy.convert_to_symbol", "value", kNoFlags, builtin_first_argument},
        {"strategy.default_entry_qty", "fill_price", kNoFlags, h_strategy<"strategy.default_entry_qty">},
        {"strategy.position_size", "", kVariable, h_strategy<"strategy.position_size">},
        {"strategy.position_avg_price", "", kVariable, h_strategy<"strategy.position_avg_price">},
        {"strategy.position_entry_name", "", kVariable, h_strategy<"strategy.position_entry_name">},
        {"strategy.equity", "", kVariable, h_strategy<"strategy.equity">},
        {"strategy.initial_capital", "", kVariable, h_strategy<"strategy.initial_capital">},
        {"strategy.netprofit", "", kVariable, h_strategy<"strategy.netprofit">},
        {"strategy.netprofit_percent", "", kVariable, h_strategy<"strategy.netprofit_percent">},
        {"strategy.openprofit", "", kVariable, h_strategy<"strategy.openprofit">},
        {"strategy.openprofit_percent", "", kVariable, h_strategy<"strategy.openprofit_percent">},
        {"strategy.grossprofit", "", kVariable, h_strategy<"strategy.grossprofit">},
        {"strategy.grossloss", "", kVariable, h_strategy<"strategy.grossloss">},
        {"strategy.closedtrades", "", kVariable, h_strategy<"strategy.closedtrades">},
        {"strategy.opentrades", "", kVariable, h_strategy<"strategy.opentrades">},
        {"strategy.wintrades", "", kVariable, h_strategy<"strategy.wintrades">},
        {"strategy.losstrades", "", kVariable, h_strategy<"strategy.losstrades">},
        {"strategy.eventrades", "", kVariable, h_strategy<"strategy.eventrades">},
        {"strategy.max_drawdown", "", kVariable, h_strategy<"strategy.max_drawdown">},
        {"strategy.max_runup", "", kVariable, h_strategy<"strategy.max_runup">},
        {"strategy.max_contracts_held_all", "", kVariable, h_strategy<"strategy.max_contracts_held_all">},
        {"strategy.max_contracts_held_long", "", kVariable, h_strategy<"strategy.max_contracts_held_long">},
        {"strategy.max_contracts_held_short", "", kVariable, h_strategy<"strategy.max_contracts_held_short">},
        {"strategy.avg_trade", "", kVariable, h_strategy<"strategy.avg_trade">},
        {"strategy.avg_winning_trade", "", kVariable, h_strategy<"strategy.avg_winning_trade">},
        {"strategy.avg_losing_trade", "", kVariable, h_strategy<"strategy.avg_losing_trade">},
        {"strategy.avg_trade_percent", "", kVariable, h_strategy<"strategy.avg_trade_percent">},
        {"strategy.closedtrades.entry_price", "trade_num", kNoFlags, h_strategy<"strategy.closedtrades.entry_price">},
        {"strategy.closedtrades.exit_price", "trade_num", kNoFlags, h_strategy<"strategy.closedtrades.exit_price">},
        {"strategy.closedtrades.entry_bar_index", "trade_num", kNoFlags,
         h_strategy<"strategy.closedtrades.entry_bar_index">},
        {"strategy.closedtrades.exit_bar_index", "trade_num", kNoFlags,
         h_strategy<"strategy.closedtrades.exit_bar_index">},
        {"strategy.closedtrades.entry_time", "trade_num", kNoFlags, h_strategy<"strategy.closedtrades.entry_time">},
        {"strategy.closedtrades.exit_time", "trade_num", kNoFlags, h_strategy<"strategy.closedtrades.exit_time">},
        {"strategy.closedtrades.entry_id", "trade_num", kNoFlags, h_strategy<"strategy.closedtrades.entry_id">},
        {"strategy.closedtrades.exit_id", "trade_num", kNoFlags, h_strategy<"strategy.closedtrades.exit_id">},
        {"strategy.closedtrades.entry_comment", "trade_num", kNoFlags,
         h_strategy<"strategy.closedtrades.entry_comment">},
        {"strategy.closedtrades.exit_comment", "trade_num", kNoFlags, h_strategy<"strategy.closedtrades.exit_comment">},
        {"strategy.closedtrades.profit", "trade_num", kNoFlags, h_strategy<"strategy.closedtrades.profit">},
        {"strategy.closedtrades.profit_percent", "trade_num", kNoFlags,
         h_strategy<"strategy.closedtrades.profit_percent">},
        {"strategy.closedtrades.commission", "trade_num", kNoFlags, h_strategy<"strategy.closedtrades.commission">},
        {"strategy.closedtrades.size", "trade_num", kNoFlags, h_strategy<"strategy.closedtrades.size">},
        {"strategy.closedtrades.max_runup", "trade_num", kNoFlags, h_strategy<"strategy.closedtrades.max_runup">},
        {"strategy.closedtrades.max_drawdown", "trade_num", kNoFlags, h_strategy<"strategy.closedtrades.max_drawdown">},
        {"strategy.closedtrades.max_runup_percent", "trade_num", kNoFlags,
         h_strategy<"strategy.closedtrades.max_runup_percent">},
        {"strategy.closedtrades.max_drawdown_percent", "trade_num", kNoFlags,
         h_strategy<"strategy.closedtrades.max_drawdown_percent">},
        {"strategy.closedtrades.first_index", "", kVariable, h_strategy<"strategy.closedtrades.first_index">},
        {"strategy.opentrades.entry_price", "trade_num", kNoFlags, h_strategy<"strategy.opentrades.entry_price">},
        {"strategy.opentrades.entry_bar_index", "trade_num", kNoFlags,
         h_strategy<"strategy.opentrades.entry_bar_index">},
        {"strategy.opentrades.entry_time", "trade_num", kNoFlags, h_strategy<"strategy.opentrades.entry_time">},
        {"strategy.opentrades.entry_id", "trade_num", kNoFlags, h_strategy<"strategy.opentrades.entry_id">},
        {"strategy.opentrades.entry_comment", "trade_num", kNoFlags, h_strategy<"strategy.opentrades.entry_comment">},
        {"strategy.opentrades.size", "trade_num", kNoFlags, h_strategy<"strategy.opentrades.size">},
        {"strategy.opentrades.profit", "trade_num", kNoFlags, h_strategy<"strategy.opentrades.profit">},
        {"strategy.opentrades.profit_percent", "trade_num", kNoFlags, h_strategy<"strategy.opentrades.profit_percent">},
        {"strategy.opentrades.commission", "trade_num", kNoFlags, h_strategy<"strategy.opentrades.commission">},
        {"strategy.opentrades.max_runup", "trade_num", kNoFlags, h_strategy<"strategy.opentrades.max_runup">},
        {"strategy.opentrades.max_drawdown", "trade_num", kNoFlags, h_strategy<"strategy.opentrades.max_drawdown">},
    };
    // The rows are static, so they outlive this call.
    return rows;
}

}  // namespace orv::pine
