// The built-ins of numbers the generated scripts call (tests/pine/script_gen.hpp),
// read from the built-in table: every row with a numeric call or a pure
// function of numbers, which the interpreter may make itself, so that a row
// added to the table is generated, and held to the general walk, at once.
#pragma once

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pine/builtin_table.hpp"
#include "pine/symbol_context.hpp"

namespace orv::pine::test_gen {

struct NumericBuiltin {
    std::string name;
    std::vector<std::string> params;
    unsigned series = 0;   // the parameters read as numbers on every bar, a bit each
    unsigned lengths = 0;  // the others that are lengths (their names say so), a bit each
    bool pure = false;     // a pure function of numbers, which a loop's straight program makes
    // A pure one whose function gives a number for a first argument of NaN
    // and the others 0 (math.sign, math.pow): there only the na rule gives na.
    bool number_of_nan = false;
    bool gives_bool = false;
};

namespace detail_gen {

inline bool is_length(const std::string& param) {
    return param.find("len") != std::string::npos || param.find("Len") != std::string::npos;
}

// What the row's handler gives on the fourth call of one call site, its
// series arguments numbers, its lengths 2 and its other arguments na: by
// then a lookback of 2 has its value. None where it refuses the call.
inline std::optional<Value> fourth_result(const NativeEntry& e, const NumericBuiltin& b) {
    SymbolContext ctx = new_symbol_context(nullptr, 5, 8);
    std::vector<Value> args;
    for (std::size_t k = 0; k < b.params.size(); ++k)
        args.push_back((b.series >> k) & 1    ? Value::floating(1.0 + double(k))
                       : (b.lengths >> k) & 1 ? Value::integer(2)
                                              : Value::na());
    Value state, last;
    for (int call = 0; call < 4; ++call) {
        auto r = e.handler(ctx, args, state);
        if (!r) return std::nullopt;
        last = *r;
    }
    return last;
}

}  // namespace detail_gen

// The table's numeric rows that give one number or condition, in the
// table's order, those whose handler takes the series arguments that aren't
// numbers last (ta.change): the simplest choices are the plainest calls.
inline const std::vector<NumericBuiltin>& numeric_builtins() {
    static const std::vector<NumericBuiltin> list = [] {
        std::vector<NumericBuiltin> out, last;
        for (const NativeEntry& e : native_entries()) {
            if (!e.handler || e.variadic() || (!e.numeric && !e.pure_numeric)) continue;
            if (e.numeric && e.numeric->outputs != 1) continue;  // a tuple, which an expression can't take
            NumericBuiltin b;
            b.name = std::string(e.name);
            for (std::string_view p : e.params) b.params.emplace_back(p);
            b.pure = e.pure_numeric != nullptr;
            b.series = b.pure ? (1u << e.pure_numeric->arity) - 1 : e.numeric->series;
            for (std::size_t k = 0; k < b.params.size(); ++k)
                if (!((b.series >> k) & 1) && detail_gen::is_length(b.params[k])) b.lengths |= 1u << k;
            const auto result = detail_gen::fourth_result(e, b);
            if (!result || (result->tag != ValueTag::Float && result->tag != ValueTag::Bool)) continue;
            b.gives_bool = result->tag == ValueTag::Bool;
            if (b.pure) {
                double x[4] = {std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0, 0.0};
                b.number_of_nan = !std::isnan(e.pure_numeric->fn(x));
            }
            (e.numeric && e.numeric->numbers_only ? last : out).push_back(std::move(b));
        }
        out.insert(out.end(), last.begin(), last.end());
        return out;
    }();
    return list;
}

// Those of them that `keep` keeps, in the same order.
template <class Keep>
std::vector<const NumericBuiltin*> numeric_builtins_where(Keep&& keep) {
    std::vector<const NumericBuiltin*> out;
    for (const NumericBuiltin& b : numeric_builtins())
        if (keep(b)) out.push_back(&b);
    return out;
}

}  // namespace orv::pine::test_gen
