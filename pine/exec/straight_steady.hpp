// The steady body's float stores as one program: the codes of its steps,
// its registers and how a step reads a value in place, shared by the maker
// (straight_steady_make.cpp) and the bars' loop that runs it
// (straight_steady_run.cpp). Private to the interpreter's files.
//
// The float stores that open the steady body are made by one loop over
// steps of doubles, in registers that last with the runtime: a tree's values
// as it is made, and past them the literals it reads, each kept there as the
// node that reads it would read it. Each step makes what the float evaluator
// of its node makes: a float, or NaN wherever that gives NaN (and maybe
// more often); a store of NaN leaves the program at its statement, which
// then runs as the steady loop runs it, so nothing but the speed changes.
// The reads only read, so a choice or an and whose parts call nothing
// makes both parts and then picks. The values read in place (the main
// frame's variables, the bar's fields) stay where they are for the
// runtime's life; a copy of the runtime makes its program anew.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "pine/exec/operands.hpp"

namespace orv::pine::detail {

enum SteadyCode : std::uint8_t {
    sEnd,    // every store made
    sStore,  // the variable `place` given r[a], a float or (`flag`) a condition's bool, as steady_float gives it
    sGuard,  // before a tree that calls evaluators: `place` shares, and the store can't be made
    sCall,   // r[dst] = the float evaluator of node x
    sPast,   // r[dst] = a bar's price (`price`) n bars back, as past_price_at reads it; NaN where there is none
    // r[dst] = a variable's value n >= 1 bars back (`ring`), read as an
    // operator reads it (an int made a float), as a comparison does (an int
    // well inside 2^53, whose float compares as the int does), or as a
    // branch of a choice (a float alone); NaN for the rest.
    sHistArith,
    sHistCmp,
    sHistBranch,
    sValBranch,  // r[dst] = the value at pa, as a branch
    sNeg,        // r[dst] = -r[a]
    sNot,        // r[dst] = not r[a]
    sJump,       // on at step `at`
    sMove,       // r[dst] = r[a]
    // r[dst] = r[a] and / or r[b], both made; lazy (`flag`): false (true)
    // where r[a] is; and with the store of `place` (`at`) after it.
    sAnd,
    sOr,
    sAndStore,
    sOrStore,
    // r[dst] = operand a op operand b (+ to /), each a register or a value
    // read in place as an operator reads it; then, for the second half of
    // the codes, the store: 4 x 4 x 2 codes.
    sArith = 20,
    // r[dst] = 1 or 0 for comparison op (== to >=) of the operands, read as
    // a comparison reads them (b may also be an int literal, `lit`); NaN
    // where one is NaN: 6 x 6 x 2 codes.
    sCmp = sArith + 32,
    // r[dst] = the comparison ? r[yes] : r[no]; NaN where it is NaN.
    sChoose = sCmp + 72,
    // The comparison: NaN makes r[dst] NaN and goes on at step `to`, false
    // goes on at step `at`, true at the next: 6 x 6 codes.
    sTest = sChoose + 72,
    // The whole of a running sum's tree, as num_running_sum makes it, its
    // test an int literal's and its branches a past price and a literal:
    // one code for each of its operators (+ or -, + or -) and test (>= or >).
    sRunSum = sTest + 36,
    // The whole of a running sum's mean, as num_running_mean makes it, its
    // test an int literal's (>= or >), and then the same by a literal known
    // not to be 0 or NaN, which needs no test.
    sRunMean = sRunSum + 8,
    // The whole of a crossing of two variables, as num_crossing makes it,
    // its past values read in their rings (> or <, then <= or >=).
    sCross = sRunMean + 4,
    sCodes = sCross + 4,
};
static_assert(sCodes <= 256);

// How an operand is read: a register, a value in place, an int literal.
enum SteadyRead : std::uint8_t { kR, kV, kI };

constexpr std::uint8_t arith_scode(Operator op, std::uint8_t ka, std::uint8_t kb, bool store) {
    return std::uint8_t(sArith + store * 16 + int(op) * 4 + ka * 2 + kb);
}
constexpr std::uint8_t compare_scode(std::uint8_t family, Operator op, std::uint8_t ka, std::uint8_t kb, bool store) {
    return std::uint8_t(family + store * 36 + (int(op) - int(Operator::Eq)) * 6 + ka * 3 + kb);
}

// The temporary registers; the literals follow them, up to kSteadyRegs.
constexpr std::uint8_t kSteadyTemps = 16;
constexpr std::size_t kSteadyRegs = 256;
constexpr std::int64_t kExactInt = std::int64_t(1) << 53;

// A value as a comparison reads it: a float, or an int whose float is
// exact, so that two of them compare as the ints do; NaN for the rest.
[[gnu::always_inline]] inline double compare_number(const Value& v) {
    if (v.tag == ValueTag::Float) [[likely]]
        return v.f;
    if (v.tag == ValueTag::Int && v.i > -kExactInt && v.i < kExactInt) return double(v.i);
    return kNaN;
}
// And as a branch of a choice: a float alone.
[[gnu::always_inline]] inline double branch_number(const Value& v) { return v.tag == ValueTag::Float ? v.f : kNaN; }

}  // namespace orv::pine::detail
