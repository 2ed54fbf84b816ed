// The broker emulator: one strategy's orders, open entries, closed trades and
// per-bar equity, stepped bar by bar by whichever host runs the strategy.
//
// Every host keeps the same calling order per bar: `broker_process_bar`, then
// the strategy's logic (which places orders with `resolve_order_qty` and
// cancels them), then `broker_fill_on_close` (skipped when the script failed
// on the bar). The broker reports no errors: an impossible fill fills nothing.
#pragma once

#include "series/bar.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::engine {

using series::Bar;

enum class OrderKind : std::uint8_t { Entry = 0, Order = 1, Exit = 2, Close = 3 };
enum class QtyType : std::uint8_t { Fixed = 0, Cash = 1, PercentOfEquity = 2 };
enum class CommissionType : std::uint8_t { Percent = 0, CashPerContract = 1, CashPerOrder = 2 };
enum class AllowedDirection : std::uint8_t { Short = 0, Long = 1, All = 2 };
enum class OcaType : std::uint8_t { None = 0, Cancel = 1, Reduce = 2 };

// The configuration of one strategy run; the defaults are those of an empty
// declaration (see engine/props.hpp for how a run's values are built).
struct StrategyProps {
    double initial_capital = 1'000'000.0;
    double default_qty_value = 1.0;
    double commission_value = 0.0;
    double mintick = 0.01;
    double margin_long = 100.0;
    double margin_short = 100.0;
    double qty_step = 0.0;
    std::uint32_t pyramiding = 0;
    std::uint32_t slippage = 0;
    QtyType default_qty_type = QtyType::Fixed;
    CommissionType commission_type = CommissionType::Percent;
    AllowedDirection allow_entry_in = AllowedDirection::All;
    bool process_orders_on_close = false;
    bool v6_rules = true;

    friend bool operator==(const StrategyProps&, const StrategyProps&) = default;
};

// One pending order. `Exit` and `Close` orders take their direction from the
// entries they close; `long` is unused for them.
struct BrokerOrder {
    std::string id;
    OrderKind kind = OrderKind::Entry;
    bool long_ = true;
    std::optional<double> qty;
    std::optional<double> limit;
    std::optional<double> stop;
    std::string from_entry;
    double qty_percent = 100.0;
    std::optional<double> profit;
    std::optional<double> loss;
    std::string comment;
    bool immediately = false;
    std::optional<double> trail_points;
    std::optional<double> trail_price;
    std::optional<double> trail_offset;
    std::optional<double> trail_best;
    std::string comment_profit;
    std::string comment_loss;
    std::string comment_trailing;
    std::string oca_name;
    OcaType oca_type = OcaType::None;
    // A stop-limit whose stop was reached: from then on a limit order.
    bool stop_reached = false;

    friend bool operator==(const BrokerOrder&, const BrokerOrder&) = default;
};

struct OpenEntry {
    std::string entry_id;
    bool long_ = true;
    double size = 0.0;
    double initial_size = 0.0;
    double entry_price = 0.0;
    std::uint64_t entry_bar_index = 0;
    std::int64_t entry_time = 0;
    double commission = 0.0;  // entry commission not yet charged to closed trades
    std::string entry_comment;
    double highest = 0.0;
    double lowest = 0.0;

    friend bool operator==(const OpenEntry&, const OpenEntry&) = default;
};

// The part of one entry closed by one exit.
struct ClosedTrade {
    std::string entry_id;
    std::string exit_id;
    bool long_ = true;
    double size = 0.0;
    double entry_price = 0.0;
    std::uint64_t entry_bar_index = 0;
    std::int64_t entry_time = 0;
    double exit_price = 0.0;
    std::uint64_t exit_bar_index = 0;
    std::int64_t exit_time = 0;
    double profit = 0.0;
    double profit_percent = 0.0;
    double commission = 0.0;
    double entry_commission = 0.0;
    double max_runup = 0.0;
    double max_drawdown = 0.0;
    std::string entry_comment;
    std::string exit_comment;

    friend bool operator==(const ClosedTrade&, const ClosedTrade&) = default;
};

// One fill, for the chart's markers; `qty` is positive for a buy.
struct FillEvent {
    std::string id;
    std::string comment;
    std::uint64_t bar_index = 0;
    std::int64_t time = 0;
    double price = 0.0;
    double qty = 0.0;
    bool exit = false;

    friend bool operator==(const FillEvent&, const FillEvent&) = default;
};

// Running figures over the closed trades, added to as each trade closes and in
// the same order as the list, so a script's read-outs (`strategy.grossprofit`,
// `wintrades`, `avg_trade`, ...) cost the same on the last bar as on the first
// and give the bits a walk over the list would.
struct ClosedTally {
    double profit_sum = 0.0;   // every trade's profit
    double win_sum = 0.0;      // profits above zero
    double loss_sum = 0.0;     // profits below zero (negative)
    double percent_sum = 0.0;  // profit over entry value, in percent
    std::int64_t wins = 0;
    std::int64_t losses = 0;
    std::int64_t evens = 0;
};

