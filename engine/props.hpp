// Strategy properties from a script's declaration and the user's overrides,
// their JSON form, and the difference the properties dialog stores.
//
// Every consumer builds a run's properties the same way: the saved overrides
// (an empty object when unset) merged over the declaration with
// `effective_strategy_props`, then `strategy_props_from_declaration`.
#pragma once

#include "engine/broker.hpp"

#include "base/json_value.hpp"

#include <array>
#include <string_view>

namespace orv::engine {

// The keys by name, for the callers that read or set one property alone.
namespace strategy_prop {
inline constexpr std::string_view initial_capital = "initial_capital";
}  // namespace strategy_prop

// The properties a declaration, an override and the stored form hold, each
// with the kind of its value: the reader, the writer, the properties dialog's
// ranges and the agent's settings tool all go by this list.
enum class StrategyPropKind : std::uint8_t { Number, Whole, Text, Flag };
struct StrategyPropKey {
    std::string_view key;
    StrategyPropKind kind;
};
inline constexpr StrategyPropKey kStrategyPropKeys[] = {
    {strategy_prop::initial_capital, StrategyPropKind::Number},
    {"default_qty_type", StrategyPropKind::Text},
    {"default_qty_value", StrategyPropKind::Number},
    {"pyramiding", StrategyPropKind::Whole},
    {"commission_type", StrategyPropKind::Text},
    {"commission_value", StrategyPropKind::Number},
    {"slippage", StrategyPropKind::Whole},
    {"process_orders_on_close", StrategyPropKind::Flag},
    {"margin_long", StrategyPropKind::Number},
    {"margin_short", StrategyPropKind::Number},
};

// The range each numeric strategy property may take: the properties dialog
// and the agent's settings tool both keep to it.
struct PropBounds {
    std::string_view key;
    double min = 0.0;
    double max = 0.0;
};
inline constexpr PropBounds kStrategyPropBounds[] = {{strategy_prop::initial_capital, 0.01, 1e15},
                                                     {"default_qty_value", 0.0, 1e12},
                                                     {"pyramiding", 1.0, 100.0},
                                                     {"commission_value", 0.0, 1e9},
                                                     {"slippage", 0.0, 10000.0},
                                                     {"margin_long", 0.0, 100.0},
                                                     {"margin_short", 0.0, 100.0}};
constexpr PropBounds strategy_prop_bounds(std::string_view key) {
    for (const PropBounds& b : kStrategyPropBounds)
        if (b.key == key) return b;
    return {key, 0.0, 0.0};
}

// Overrides set over a copy of the declaration; always an object.
base::json::Value effective_strategy_props(const base::json::Value& declaration, const base::json::Value& overrides);

// Reads the merged object; `tick_size` gives the tick (0.01 when not above 0)
// and `qty_step` the flooring step of computed quantities (0 or less: none).
StrategyProps strategy_props_from_declaration(const base::json::Value& merged, double tick_size, double qty_step);

// The ten-key JSON form; non-finite numbers are written as null.
base::json::Value strategy_props_to_json(const StrategyProps& props);

// The keys of the edited form whose value differs from the declared form.
base::json::Value save_strategy_props_diff(const StrategyProps& edited, const StrategyProps& declared);

// The quantity step callers pass for a symbol: its minimum quantity when set,
// else none for currencies and crypto and whole units for everything else.
double strategy_qty_step(double min_qty, std::string_view kind_text);

// The whole pipeline every consumer follows: overrides over the declaration,
// read with the symbol's tick size and the quantity step of its minimum
// quantity and kind text ("stock", "crypto", "forex", ...).
StrategyProps strategy_props_for_symbol(const base::json::Value& declaration, const base::json::Value& overrides,
                                        double tick_size, double min_qty, std::string_view kind_text);

std::string_view qty_type_text(QtyType type);
std::string_view commission_type_text(CommissionType type);

// Labels of the properties dialog's two choice lists, by enumeration value.
inline constexpr std::array<std::string_view, 3> kQtyTypeLabels = {"Contracts", "Cash", "% of equity"};
inline constexpr std::array<std::string_view, 3> kCommissionTypeLabels = {"%", "Per contract", "Per order"};

}  // namespace orv::engine
