// A second account of paper trading's rules (placing, the buying-power check,
// moving, cancelling, closing, one fill, the frame's triggering and margin
// call), written to be read rather than to be fast, sharing no helper with
// the engine: the generated checks hold the engine to it fill by fill
// (tests/engine/paper_model_test.cpp). It keeps the engine's records as
// plain data.
#pragma once

#include "engine/paper/account.hpp"
#include "engine/paper/orders.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::test::paper_model {

using engine::Kind;
using engine::OrderRequest;
using engine::PaperFill;
using engine::PaperOrder;
using engine::Position;

struct ModelAccount {
    std::string name;
    double initial = 0;
    double balance = 0;
    double commission_pct = 0;
    double slippage_pct = 0;
    double leverage = 1;
    std::string currency;
    std::vector<Position> positions;
    std::vector<PaperOrder> orders;
    std::vector<PaperFill> fills;
    std::uint64_t next_id = 1;
    std::vector<std::string> messages;
    std::map<std::string, double> marks;
    std::map<std::string, double> rates;  // by upper-case currency code
};

// The id of the placed order, or the sentence that refuses it.
struct Placed {
    std::optional<std::uint64_t> id;
    std::string refusal;
};

Placed place(ModelAccount& a, const OrderRequest& r, std::optional<double> price, std::int64_t now);
// Empty when the order may go, else the refusal.
std::string buying_power(const ModelAccount& a, const PaperOrder& o, double price);
std::string modify(ModelAccount& a, std::uint64_t id, double new_price);
bool cancel(ModelAccount& a, std::uint64_t id);
std::string close_position(ModelAccount& a, const std::string& symbol, double price, std::int64_t now);
std::optional<PaperFill> fill(ModelAccount& a, PaperOrder o, double price, std::int64_t now);

double margin_used(const ModelAccount& a);
double equity(const ModelAccount& a);

// What one frame told the user: the fills in order (with their account) and
// the engine's messages.
struct FrameOutcome {
    std::vector<std::pair<std::size_t, PaperFill>> fills;  // account index, fill
    std::vector<std::string> notices;
};

using Prices = std::function<std::optional<double>(const std::string& symbol)>;

// One frame over the accounts (the active one first). `last_prices` is the
// price each symbol was last processed at.
FrameOutcome frame(std::vector<ModelAccount*> accounts, const Prices& latest,
                   std::map<std::string, double>& last_prices, std::int64_t now);

}  // namespace orv::test::paper_model
