/*
 * Checks how strategy properties are read from a JSON declaration with the user's overrides on
 * top, written back as JSON and reduced to a diff. The table test merges the two JSON values first
 * and reads the result second, then compares the whole struct with the defaults changed in a few
 * fields. The other tests hold the key list to what the writer and reader really do, and cover the
 * quantity step and the labels. The tick and the quantity step travel as arguments beside the
 * JSON, so expected values set them apart from the declaration.
 */
#include "engine/props.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace orv::engine {
namespace {

using base::json::Value;

// The parse result is unwrapped with no error branch, so the text has to be valid JSON.
Value J(std::string_view text) { return base::json::parse_value(text).value(); }

struct PropsCase {
    const char* name;
    Value declaration;
    Value overrides;
    // Taken only when above 0: the rows with 0 and -1 expect the 0.01 of defaults(), the row with
    // 0.25 expects 0.25.
    double tick;
    StrategyProps expected;
};

// The base of each expected value. The step of 1 has to match the last argument the table's loop
// passes to the reader.
StrategyProps defaults() {
    StrategyProps p;  // capital 1,000,000, size 1 fixed, margins 100, v6 rules
    p.mintick = 0.01;
    p.qty_step = 1;
    return p;
}

// Changes a fresh copy, so rows can't affect each other. The callable must take its parameter by
// reference, or the change is lost.
StrategyProps with(auto change) {
    StrategyProps p = defaults();
    change(p);
    return p;
}

TEST(StrategyProps, FromDeclarationAndOverrides) {
    const PropsCase cases[] = {
        {"empty declaration", J("{}"), Value(), 0, defaults()},
        {"not an object", J("[1, 2]"), Value("x"), -1, defaults()},
        {"tick size taken when above 0", J("{}"), J("{}"), 0.25, with([](auto& p) { p.mintick = 0.25; })},
        {"before version 6: margins 0, old exit rules", J(R"({"pine_version": 5})"), J("{}"), 0, with([](auto& p) {
             // Version 5 alone moves both margins from 100 to 0.
             p.margin_long = 0;
             p.margin_short = 0;
             p.v6_rules = false;
         })},
        {"before version 6 with a long margin", J(R"({"pine_version": 5, "margin_long": 50})"), J("{}"), 0,
         with([](auto& p) {
             // A margin the declaration gives survives the older version's default: long stays 50
             // while short, not given, drops to 0.
             p.margin_long = 50;
             p.margin_short = 0;
             p.v6_rules = false;
         })},
        {"prefixed size type", J(R"({"default_qty_type": "strategy.percent_of_equity"})"), J("{}"), 0,
         with([](auto& p) { p.default_qty_type = QtyType::PercentOfEquity; })},
        {"unknown size type is fixed", J(R"({"default_qty_type": "percent"})"), J("{}"), 0, defaults()},
        {"cash size", J(R"({"default_qty_type": "cash", "default_qty_value": 5000})"), J("{}"), 0, with([](auto& p) {
             p.default_qty_type = QtyType::Cash;
             p.default_qty_value = 5000;
         })},
        {"commission kinds", J(R"({"commission_type": "strategy.commission.cash_per_order", "commission_value": 2.5})"),
         J("{}"), 0, with([](auto& p) {
             p.commission_type = CommissionType::CashPerOrder;
             p.commission_value = 2.5;
         })},
        {"per contract", J(R"({"commission_type": "cash_per_contract"})"), J("{}"), 0,
         with([](auto& p) { p.commission_type = CommissionType::CashPerContract; })},
        {"negative pyramiding", J(R"({"pyramiding": -3})"), J("{}"), 0, defaults()},
        {"fractional pyramiding truncated", J(R"({"pyramiding": 2.9})"), J("{}"), 0,
         with([](auto& p) { p.pyramiding = 2; })},
        {"huge pyramiding clamped", J(R"({"pyramiding": 1e12, "slippage": 3})"), J("{}"), 0, with([](auto& p) {
             // 1e12 doesn't fit 32 unsigned bits, so the largest value that does is expected.
             p.pyramiding = 4'294'967'295u;
             p.slippage = 3;
         })},
        {"wrong types fall back", J(R"({"initial_capital": "5000", "process_orders_on_close": 1})"), J("{}"), 0,
         defaults()},
        {"override wins over the declaration", J(R"({"initial_capital": 20000, "pyramiding": 2})"),
         J(R"({"initial_capital": 5000})"), 0, with([](auto& p) {
             // The merge works key by key: capital comes from the override, pyramiding keeps the
             // declared 2.
             p.initial_capital = 5000;
             p.pyramiding = 2;
         })},
        {"null override of a non-finite edit gives the default", J(R"({"initial_capital": 20000})"),
         J(R"({"initial_capital": null, "process_orders_on_close": true})"), 0,
         with([](auto& p) { p.process_orders_on_close = true; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null override still replaces the declared value: 20000 under null reads as the default
        // 1,000,000, not as 20000.
        const Value merged = effective_strategy_props(c.declaration, c.overrides);
        // Holds even for the row whose declaration is an array and whose overrides are a string.
        EXPECT_TRUE(merged.is_object());
        const StrategyProps p = strategy_props_from_declaration(merged, c.tick, 1);
        EXPECT_EQ(p, c.expected);
        // No row's JSON names a direction, so reading must leave this one alone.
        EXPECT_EQ(p.allow_entry_in, AllowedDirection::All);
    }
}

TEST(StrategyProps, JsonFormAndDiff) {
    StrategyProps p;
    // JSON has no NaN, so the writer has to give null here.
    p.initial_capital = std::nan("");
    p.pyramiding = 3;
    p.commission_type = CommissionType::CashPerContract;
    const Value j = strategy_props_to_json(p);
    // Compared as exact text, which also pins the key order and that fractional kinds carry ".0"
    // while whole ones don't.
    EXPECT_EQ(base::json::to_compact(j),
              "{\"commission_type\":\"cash_per_contract\",\"commission_value\":0.0,"
              "\"default_qty_type\":\"fixed\",\"default_qty_value\":1.0,\"initial_capital\":null,"
              "\"margin_long\":100.0,\"margin_short\":100.0,\"process_orders_on_close\":false,"
              "\"pyramiding\":3,\"slippage\":0}");
    // Read back: the null capital gives the default.
    EXPECT_EQ(strategy_props_from_declaration(j, 0.01, 0).initial_capital, 1'000'000);

    StrategyProps declared;
    StrategyProps edited = declared;
    EXPECT_EQ(save_strategy_props_diff(edited, declared), Value::object());
    edited.slippage = 2;
    EXPECT_EQ(base::json::to_compact(save_strategy_props_diff(edited, declared)), "{\"slippage\":2}");
    edited.default_qty_type = QtyType::Cash;
    edited.mintick = 5;  // not part of the stored form
    EXPECT_EQ(base::json::to_compact(save_strategy_props_diff(edited, declared)),
              "{\"default_qty_type\":\"cash\",\"slippage\":2}");
}

// The list of properties is the stored form's: the writer writes each key
// with a value of its kind and nothing else, the reader reads each one, and
// every range belongs to a numeric key of the list.
TEST(StrategyProps, TheKeyListIsTheStoredForm) {
    struct Case {
        std::string_view key;
        // Serves as both input and expected output, so it must be spelled as the compact writer
        // does: "5000.0", not "5000".
        const char* value;  // differs from the default
    };
    const Case cases[] = {
        {"initial_capital", "5000.0"},
        {"default_qty_type", "\"cash\""},
        {"default_qty_value", "3.0"},
        {"pyramiding", "2"},
        {"commission_type", "\"cash_per_order\""},
        {"commission_value", "0.5"},
        {"slippage", "4"},
        {"process_orders_on_close", "true"},
        {"margin_long", "25.0"},
        {"margin_short", "30.0"},
    };
    // Rows are matched to the key list by index, so both need the same length and order; stopping
    // here keeps the loop in bounds.
    ASSERT_EQ(std::size(cases), std::size(kStrategyPropKeys));
    const Value written = strategy_props_to_json(StrategyProps{});
    ASSERT_TRUE(written.is_object());
    // With the lookup of each key below, an equal count rules out extra keys.
    EXPECT_EQ(written.as_object().size(), std::size(kStrategyPropKeys));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const StrategyPropKey& k = kStrategyPropKeys[i];
        EXPECT_EQ(cases[i].key, k.key);
        const Value* v = written.find(std::string(k.key));
        ASSERT_NE(v, nullptr) << k.key;
        switch (k.kind) {
            case StrategyPropKind::Number: EXPECT_TRUE(v->is_number()) << k.key; break;
            case StrategyPropKind::Whole: EXPECT_TRUE(v->is_unsigned() || v->is_signed()) << k.key; break;
            case StrategyPropKind::Text: EXPECT_TRUE(v->is_string()) << k.key; break;
            case StrategyPropKind::Flag: EXPECT_TRUE(v->is_bool()) << k.key; break;
        }
        // Only one key is declared, so a non-default value coming back shows the reader took that
        // key.
        Value declaration = Value::object();
        declaration.set(std::string(k.key), J(cases[i].value));
        const Value read = strategy_props_to_json(strategy_props_from_declaration(declaration, 0.01, 0));
        EXPECT_EQ(base::json::to_compact(*read.find(std::string(k.key))), cases[i].value) << k.key;
    }
    for (const PropBounds& b : kStrategyPropBounds) {
        const auto* k =
            std::ranges::find_if(kStrategyPropKeys, [&](const StrategyPropKey& x) { return x.key == b.key; });
        // Must stop the test on a miss, since k is dereferenced next.
        ASSERT_NE(k, std::end(kStrategyPropKeys)) << b.key;
        EXPECT_TRUE(k->kind == StrategyPropKind::Number || k->kind == StrategyPropKind::Whole) << b.key;
    }
}

TEST(StrategyProps, QuantityStepOfTheSymbol) {
    // A step above 0 wins over the symbol's type; 0 or less falls back to 1 for stocks and futures
    // and 0 for crypto and forex.
    EXPECT_EQ(strategy_qty_step(0.5, "stock"), 0.5);
    EXPECT_EQ(strategy_qty_step(0, "stock"), 1);
    EXPECT_EQ(strategy_qty_step(0, "futures"), 1);
    EXPECT_EQ(strategy_qty_step(0, "crypto"), 0);
    EXPECT_EQ(strategy_qty_step(-1, "forex"), 0);
    const StrategyProps p =
        strategy_props_for_symbol(J(R"({"initial_capital": 10})"), J(R"({"slippage": 1})"), 0.5, 0, "crypto");
    EXPECT_EQ(p.initial_capital, 10);
    EXPECT_EQ(p.slippage, 1u);
    EXPECT_EQ(p.mintick, 0.5);
    EXPECT_EQ(p.qty_step, 0);
}

// The label arrays are indexed by enum value, so reordering an enum means reordering its labels.
TEST(StrategyProps, DialogLabels) {
    EXPECT_EQ(kQtyTypeLabels[std::size_t(QtyType::PercentOfEquity)], "% of equity");
    EXPECT_EQ(kCommissionTypeLabels[std::size_t(CommissionType::CashPerOrder)], "Per order");
}

}  // namespace
}  // namespace orv::engine