// The whole state of one run; callers read the lists and numbers directly.
// Copying a broker copies everything (it shares nothing).
struct Broker {
    StrategyProps props;
    std::vector<OpenEntry> entries;
    std::vector<ClosedTrade> closed_trades;
    ClosedTally closed_tally;  // kept with `closed_trades` by `broker_close_trade`
    std::vector<FillEvent> fills;
    std::vector<BrokerOrder> pending;
    std::vector<double> equity;
    std::vector<double> equity_high;
    std::vector<double> equity_low;
    std::vector<double> position;
    std::vector<double> margin_calls;
    double net_profit = 0.0;
    double commission = 0.0;
    double max_drawdown = 0.0;
    double max_runup = 0.0;
    // The largest of `position` (long), of its negation (short) and of its
    // size, kept as each bar's position is added.
    double max_held_long = 0.0;
    double max_held_short = 0.0;
    double max_held_all = 0.0;
    std::uint64_t bar_index = 0;
    double bar_close = 0.0;
    std::int64_t bar_time = 0;
    double last_close = 0.0;
    std::optional<double> peak_equity;
    std::optional<double> trough_equity;

    // Working list of the per-bar steps, kept so that a bar allocates nothing.
    std::vector<BrokerOrder> scratch_orders;

    // The bytes of the ids and comments the lists above keep, which a script's
    // memory budget reads (`broker_text_bytes`): those of the entries, trades
    // and fills are counted as they come and go, those of the pending orders
    // recounted by every call that changes that list.
    std::uint64_t list_text_bytes = 0;
    std::uint64_t pending_text_bytes = 0;
};

// What the broker's kept texts hold now.
inline std::uint64_t broker_text_bytes(const Broker& broker) {
    return broker.list_text_bytes + broker.pending_text_bytes;
}
// A chart keeps a running strategy's broker twice, the committed run's and the
// copy that steps the forming bar, which shares none of its texts: a script's
// memory budget counts the broker's texts this many times.
inline constexpr std::uint64_t kBrokerCopies = 2;
// What one order's texts hold: asked before an order is placed.
std::uint64_t order_text_bytes(const BrokerOrder& order);

// The slack of sums of money at the scale of the largest of the amounts
// given (the capital, an equity, the margin in use; NaN ones left out): a
// difference no larger than this is what rounding the sums makes, and counts
// as none, in the entry's margin test, the margin call, and the falls and
// rises of equity.
inline double money_slack(double a, double b = 0.0, double c = 0.0) {
    double scale = 1.0;
    for (double v : {std::abs(a), std::abs(b), std::abs(c)})
        if (v > scale) scale = v;
    return 1e-9 * scale;
}

Broker new_broker(const StrategyProps& props);

// An order with every optional part absent, `qty_percent` 100; the caller sets the rest.
BrokerOrder new_broker_order(std::string id, OrderKind kind, bool long_);

// Sizes an order that has no quantity (at the current bar's close) and places
// it, replacing a pending order of the same id and kind.
void resolve_order_qty(Broker& broker, BrokerOrder order);

// Remove pending orders (never `Close` orders), keeping the order of the rest.
void cancel_order_by_id(Broker& broker, std::string_view id);
void cancel_all_orders(Broker& broker);

double net_position(const Broker& broker);
double open_profit_at(const Broker& broker, double price);
double equity_at_price(const Broker& broker, double price);
double margin_in_use_at(const Broker& broker, double price);
// Σ size × entry price / Σ size; NaN without entries.
double position_avg_price(const Broker& broker);
// The quantity an order without one gets at a price.
double default_order_size(const Broker& broker, double price);

// The two steps of a bar (see the calling order above).
void broker_process_bar(Broker& broker, std::uint64_t bar_index, const Bar& bar);
void broker_fill_on_close(Broker& broker, const Bar& bar);

// Closes part of the position when free equity at the price is negative.
void check_margin_call(Broker& broker, double price);
// Applies the filled order's one-cancels-all group to a list of pending orders.
void apply_oca_after_fill(const BrokerOrder& filled, double qty, std::vector<BrokerOrder>& orders);

// Fills one order at a raw price (slippage is added here); returns the
// quantity closed plus the quantity opened.
double broker_fill_order(Broker& broker, const BrokerOrder& order, double raw_price);
// Opens an entry; returns the quantity opened, 0 when refused.
double broker_open_entry(Broker& broker, const BrokerOrder& order, double qty, double price);
// Closes open entries (those of `from_entry`, or first in first out when it is
// empty); returns the total quantity closed.
double broker_exit_position(Broker& broker, std::string_view from_entry, double qty, double price,
                            std::string_view exit_id, std::string_view exit_comment);

// Makes room for the per-bar series of a history of known length, so that
// stepping it does not grow them bar by bar.
void broker_reserve_bars(Broker& broker, std::size_t bars);
// Appends a closed trade to the list and adds it to the running figures.
void broker_close_trade(Broker& broker, ClosedTrade trade);

inline Broker broker_state_clone(const Broker& broker) { return broker; }

// A copy of a running strategy's broker for display. `committed` is the broker
// of the study state stepped over every bar but the last, `forming` the one of
// the copy that has also stepped the last bar (may be null). With
// `process_last` the committed broker is copied and the last bar is processed
// on the copy (the orders already pending fill, the logic does not run);
// otherwise the forming broker (or, without one, the committed one) is copied.
// No broker gives no snapshot; the given brokers are never changed.
std::optional<Broker> broker_snapshot(const Broker* committed, const Broker* forming, std::span<const Bar> bars,
                                      std::size_t bar_count, bool process_last);

// Helpers the strategy built-ins of every script kind share.
bool has_open_entry(const Broker& broker, std::string_view entry_id);
// Copies the trailing state of the first pending exit with the order's id, so
// that re-issuing an exit on every bar keeps its trailing stop.
void carry_trailing_state(const Broker& broker, BrokerOrder& exit_order);

}  // namespace orv::engine
