// array.max and array.min over generated arrays of floats, with na, NaN,
// both zeros, both infinities, repeated values, ints, bools and colours among
// them (or none), of every length up to 40, of Numbers or not: the general
// call and the call of one argument both give what a sort of the numbers by
// the rule gives.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "pine/builtin_table.hpp"
#include "pine/compile.hpp"
#include "pine/natives/collection_handlers.hpp"
#include "pine/symbol_context.hpp"
#include "tests/pine/value_makers.hpp"

namespace orv::pine {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The rule, item by item: the numbers are the floats but NaN, the ints and
// the bools (1 and 0); na, NaN and colours are left out. They are ordered by
// value with -0 before +0; max is the last, min the first. An int where
// every item is na or an int, na where there is no number.
Value by_the_rule(const std::vector<Value>& items, bool largest) {
    std::vector<double> numbers;
    bool ints = true;
    for (const Value& v : items) {
        ints = ints && (v.tag == ValueTag::Na || v.tag == ValueTag::Int);
        if (v.tag == ValueTag::Float && !std::isnan(v.f)) numbers.push_back(v.f);
        else if (v.tag == ValueTag::Int) numbers.push_back(double(v.i));
        else if (v.tag == ValueTag::Bool) numbers.push_back(v.flag ? 1.0 : 0.0);
    }
    if (numbers.empty()) return Value::na();
    std::sort(numbers.begin(), numbers.end(),
              [](double a, double b) { return a < b || (a == 0 && b == 0 && std::signbit(a) && !std::signbit(b)); });
    const double best = largest ? numbers.back() : numbers.front();
    return ints ? Value::integer(std::int64_t(best)) : Value::floating(best);
}

// Floats from a few values (so that some repeat), with the edge ones among them.
rc::Gen<Value> float_item() {
    return rc::gen::map(rc::gen::elementOf(std::vector<double>{-2.5, -1.0, -0.0, 0.0, 0.5, 3.0, 1e300, -1e300, 5e-324,
                                                               kInf, -kInf, kNaN}),
                        [](double x) { return F(x); });
}

rc::Gen<Value> other_item() {
    return rc::gen::oneOf(rc::gen::just(NA), rc::gen::map(rc::gen::inRange(-5, 6), [](int x) { return I(x); }),
                          rc::gen::map(rc::gen::arbitrary<bool>(), [](bool b) { return B(b); }),
                          rc::gen::just(Value::color(0x11223344)));
}

// Mostly floats alone (nearly every call), else with other items mixed in,
// else ints and nas alone.
rc::Gen<std::vector<Value>> items_gen() {
    const std::size_t n = *rc::gen::inRange<std::size_t>(0, 41);
    return rc::gen::weightedOneOf<std::vector<Value>>({
        {6, rc::gen::container<std::vector<Value>>(n, float_item())},
        {3, rc::gen::container<std::vector<Value>>(
                n, rc::gen::weightedOneOf<Value>({{4, float_item()}, {1, other_item()}}))},
        {1,
         rc::gen::container<std::vector<Value>>(
             n, rc::gen::oneOf(rc::gen::just(NA), rc::gen::map(rc::gen::inRange(-9, 10), [](int x) { return I(x); })))},
    });
}

RC_GTEST_PROP(PineArrayExtremes, MaxAndMinGiveWhatTheRuleGives, ()) {
    const std::vector<Value> items = *items_gen();
    SymbolContext ctx = new_symbol_context(std::make_shared<CompileEnv>(), 6, 1);
    // Every item is of a kind below texts: the array may say so (as the
    // makers that know it do) or not.
    const ItemKind kind = *rc::gen::element(ItemKind::Numbers, ItemKind::Any);
    const Value id = new_array_value(ctx.heap, items, kind);
    for (const bool largest : {true, false}) {
        const NativeEntry* e = native_lookup(largest ? "array.max" : "array.min");
        RC_ASSERT(e && e->one_arg);
        const Value want = by_the_rule(items, largest);
        Value state = Value::absent();
        const auto general = e->handler(ctx, {id}, state);
        RC_ASSERT(general.has_value());
        Value one;
        RC_ASSERT(e->one_arg(ctx, id, one));
        for (const Value& got : {*general, one}) {
            RC_LOG() << (largest ? "max" : "min") << ": kind " << int(got.tag) << " bits " << got.i
                     << ", the rule's kind " << int(want.tag) << " bits " << want.i << "\n";
            RC_ASSERT(got.tag == want.tag);
            RC_ASSERT(got.i == want.i);
        }
    }
}

}  // namespace
}  // namespace orv::pine
