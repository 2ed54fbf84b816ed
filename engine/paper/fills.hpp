// Executing one order against an account: one-cancels-other, reduce-only
// cuts, slippage, commission, the position, the balance, the take-profit and
// stop-loss children and the fill record.
#pragma once

#include "engine/paper/account.hpp"

#include <optional>

namespace orv::engine {

// The order is taken over: the caller has already removed it from the working
// orders, or it never was one. None when a reduce-only order had nothing to
// reduce, and when the price is not finite (nothing changes then). A price at
// or below zero fills: commission and slippage take its magnitude.
std::optional<PaperFill> fill_order(Account& account, const PaperOrder& order, double price, std::int64_t now);

}  // namespace orv::engine
