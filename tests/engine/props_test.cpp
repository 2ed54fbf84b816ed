#include "engine/props.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace orv::engine {
namespace {

using nlohmann::json;

struct PropsCase {
    const char* name;
    json declaration;
    json overrides;
    double tick;
    StrategyProps expected;
};

StrategyProps defaults() {
    StrategyProps p;  // capital 1,000,000, size 1 fixed, margins 100, v6 rules
    p.mintick = 0.01;
    p.qty_step = 1;
    return p;
}

StrategyProps with(auto change) {
    StrategyProps p = defaults();
    change(p);
    return p;
}

TEST(StrategyProps, FromDeclarationAndOverrides) {
    const PropsCase cases[] = {
        {"empty declaration", json::object(), json(), 0, defaults()},
        {"not an object", json::array({1, 2}), json("x"), -1, defaults()},
        {"tick size taken when above 0", json::object(), json::object(), 0.25,
         with([](auto& p) { p.mintick = 0.25; })},
        {"before version 6: margins 0, old exit rules", json{{"pine_version", 5}}, json::object(), 0,
         with([](auto& p) { p.margin_long = 0; p.margin_short = 0; p.v6_rules = false; })},
        {"before version 6 with a long margin", json{{"pine_version", 5}, {"margin_long", 50}}, json::object(), 0,
         with([](auto& p) { p.margin_long = 50; p.margin_short = 0; p.v6_rules = false; })},
        {"prefixed size type", json{{"default_qty_type", "strategy.percent_of_equity"}}, json::object(), 0,
         with([](auto& p) { p.default_qty_type = QtyType::PercentOfEquity; })},
        {"unknown size type is fixed", json{{"default_qty_type", "percent"}}, json::object(), 0, defaults()},
        {"cash size", json{{"default_qty_type", "cash"}, {"default_qty_value", 5000}}, json::object(), 0,
         with([](auto& p) { p.default_qty_type = QtyType::Cash; p.default_qty_value = 5000; })},
        {"commission kinds", json{{"commission_type", "strategy.commission.cash_per_order"}, {"commission_value", 2.5}},
         json::object(), 0,
         with([](auto& p) { p.commission_type = CommissionType::CashPerOrder; p.commission_value = 2.5; })},
        {"per contract", json{{"commission_type", "cash_per_contract"}}, json::object(), 0,
         with([](auto& p) { p.commission_type = CommissionType::CashPerContract; })},
        {"negative pyramiding", json{{"pyramiding", -3}}, json::object(), 0, defaults()},
        {"fractional pyramiding truncated", json{{"pyramiding", 2.9}}, json::object(), 0,
         with([](auto& p) { p.pyramiding = 2; })},
        {"huge pyramiding clamped", json{{"pyramiding", 1e12}, {"slippage", 3}}, json::object(), 0,
         with([](auto& p) { p.pyramiding = 4'294'967'295u; p.slippage = 3; })},
        {"wrong types fall back", json{{"initial_capital", "5000"}, {"process_orders_on_close", 1}},
         json::object(), 0, defaults()},
        {"override wins over the declaration", json{{"initial_capital", 20000}, {"pyramiding", 2}},
         json{{"initial_capital", 5000}}, 0,
         with([](auto& p) { p.initial_capital = 5000; p.pyramiding = 2; })},
        {"null override of a non-finite edit gives the default", json{{"initial_capital", 20000}},
         json{{"initial_capital", nullptr}, {"process_orders_on_close", true}}, 0,
         with([](auto& p) { p.process_orders_on_close = true; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json merged = effective_strategy_props(c.declaration, c.overrides);
        EXPECT_TRUE(merged.is_object());
        const StrategyProps p = strategy_props_from_declaration(merged, c.tick, 1);
        EXPECT_EQ(p, c.expected);
        EXPECT_EQ(p.allow_entry_in, AllowedDirection::All);
    }
}

TEST(StrategyProps, JsonFormAndDiff) {
    StrategyProps p;
    p.initial_capital = std::nan("");
    p.pyramiding = 3;
    p.commission_type = CommissionType::CashPerContract;
    const json j = strategy_props_to_json(p);
    EXPECT_EQ(j.dump(),
              "{\"commission_type\":\"cash_per_contract\",\"commission_value\":0.0,"
              "\"default_qty_type\":\"fixed\",\"default_qty_value\":1.0,\"initial_capital\":null,"
              "\"margin_long\":100.0,\"margin_short\":100.0,\"process_orders_on_close\":false,"
              "\"pyramiding\":3,\"slippage\":0}");
    // Read back: the null capital gives the default.
    EXPECT_EQ(strategy_props_from_declaration(j, 0.01, 0).initial_capital, 1'000'000);

    StrategyProps declared;
    StrategyProps edited = declared;
    EXPECT_EQ(save_strategy_props_diff(edited, declared), json::object());
    edited.slippage = 2;
    EXPECT_EQ(save_strategy_props_diff(edited, declared).dump(), "{\"slippage\":2}");
    edited.default_qty_type = QtyType::Cash;
    edited.mintick = 5;  // not part of the stored form
    EXPECT_EQ(save_strategy_props_diff(edited, declared).dump(),
              "{\"default_qty_type\":\"cash\",\"slippage\":2}");
}

TEST(StrategyProps, QuantityStepOfTheSymbol) {
    EXPECT_EQ(strategy_qty_step(0.5, "stock"), 0.5);
    EXPECT_EQ(strategy_qty_step(0, "stock"), 1);
    EXPECT_EQ(strategy_qty_step(0, "futures"), 1);
    EXPECT_EQ(strategy_qty_step(0, "crypto"), 0);
    EXPECT_EQ(strategy_qty_step(-1, "forex"), 0);
    const StrategyProps p = strategy_props_for_symbol(json{{"initial_capital", 10}},
                                                      json{{"slippage", 1}}, 0.5, 0, "crypto");
    EXPECT_EQ(p.initial_capital, 10);
    EXPECT_EQ(p.slippage, 1u);
    EXPECT_EQ(p.mintick, 0.5);
    EXPECT_EQ(p.qty_step, 0);
}

TEST(StrategyProps, DialogLabels) {
    EXPECT_EQ(kQtyTypeLabels[std::size_t(QtyType::PercentOfEquity)], "% of equity");
    EXPECT_EQ(kCommissionTypeLabels[std::size_t(CommissionType::CashPerOrder)], "Per order");
}

}  // namespace
}  // namespace orv::engine
