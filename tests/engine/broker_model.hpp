// A second account of the broker's fill rules, written to be read rather than
// to be fast: one order at a time, each comparison spelled out as the rule
// states it, no shared helpers with the broker. The generated checks hold
// the broker to it fill by fill (tests/engine/broker_model_test.cpp).
//
// It takes the broker's order records and properties as plain data and keeps
// its own entries, trades, fills and pending orders.
#pragma once

#include "engine/broker.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::test::broker_model {

using engine::Bar;
using engine::BrokerOrder;
using engine::StrategyProps;

struct ModelEntry {
    std::string id;
    bool is_long = true;
    double size = 0;
    double initial_size = 0;
    double price = 0;
    std::uint64_t bar = 0;
    std::int64_t time = 0;
    double commission = 0;
    std::string comment;
    double highest = 0;
    double lowest = 0;
};

struct ModelTrade {
    std::string entry_id;
    std::string exit_id;
    bool is_long = true;
    double size = 0;
    double entry_price = 0;
    std::uint64_t entry_bar = 0;
    std::int64_t entry_time = 0;
    double exit_price = 0;
    std::uint64_t exit_bar = 0;
    std::int64_t exit_time = 0;
    double profit = 0;
    double profit_percent = 0;
    double commission = 0;
    double entry_commission = 0;
    double max_runup = 0;
    double max_drawdown = 0;
    std::string entry_comment;
    std::string exit_comment;
};

struct ModelFill {
    std::string id;
    std::string comment;
    std::uint64_t bar = 0;
    std::int64_t time = 0;
    double price = 0;
    double qty = 0;  // positive for a buy
    bool exit = false;
};

// A pending order and whether its stop was reached (a stop-limit that then
// waits as a limit order).
struct ModelOrder {
    BrokerOrder order;
    bool armed = false;
    std::size_t serial = 0;  // its place when the segment being walked began
};

struct Model {
    explicit Model(const StrategyProps& props) : props(props) {}

    // What a strategy does during a bar.
    void place(BrokerOrder order);
    void cancel(std::string_view id);
    void cancel_all();

    // The two steps of a bar, in the hosts' order around the strategy's logic.
    void process_bar(std::uint64_t index, const Bar& bar);
    void fill_on_close(const Bar& bar);

    StrategyProps props;
    std::vector<ModelEntry> entries;
    std::vector<ModelTrade> trades;
    std::vector<ModelFill> fills;
    std::vector<ModelOrder> pending;
    std::vector<double> equity;
    std::vector<double> equity_high;
    std::vector<double> equity_low;
    std::vector<double> position;
    std::vector<double> margin_calls;
    double net_profit = 0;
    double commission = 0;
    std::uint64_t bar_index = 0;
    std::int64_t bar_time = 0;
    double bar_close = 0;

    // The quantities every rule reads, at a price.
    double net_position() const;
    double equity_at(double price) const;
    double margin_in_use_at(double price) const;

private:
    double default_size(double price) const;
    double fill_order(const BrokerOrder& order, double raw_price);
    double open_entry(const BrokerOrder& order, double qty, double price);
    double exit_position(const std::string& from_entry, double qty, double price, const std::string& exit_id,
                         const std::string& comment);
    void margin_call(double price);
    void one_cancels_all(const BrokerOrder& filled, double qty, std::vector<ModelOrder>& list);
    void walk_segment(std::vector<ModelOrder>& resting, double start, double end);
    bool try_price_order(ModelOrder& o, double start, double high, double low, double& raw);
    bool try_exit(ModelOrder& o, double start, double high, double low, double& closed);
};

}  // namespace orv::test::broker_model
