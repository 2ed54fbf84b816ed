// Reading and writing strategy properties as JSON.
#include "engine/props.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace orv::engine {
namespace {

using nlohmann::json;

const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<double> number_of(const json& object, const char* key) {
    const json* v = member(object, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

std::uint32_t count_of(const json& object, const char* key) {
    const auto v = number_of(object, key);
    if (!v || std::isnan(*v)) return 0;
    return static_cast<std::uint32_t>(std::trunc(std::clamp(*v, 0.0, 4294967295.0)));
}

std::string text_of(const json& object, const char* key) {
    const json* v = member(object, key);
    if (!v || !v->is_string()) return {};
    return v->get<std::string>();
}

json finite_or_null(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

}  // namespace

json effective_strategy_props(const json& declaration, const json& overrides) {
    json merged = declaration.is_object() ? declaration : json::object();
    if (overrides.is_object())
        for (auto it = overrides.begin(); it != overrides.end(); ++it) merged[it.key()] = it.value();
    return merged;
}

StrategyProps strategy_props_from_declaration(const json& merged, double tick_size,
                                              double qty_step) {
    static const json kEmpty = json::object();
    const json& d = merged.is_object() ? merged : kEmpty;
    StrategyProps p;

    const auto version = number_of(d, "pine_version");
    const bool before_v6 = version && *version < 6;
    const double margin_default = before_v6 ? 0.0 : 100.0;
    p.v6_rules = !before_v6;

    p.initial_capital = number_of(d, "initial_capital").value_or(1'000'000.0);
    const std::string qty_type = text_of(d, "default_qty_type");
    if (qty_type == "cash" || qty_type == "strategy.cash")
        p.default_qty_type = QtyType::Cash;
    else if (qty_type == "percent_of_equity" || qty_type == "strategy.percent_of_equity")
        p.default_qty_type = QtyType::PercentOfEquity;
    else
        p.default_qty_type = QtyType::Fixed;
    p.default_qty_value = number_of(d, "default_qty_value").value_or(1.0);
    p.pyramiding = count_of(d, "pyramiding");
    const std::string commission = text_of(d, "commission_type");
    if (commission == "cash_per_contract" || commission == "strategy.commission.cash_per_contract")
        p.commission_type = CommissionType::CashPerContract;
    else if (commission == "cash_per_order" || commission == "strategy.commission.cash_per_order")
        p.commission_type = CommissionType::CashPerOrder;
    else
        p.commission_type = CommissionType::Percent;
    p.commission_value = number_of(d, "commission_value").value_or(0.0);
    p.slippage = count_of(d, "slippage");
    const json* on_close = member(d, "process_orders_on_close");
    p.process_orders_on_close = on_close && on_close->is_boolean() && on_close->get<bool>();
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

json strategy_props_to_json(const StrategyProps& p) {
    json j = json::object();
    j["initial_capital"] = finite_or_null(p.initial_capital);
    j["default_qty_type"] = std::string(qty_type_text(p.default_qty_type));
    j["default_qty_value"] = finite_or_null(p.default_qty_value);
    j["pyramiding"] = std::uint64_t(p.pyramiding);
    j["commission_type"] = std::string(commission_type_text(p.commission_type));
    j["commission_value"] = finite_or_null(p.commission_value);
    j["slippage"] = std::uint64_t(p.slippage);
    j["process_orders_on_close"] = p.process_orders_on_close;
    j["margin_long"] = finite_or_null(p.margin_long);
    j["margin_short"] = finite_or_null(p.margin_short);
    return j;
}

json save_strategy_props_diff(const StrategyProps& edited, const StrategyProps& declared) {
    const json e = strategy_props_to_json(edited);
    const json d = strategy_props_to_json(declared);
    json diff = json::object();
    for (auto it = e.begin(); it != e.end(); ++it) {
        auto other = d.find(it.key());
        // Numbers differ also by kind: 2 and 2.0 are different values here.
        const bool same = other != d.end() && other->type() == it->type() && *other == *it;
        if (!same) diff[it.key()] = it.value();
    }
    return diff;
}

double strategy_qty_step(double min_qty, std::string_view kind_text) {
    if (min_qty > 0) return min_qty;
    if (kind_text == "forex" || kind_text == "crypto") return 0.0;
    return 1.0;
}

StrategyProps strategy_props_for_symbol(const json& declaration, const json& overrides,
                                        double tick_size, double min_qty,
                                        std::string_view kind_text) {
    return strategy_props_from_declaration(effective_strategy_props(declaration, overrides),
                                           tick_size, strategy_qty_step(min_qty, kind_text));
}

}  // namespace orv::engine
