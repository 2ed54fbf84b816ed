// Changing an account's orders and positions on request: placing, the
// buying-power check, moving, cancelling, closing a position and resetting.
// Each changes the account in memory; the caller saves.
#pragma once

#include "engine/paper/account.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::engine {

struct OrderRequest {
    std::optional<double> take_profit{};
    std::optional<double> stop_loss{};
    std::string symbol;
    std::string currency;  // the symbol's currency
    Kind kind;             // a Trailing order's `best` is replaced by the current price
    double qty = 0.0;
    bool buy = true;
};

inline constexpr std::string_view kNoPriceYet = "No price yet for this symbol.";
inline constexpr std::string_view kOrderGone = "That order isn't working any more.";

// The new order's id, or the sentence that refuses it. `price` is the
// symbol's current price when one is known.
std::expected<std::uint64_t, std::string> place_paper_order(Account& account, const OrderRequest& request,
                                                            std::optional<double> price, std::int64_t now);
std::expected<void, std::string> check_buying_power(const Account& account, const PaperOrder& order, double price);
std::expected<void, std::string> modify_paper_order(std::vector<PaperOrder>& orders, std::uint64_t id,
                                                    double new_price);
// Whether a working order was removed.
bool cancel_paper_order(Account& account, std::uint64_t id);
// Closes the position in `symbol` at `price` with a reduce-only market order.
// A price that is not finite closes nothing and says so; no position is no
// change and no message.
std::expected<void, std::string> close_position(Account& account, std::string_view symbol, double price,
                                                std::int64_t now);
void reset_paper_account(Account& account);

// The price an order acts at as a line or a row shows it: the limit or stop,
// a stop limit's limit once armed, a trailing stop's current trigger; none
// for a market order.
std::optional<double> order_level(const PaperOrder& order);

// One row of the working-orders list. A pending order's take-profit and
// stop-loss follow it as reduce-only legs on the other side; they are placed
// when the order fills and go with it when it is cancelled.
struct OrderListRow {
    PaperOrder order{};
    bool leg = false;
};
std::vector<OrderListRow> order_list_rows(std::span<const PaperOrder> orders);
// "Take profit" and "Stop loss" for reduce-only orders, else the kind's label.
std::string_view order_type_label(const PaperOrder& order);

}  // namespace orv::engine
