// Reading and writing strategy properties as JSON.
#include "engine/props.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace orv::engine {
namespace {

using base::json::Value;

const Value* member(const Value& object, std::string_view key) { return object.find(key); }

std::optional<double> number_of(const Value& object, std::string_view key) {
    const Value* v = member(object, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->as_double();
}

std::uint32_t count_of(const Value& object, std::string_view key) {
    const auto v = number_of(object, key);
    if (!v || std::isnan(*v)) return 0;
    return static_cast<std::uint32_t>(std::trunc(std::clamp(*v, 0.0, 4294967295.0)));
}

std::string text_of(const Value& object, std::string_view key) {
    const Value* v = member(object, key);
    if (!v || !v->is_string()) return {};
    return v->as_string();
}

// Non-finite numbers become null.
Value number(double v) { return Value(v); }

}  // namespace

Value effective_strategy_props(const Value& declaration, const Value& overrides) {
    Value merged = declaration.is_object() ? declaration : Value::object();
    if (overrides.is_object())
        for (const auto& [key, value] : overrides.as_object()) merged.set(key, value);
    return merged;
}

StrategyProps strategy_props_from_declaration(const Value& merged, double tick_size, double qty_step) {
    static const Value kEmpty = Value::object();
    const Value& d = merged.is_object() ? merged : kEmpty;
    StrategyProps p;

    const auto version = number_of(d, "pine_version");
    const bool before_v6 = version && *version < 6;
    const double margin_default = before_v6 ? 0.0 : 100.0;
    p.v6_rules = !before_v6;

    p.initial_capital = number_of(d, strategy_prop::initial_capital).value_or(1'000'000.0);
    const std::string qty_type = text_of(d, "default_qty_type");
    if (qty_type == "cash" || qty_type == "strategy.cash") p.default_qty_type = QtyType::Cash;
    else if (qty_type == "percent_of_equity" || qty_type == "strategy.percent_of_equity")
        p.default_qty_type = QtyType::PercentOfEquity;
    else p.default_qty_type = QtyType::Fixed;
    p.default_qty_value = number_of(d, "default_qty_value").value_or(1.0);
    p.pyramiding = count_of(d, "pyramiding");
    const std::string commission = text_of(d, "commission_type");
    if (commission == "cash_per_contract" || commission == "strategy.commission.cash_per_contract")
        p.commission_type = CommissionType::CashPerContract;
    else if (commission == "cash_per_order" || commission == "strategy.commission.cash_per_order")
        p.commission_type = CommissionType::CashPerOrder;
    else p.commission_type = CommissionType::Percent;
    p.commission_value = number_of(d, "commission_value").value_or(0.0);
    p.slippage = count_of(d, "slippage");
    const Value* on_close = member(d, "process_orders_on_close");
    p.process_orders_on_close = on_close && on_close->is_bool() && on_close->as_bool();
    p.margin_long = number_of(d, "margin_long").value_or(margin_default);
    p.margin_short = number_of(d, "margin_short").value_or(margin_default);

    p.mintick = tick_size > 0 ? tick_size : 0.01;
    p.qty_step = qty_step;
    p.allow_entry_in = AllowedDirection::All;
    return p;
}

std::string_view qty_type_text(QtyType type) {
    switch (type) {
        case QtyType::Fixed: return "fixed";
        case QtyType::Cash: return "cash";
        case QtyType::PercentOfEquity: return "percent_of_equity";
    }
    return "fixed";
}

std::string_view commission_type_text(CommissionType type) {
    switch (type) {
        case CommissionType::Percent: return "percent";
        case CommissionType::CashPerContract: return "cash_per_contract";
        case CommissionType::CashPerOrder: return "cash_per_order";
    }
    return "percent";
}

Value strategy_props_to_json(const StrategyProps& p) {
    Value j = Value::object();
    j.set(strategy_prop::initial_capital, number(p.initial_capital));
    j.set("default_qty_type", qty_type_text(p.default_qty_type));
    j.set("default_qty_value", number(p.default_qty_value));
    j.set("pyramiding", std::uint64_t(p.pyramiding));
    j.set("commission_type", commission_type_text(p.commission_type));
    j.set("commission_value", number(p.commission_value));
    j.set("slippage", std::uint64_t(p.slippage));
    j.set("process_orders_on_close", p.process_orders_on_close);
    j.set("margin_long", number(p.margin_long));
    j.set("margin_short", number(p.margin_short));
    return j;
}

Value save_strategy_props_diff(const StrategyProps& edited, const StrategyProps& declared) {
    const Value e = strategy_props_to_json(edited);
    const Value d = strategy_props_to_json(declared);
    Value diff = Value::object();
    for (const auto& [key, value] : e.as_object()) {
        // Values compare by kind too: 2 and 2.0 are different numbers here.
        const Value* other = d.find(key);
        if (!other || !(*other == value)) diff.set(key, value);
    }
    return diff;
}

double strategy_qty_step(double min_qty, std::string_view kind_text) {
    if (min_qty > 0) return min_qty;
    if (kind_text == "forex" || kind_text == "crypto") return 0.0;
    return 1.0;
}

StrategyProps strategy_props_for_symbol(const Value& declaration, const Value& overrides, double tick_size,
                                        double min_qty, std::string_view kind_text) {
    return strategy_props_from_declaration(effective_strategy_props(declaration, overrides), tick_size,
                                           strategy_qty_step(min_qty, kind_text));
}

}  // namespace orv::engine
