// Generated scripts (tests/pine/script_gen.hpp) give, bar for bar and to
// the bit, the same plots and the same errors through every form the
// interpreter picks as through its general walk (tests/pine/forms_check.hpp).
// A failure shrinks to a short script and prints it.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/pine/forms_check.hpp"
#include "tests/pine/script_gen.hpp"

namespace orv::pine {
namespace {

// Up to `statements` top-level statements of up to 40 choices each, the
// first chunk the version and the functions. A choice's byte is drawn evenly
// (RapidCheck's own bytes keep small at small sizes) and shrinks toward 0,
// the simplest.
rc::Gen<std::vector<test_gen::Chunk>> script_chunks(int statements) {
    const auto byte = rc::gen::map(rc::gen::inRange(0, 256), [](int x) { return std::uint8_t(x); });
    return rc::gen::resize(statements, rc::gen::container<std::vector<test_gen::Chunk>>(
                                           rc::gen::resize(40, rc::gen::container<test_gen::Chunk>(byte))));
}

// Generated scripts held to the general walk, five to a case (a script
// takes about a millisecond, and RapidCheck's count of cases is the suite's);
// `version` 0 leaves it to the bytes. A failure shrinks the script that fails
// (the others shrink to nothing) and prints it.
void agrees_with_the_general_walk(int statements, int version) {
    auto scripts = *rc::gen::container<std::vector<std::vector<test_gen::Chunk>>>(5, script_chunks(statements));
    for (auto& chunks : scripts) {
        if (version != 0) {
            if (chunks.empty()) chunks.emplace_back();
            if (chunks[0].empty()) chunks[0].push_back(0);
            // The head's first choice is the version: even bytes 5, odd ones 6.
            chunks[0][0] = std::uint8_t((chunks[0][0] & 0xFE) | (version == 6 ? 1 : 0));
        }
        const std::string src = test_gen::script_of(chunks);
        const test_gen::FormsCheck c = test_gen::forms_check(src);
        if (!c.compiled) RC_FAIL("the generated script does not compile: " + c.compile_error + "\n" + src);
        if (c.mismatch) RC_FAIL(*c.mismatch + "\n" + src);
    }
}

RC_GTEST_PROP(PineForms, Version5FormsAgreeWithTheGeneralWalk, ()) { agrees_with_the_general_walk(10, 5); }
RC_GTEST_PROP(PineForms, Version6FormsAgreeWithTheGeneralWalk, ()) { agrees_with_the_general_walk(10, 6); }
RC_GTEST_PROP(PineForms, LongerScriptsAgreeWithTheGeneralWalk, ()) { agrees_with_the_general_walk(24, 0); }

// Whether the script body declares a var (or varip) variable by a call of a
// built-in of numbers alone, as the program runs the calls where written.
bool var_call_of(const CompiledScript& p) {
    return std::any_of(p.body.begin(), p.body.end(), [](const StmtEntry& entry) {
        const Stmt& s = entry.stmt;
        return s.kind == StmtKind::VarDeclare && s.value && s.value->kind == ExprKind::NativeCall && s.value->native &&
               s.value->native->numeric;
    });
}

// The generator reaches every form the check is there for: over a fixed
// set of its scripts, each form is picked somewhere.
TEST(PineForms, GeneratedScriptsReachEveryForm) {
    std::uint64_t seed = 20261230;
    auto next = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return std::uint8_t(seed >> 56);
    };
    unsigned reached = 0;
    int failed = 0, var_calls = 0;
    for (int k = 0; k < 600; ++k) {
        std::vector<test_gen::Chunk> chunks(1 + next() % 10);
        for (test_gen::Chunk& c : chunks) {
            c.resize(next() % 41);
            for (std::uint8_t& b : c) b = next();
        }
        const std::string src = test_gen::script_of(chunks);
        const test_gen::FormsCheck c = test_gen::forms_check(src);
        ASSERT_TRUE(c.compiled) << c.compile_error;
        reached |= c.forms;
        failed += c.failed ? 1 : 0;
        var_calls += var_call_of(*test_gen::forms_compile(src, nullptr, true)) ? 1 : 0;
    }
    const unsigned want = test_gen::kFormSteady | test_gen::kFormSteadyProgram | test_gen::kFormStraightLoop |
                          test_gen::kFormReadBounds | test_gen::kFormNumericCall | test_gen::kFormStatement |
                          test_gen::kFormRegister | test_gen::kFormFloat | test_gen::kFormNativeCall |
                          test_gen::kFormFieldPlot | test_gen::kFormLiftedCall | test_gen::kFormInlinedCall |
                          test_gen::kFormRunningSum | test_gen::kFormGuardedCall | test_gen::kFormCastSum |
                          test_gen::kFormOuterOperator | test_gen::kFormHeldOperator | test_gen::kFormOneArgCall |
                          test_gen::kFormOneArgRead | test_gen::kFormLiteralStart | test_gen::kFormOnwardLoop |
                          test_gen::kFormItemsAhead | test_gen::kFormKeptVariable | test_gen::kFormStepPair;
    EXPECT_EQ(reached & want, want);
    // Errors on a bar are tried, and most scripts still run to their end.
    EXPECT_GT(failed, 0);
    EXPECT_LT(failed, 600 / 3);
    // Var declarations of a built-in's call, whose call runs once.
    EXPECT_GT(var_calls, 600 / 20);
}

// What the property found, shrunk: each once a difference between a form
// and the general walk, now the same.
TEST(PineForms, FoundDifferencesStayMended) {
    const char* const scripts[] = {
        // nz's register and float forms gave x without making y, whose
        // negative offset fails the call on the first bar.
        "//@version=5\nindicator(\"g\")\nplot(nz(1.5, (1 / bar_index[(bar_index - 1)])))\n",
        // A pure call of numbers gave na at its first na argument without
        // making the rest, which fail.
        "//@version=5\nindicator(\"g\")\nplot(math.pow(na, (close)[(bar_index - 1)]))\n",
        "//@version=5\nindicator(\"g\")\nf0(p0) =>\n    float t1 = math.pow(na, (p0)[(bar_index - 1)])\n    1.5\n"
        "a2 = array.new_float(3, f0(1.5))\nplot(array.size(a2) > 0 ? array.sum(a2) : -1)\n",
    };
    for (const char* src : scripts) {
        const test_gen::FormsCheck c = test_gen::forms_check(src);
        EXPECT_TRUE(c.compiled) << c.compile_error << "\n" << src;
        EXPECT_TRUE(c.failed) << src;
        EXPECT_FALSE(c.mismatch) << *c.mismatch << "\n" << src;
    }
}

// Shapes the generator reaches too seldom to hold their forms, as scripts
// write them by hand: each runs its form (`forms`) and agrees with the
// general walk.
TEST(PineForms, HandWrittenShapesAgreeWithTheGeneralWalk) {
    struct Row {
        const char* what;
        const char* src;
        unsigned forms;
    };
    const Row rows[] = {
        // A loop's test of two past prices against two variables it stored,
        // the second in a register after the first's; the first test false,
        // so that the second decides.
        {"a range searched in a loop",
         "//@version=5\nindicator(\"g\")\nfloat hi = 0.0\nfloat lo = 1000.0\nfor k = 0 to 3\n    hi := hi + 1.0\n"
         "    lo := lo - 1.0\n    if high[k] < hi or low[k] < lo\n        hi := 2.0\nplot(hi)\nplot(lo)\n",
         test_gen::kFormStraightLoop},
        // A variable in its register given an operator on it and a bar's
        // price, in one step with its store.
        {"a price added up in a loop",
         "//@version=5\nindicator(\"g\")\nfloat v0 = 1.5\nfor k = 0 to 3\n    v0 += close\nplot(v0)\n",
         test_gen::kFormStraightLoop},
        {"the same with and",
         "//@version=5\nindicator(\"g\")\nfloat hi = 0.0\nfloat lo = 1000.0\nfor k = 0 to 3\n    hi := hi + 1.0\n"
         "    lo := lo - 1.0\n    if high[k] > hi and low[k] > lo\n        lo := 2.0\nplot(hi)\nplot(lo)\n",
         test_gen::kFormStraightLoop},
        // The shape of a running sum with a product inside, which is none.
        {"a running product, which is no sum",
         "//@version=5\nindicator(\"g\")\nfloat v = 1.0\nv := (v * close) - (bar_index >= 3 ? close[3] : 0.0)\n"
         "plot(v)\n",
         0},
        // A pure call's second argument that is arithmetic on a literal, not
        // a literal itself, which a loop's program takes in place only as a
        // literal (so the loop runs in its block's form).
        {"an exponent of a price and a literal in a loop",
         "//@version=5\nindicator(\"g\")\nfloat v0 = 1.5\nfor k = 0 to 2\n    v0 := math.pow(high, (close * 0.001))\n"
         "plot(v0)\n",
         0},
        // A source input read now and in the past, in a loop's body and in
        // a float tree, a price's and a worked-out field's, and at an offset
        // that fails on one bar.
        {"a source input's past values in a loop",
         "//@version=5\nindicator(\"g\")\nsrc = input.source(close, \"Source\")\nfloat s = 0.0\nfor i = 0 to 4\n"
         "    y = src[i] - src[4]\n    s += y * y\nplot(s)\nplot(src * 2 - src[1])\n",
         test_gen::kFormStraightLoop | test_gen::kFormFloat},
        {"a worked-out source input in a float tree",
         "//@version=5\nindicator(\"g\")\nsrc = input.source(hl2, \"Source\")\nplot(src * 2 + src[bar_index % 3])\n",
         test_gen::kFormFloat},
        {"a script variable's past values in a function's loop",
         "//@version=5\nindicator(\"g\")\nsrc = input.source(close, \"Source\")\nm = close * 2\nf(int n) =>\n"
         "    float s = 0.0\n    for i = 0 to n - 1\n        y = src[i] - m[i + 1]\n        s += y * y\n    s\n"
         "plot(f(4))\nplot(f(bar_index == 23 ? -1 : 2))\n",
         test_gen::kFormStraightLoop | test_gen::kFormFloat},
        {"a source input at an offset that fails",
         "//@version=5\nindicator(\"g\")\nsrc = input.source(close, \"Source\")\nfloat s = 0.0\nfor i = 0 to 2\n"
         "    s += src[bar_index == 23 ? -1 : i] * 0.5\nplot(s)\n",
         test_gen::kFormFloat},
        // float() of an int that goes below zero from the third bar, in a
        // float tree, and math.abs of it and of an int beside.
        {"float() of a negative int among floats",
         "//@version=5\nindicator(\"g\")\nfloat v0 = close * float(2 - bar_index)\n"
         "float v1 = math.abs(close * float(2 - bar_index))\nplot(v0)\nplot(v1)\nplot(math.abs(2 - bar_index))\n",
         test_gen::kFormFloat | test_gen::kFormRegister},
        // An if that ends a function gives the function's value: its
        // branches give theirs, a declaration's, an assignment's and a
        // loop's, each in the form of a statement that gives its value.
        {"an if's value given by its branches' last statements",
         "//@version=5\nindicator(\"g\")\nf(x) =>\n    float s = 0.5\n    if bar_index % 3 == 0\n"
         "        y = x * 2\n    else if bar_index % 3 == 1\n        s := x + 1\n    else\n        for i = 0 to 2\n"
         "            s := s + x\nplot(f(close))\nplot(f(high) - f(low))\n",
         0},
        // An if whose value nothing reads: a loop ending a branch runs as
        // its straight program.
        {"a loop ending a branch of an if standing alone",
         "//@version=5\nindicator(\"g\")\nfloat s = 0.0\nif bar_index % 2 == 0\n    for k = 0 to 3\n"
         "        s := s + close[k]\nelse\n    s := s - 1.0\nplot(s)\n",
         test_gen::kFormStraightLoop},
        // A search's loop over objects: a function of one expression called
        // with a field of the pass's object, its float() of int differences
        // (na on one bar) read in place; and of floats, of a variable that
        // is na.
        {"a line's price at each object's place in a loop",
         "//@version=5\nindicator(\"g\")\ntype P\n    int x\n    float y\n"
         "int k0 = na\nf(int x1, float y1, int x2, float y2, int x) =>\n"
         "    x2 == x1 ? y1 : y1 + (y2 - y1) * float(x - x1) / float(x2 - x1)\n"
         "var ps = array.new<P>()\narray.push(ps, P.new(bar_index == 4 ? na : bar_index, close))\n"
         "if array.size(ps) > 6\n    array.shift(ps)\nint a = bar_index % 5 == 0 ? bar_index : bar_index - 3\n"
         "float acc = 0.0\nbool held = true\nfor k = 0 to array.size(ps) - 1\n    s = array.get(ps, k)\n"
         "    lvl = f(a, low, bar_index, high, s.x)\n    acc += lvl + float(k - a)\n    if s.y < lvl\n"
         "        held := false\nplot(acc)\nplot(held ? 1 : 0)\nint one = bar_index % 1 + 1\n"
         "float u = close\nfloat w = open\nfloat r = 0.0\nfor j = 0 to 1\n"
         "    r += float(u - w) + nz(float(k0 + one))\nplot(r)\n",
         test_gen::kFormInlinedCall | test_gen::kFormCastSum},
        // float() of a difference of two ints too large for their doubles
        // to give it, and of a sum that wraps.
        {"float() of a difference of ints too large for their doubles'",
         "//@version=5\nindicator(\"g\")\nint big = 4503599627370496 * 2 + 1 + bar_index\nint one = bar_index % 1 + 1\n"
         "int top = 4611686018427387904 + bar_index % 1\nfloat q = 0.0\nfor j = 0 to 1\n    q += float(big - one)\n"
         "plot(q - 18014398509481984.0)\nplot(0.5 * float(top + top))\n",
         test_gen::kFormCastSum},
        // The same where a pass's object is na, or of another type with the
        // field elsewhere: the general walk's value or message.
        {"a field of an object of another type, or na, in such a loop",
         "//@version=5\nindicator(\"g\")\ntype Q\n    float y\n    int x\ntype P\n    int x\n    float y\n"
         "f(int x1, int x) =>\n    float(x - x1) * 0.5\n"
         "g(int x1, int x) =>\n    float(x - x1) * 0.25\n"
         "var ps = array.new<Q>()\nvar qs = array.new<P>()\narray.push(ps, Q.new(close, bar_index))\n"
         "array.push(qs, P.new(bar_index, close))\nif array.size(ps) > 4\n    array.shift(ps)\n    array.shift(qs)\n"
         "float acc = 0.0\nfor k = 0 to array.size(ps) - 1\n    acc += f(k, array.get(ps, k).x) + g(k, array.get(qs, "
         "k).x)\n"
         "plot(acc)\nP none = na\nfloat bad = 0.0\nfor k = 0 to 2\n    bad += f(k, bar_index == 7 ? none.x : k)\n"
         "plot(bad)\n",
         test_gen::kFormInlinedCall | test_gen::kFormCastSum},
        // Operators on the script's variables in a function's loop: a
        // product with one na, ints that wrap or are divided by 0, a literal
        // on either side, and texts, which take the general operator; one in
        // a while's condition and body, the variable changed between two
        // calls on the same bar (each call works it out again).
        {"an operator on the script's variables in a function's loop",
         "//@version=5\nindicator(\"g\")\nfloat m = bar_index % 4 == 0 ? na : 1.5\n"
         "int big = 4611686018427387904 + bar_index % 1\nint zero = bar_index % 1\nstring t = \"ab\"\n"
         "f(float p) =>\n    bool up = p > 0\n    float s = 0.0\n    for i = 0 to 2\n"
         "        if up and close[i] < high[i] - m * big\n            s += 1.0\n"
         "        if up or float(big + big) < 0.0\n            s += 2.0\n"
         "        s += nz(big / zero, -1.0) + 2 * m + (m - 1)\n"
         "        if str.length(t + t) > 3\n            s += 4.0\n    s\nplot(f(close))\n"
         "g(float p) =>\n    float s = 0.0\n    i = 0\n    while i < 2 and p * (m * 2.0) < 100.0\n"
         "        s += p * (m * 2.0)\n        i += 1\n    s\nm := bar_index % 3 == 0 ? na : 1.0\nx = g(2.0)\n"
         "m := 3.0\nplot(x)\nplot(g(2.0))\n",
         test_gen::kFormOuterOperator | test_gen::kFormHeldOperator},
        // array.get of the script's arrays in a function's loop, read where
        // they lie: floats, objects whose field is read, an item that is na,
        // and an index past the end on one bar (the general call's message).
        {"the script's arrays read in a function's loop",
         "//@version=5\nindicator(\"g\")\ntype P\n    float y\nvar xs = array.new_float(3, 1.25)\n"
         "var ps = array.new<P>()\narray.push(ps, P.new(bar_index % 4 == 0 ? na : close))\n"
         "array.set(xs, bar_index % 3, bar_index % 5 == 0 ? na : open)\nif array.size(ps) > 3\n    array.shift(ps)\n"
         "f(int n) =>\n    float s = 0.0\n    for i = 0 to n - 1\n        p = array.get(ps, i)\n"
         "        s += nz(array.get(xs, i % 3)) + nz(p.y)\n    s\n"
         "plot(f(bar_index == 30 ? 5 : math.min(array.size(ps), 3)))\n",
         0},
        // x += v in a loop with x na: from the start (its tree's one leaf a
        // literal), and after an item that is na made it na.
        {"a sum that is na in a loop",
         "//@version=6\nindicator(\"g\")\na = array.new_float(4, bar_index % 3 == 0 ? na : 1.5)\n"
         "float s = bar_index % 2 == 0 ? na : 0.5\nfloat t = 0.0\nfor j = 0 to 3\n    s += 2.0\n"
         "    t += array.get(a, j)\n    s *= 1.5\nplot(s)\nplot(t)\n",
         test_gen::kFormStraightLoop},
        // Calls made straight from their one argument: the extremes of
        // items na, ints, zeros of both signs and no items; sizes of a float
        // (cut to its whole part) and of an int; then the general call's
        // messages for an array that is na and a size below zero.
        {"array calls of one argument read in place",
         "//@version=6\nindicator(\"g\")\nint k = bar_index % 4\nfloat half = k + 1.5\n"
         "a = array.new_float(k + 1)\nb = array.new<int>(half)\nfor j = 0 to k\n"
         "    array.set(a, j, j == 1 ? na : j == 2 ? -0.0 : j * 1.5 - 2.0)\nfor j = 0 to array.size(b) - 1\n"
         "    array.set(b, j, j - k)\nc = array.new_float(2)\narray.set(c, 0, 0.0)\narray.set(c, 1, -0.0)\n"
         "e = array.new_float(0)\nplot(array.max(a))\nplot(array.min(a))\nplot(array.max(b))\nplot(array.min(b))\n"
         "plot(1 / array.max(c))\nplot(1 / array.min(c))\nplot(array.max(e))\nplot(array.size(a) + array.size(b))\n",
         test_gen::kFormOneArgCall | test_gen::kFormOneArgRead},
        {"array.max of an array that is na",
         "//@version=6\nindicator(\"g\")\nfloat[] none = na\nfloat[] a = bar_index < 5 ? array.new_float(1) : none\n"
         "plot(array.size(a))\nplot(array.max(a))\n",
         test_gen::kFormOneArgCall | test_gen::kFormOneArgRead},
        // Items of an array read at a loop's counter in sums: x += item,
        // item - v and v - item, item * item, one past the counter; an item
        // na on some bars and v na on others, which make the sums na; then
        // an index past the end on a bar whose sum is na (the general
        // call's message all the same).
        {"a loop's items summed, past the end once a sum is na",
         "//@version=6\nindicator(\"g\")\na = array.new_float(4, bar_index % 3 == 0 ? na : 1.5)\n"
         "array.set(a, 1, bar_index % 5 == 0 ? na : close)\nfloat m = bar_index % 7 == 0 ? na : 0.25\n"
         "int n = bar_index % 11 == 10 ? 3 : 2\nfloat s = 0.0\nfloat d = 0.0\nfloat t = 0.0\nfor j = 0 to n\n"
         "    s += array.get(a, j)\n    d += (array.get(a, j) - m) * 2.0 + (m - array.get(a, j + 1)) / 4.0\n"
         "    t += array.get(a, j) * array.get(a, j + 1) - m / array.get(a, j)\nplot(s)\nplot(d)\nplot(t)\n",
         test_gen::kFormStraightLoop},
        // The extremes in float trees of a loop's pass, of arrays each pass
        // makes anew (of a float length, as a float counter's): floats,
        // ints (one that wraps as an int), items na, no items, and an array
        // that is na on one bar (the general call's message, on its line).
        {"array extremes in float trees of a loop",
         "//@version=5\nindicator(\"g\")\nfloat[] none = na\nfloat total = 0.0\nint cut = 0\n"
         "for n = 1 to bar_index % 5 + 1.5\n    float[] a = array.new_float(n)\n    b = array.new_int(n, 7)\n"
         "    for j = 0 to n - 1\n        array.set(a, j, j == 2 ? na : math.sin(j + bar_index))\n"
         "        array.set(b, j, j * 3 - bar_index % 7)\n    r = array.max(a) - array.min(a)\n"
         "    total += nz(r, -1.0) + array.max(a) * 0.5\n    cut += (array.max(b) - array.min(b)) / 4\n"
         "    e = array.new_float(0)\n    total += nz(array.max(e) - 1.0, 0.25)\n"
         "    c = bar_index == 33 and n == 2 ? none : a\n    total += array.min(c) * 2.0\n"
         "plot(total)\nplot(cut)\nbig = array.new_int(2, 4611686018427387904)\nplot(array.max(big) * 2 + 1.5)\n",
         test_gen::kFormOneArgRead},
        // x += v in a loop with x na, the whole tree's general statement
        // naming its line, where the pass limit is then reached.
        {"a sum that is na in a loop past the pass limit",
         "//@version=5\nindicator(\"g\")\nfloat s = bar_index % 2 == 0 ? na : 0.5\nt = 0.0\n"
         "for j = 0 to 5000000\n    t := close * j\n    s += t * 2.0\nplot(s)\n",
         test_gen::kFormStraightLoop},
        {"array.new_float of a size below zero",
         "//@version=6\nindicator(\"g\")\nint n = 4 - bar_index\na = array.new_float(n)\nplot(array.size(a))\n",
         test_gen::kFormOneArgCall},
        // Loops from a literal to a float variable less or plus one: its end
        // na, fractional, below zero, whole, below a start of 2 (whole, and
        // fractional, where the count down ends at its ceiling, not its cut),
        // and too large for a whole counter (the loop left after a few passes).
        {"loops from a literal to a float variable and one",
         "//@version=6\nindicator(\"g\")\nint m = bar_index % 7\n"
         "float n = m == 0 ? na : m == 1 ? 3.5 : m == 2 ? -2.25 : m == 3 ? 1.0 : m == 4 ? 1e300 : m == 5 ? 0.5 : 6.0\n"
         "float s = 0.0\nfor i = 0 to n - 1\n    if i > 7\n        break\n    s += close * i\n"
         "for i = 2 to n + 1\n    if i > 9\n        break\n    s += i * 0.5\nplot(s)\n",
         test_gen::kFormLiteralStart | test_gen::kFormStraightLoop},
        // The pass limit reached on one bar by loops whose bodies' forms
        // name no line: the general walk names the body's last statement's.
        {"a loop's program of one statement past the pass limit",
         "//@version=6\nindicator(\"g\")\nfloat n = bar_index == 7 ? 1e300 : 2.0\nfloat s = 0.0\nfor i = 0 to n\n"
         "    s += close * i\nplot(s)\n",
         test_gen::kFormStraightLoop},
        {"a loop's program of two statements past the pass limit",
         "//@version=5\nindicator(\"g\")\nint n = bar_index == 7 ? 6000000 : 2\nfloat s = 0.0\nfloat t = 0.0\n"
         "for i = 0 to n\n    t := high - i\n    s := s + t * 0.5\nplot(s)\nplot(t)\n",
         test_gen::kFormStraightLoop},
        // Counters from beyond 2^53 at the int range's two ends, a float's
        // that never moves: each pass the same, past the limit.
        {"a loop at the top of the int range past the pass limit",
         "//@version=5\nindicator(\"g\")\nfloat s = 0.0\nfor i = 9223372036854775800 to 9223372036854775807\n"
         "    s += close\nplot(s)\n",
         0},
        {"a loop at the bottom of the int range past the pass limit",
         "//@version=5\nindicator(\"g\")\nfloat s = 0.0\nfor i = -9223372036854775800 to -9223372036854775807\n"
         "    s += close * 2.0\nplot(s)\n",
         0},
        // Its last statement an if: the line of the branch that ran, found
        // by the line a statement of it named (array.set's).
        {"a loop's program ending in an if's branch past the pass limit",
         "//@version=6\nindicator(\"g\")\nfloat n = bar_index == 7 ? 1e300 : 2.0\nfloat s = 0.0\nfloat u = 0.0\n"
         "a = array.new_float(2, 0.0)\nfor i = 0 to n\n    s += close * i\n    if s >= 0\n        a.set(0, s)\n"
         "        u := s * 2.0\nplot(s)\nplot(u)\n",
         test_gen::kFormStraightLoop},
        // A branch whose steps name no line: the line of its last statement
        // all the same, where the if's is what the forms named.
        {"a loop's program ending in an if's branch of steps past the pass limit",
         "//@version=6\nindicator(\"g\")\nfloat n = bar_index == 7 ? 1e300 : 2.0\nfloat s = 0.0\nfloat u = 0.0\n"
         "for i = 0 to n\n    s += close * i\n    if s >= 0\n        u := s * 2.0\nplot(s)\nplot(u)\n",
         test_gen::kFormStraightLoop},
        {"a loop's program ending in an if's else of steps past the pass limit",
         "//@version=6\nindicator(\"g\")\nfloat n = bar_index == 7 ? 1e300 : 2.0\nfloat s = 0.0\nfloat u = 0.0\n"
         "for i = 0 to n\n    s += close * i\n    if s < 0\n        u := 1.0\n    else\n        u := s * 2.0\n"
         "        u += 1.0\nplot(s)\nplot(u)\n",
         test_gen::kFormStraightLoop},
        {"an int loop's program ending in an if's branch of steps past the pass limit",
         "//@version=5\nindicator(\"g\")\nint n = bar_index == 7 ? 6000000 : 2\nfloat s = 0.0\nfloat u = 0.0\n"
         "for i = 0 to n\n    s := s + close * i\n    if s >= 0\n        u := s * 2.0\nplot(s)\nplot(u)\n",
         test_gen::kFormStraightLoop},
        {"an int loop's program ending in an if of a range past the pass limit",
         "//@version=5\nindicator(\"g\")\nint n = bar_index == 7 ? 6000000 : 2\nfloat s = 0.0\nfloat u = 0.0\n"
         "for i = 0 to n\n    s := s + close * i\n    if close > 0 and close < 1e9\n        u := s * "
         "2.0\nplot(s)\nplot(u)\n",
         test_gen::kFormStraightLoop},
        // An if ending such a branch: where both ran, the line of the inner
        // branch's last statement, the last the pass began.
        {"an int loop's program ending in an if in an if's branch past the pass limit",
         "//@version=5\nindicator(\"g\")\nint n = bar_index == 7 ? 6000000 : 2\nfloat s = 0.0\nfloat u = 0.0\n"
         "for i = 0 to n\n    s := s + close * i\n    if s >= 0\n        u := s * 2.0\n        if u >= 0\n"
         "            u += 1.0\nplot(s)\nplot(u)\n",
         test_gen::kFormStraightLoop},
        // The same in the block's own loop (a while loop's): the if's form,
        // its statement's (an else), and an if in its branch.
        {"a while loop ending in an if's branch of forms past the pass limit",
         "//@version=5\nindicator(\"g\")\nint n = bar_index == 7 ? 6000000 : 2\nint i = 0\nfloat s = 0.0\n"
         "float u = 0.0\nwhile i < n\n    i += 1\n    s := close * 2.0\n    if s >= 0\n        u := s * 2.0\n"
         "plot(s)\nplot(u)\n",
         test_gen::kFormStatement},
        {"a while loop ending in an if's else of forms past the pass limit",
         "//@version=5\nindicator(\"g\")\nint n = bar_index == 7 ? 6000000 : 2\nint i = 0\nfloat s = 0.0\n"
         "float u = 0.0\nwhile i < n\n    i += 1\n    s := close * 2.0\n    if s < 0\n        u := 1.0\n    else\n"
         "        u := s * 2.0\n        u += 1.0\nplot(s)\nplot(u)\n",
         test_gen::kFormStatement},
        {"a while loop ending in an if in an if's branch of forms past the pass limit",
         "//@version=5\nindicator(\"g\")\nint n = bar_index == 7 ? 6000000 : 2\nint i = 0\nfloat s = 0.0\n"
         "float u = 0.0\nwhile i < n\n    i += 1\n    s := close * 2.0\n    if s >= 0\n        u := s * 2.0\n"
         "        if u >= 0\n            u += 1.0\nplot(s)\nplot(u)\n",
         test_gen::kFormStatement},
        {"a loop ending in an if's else past the pass limit",
         "//@version=6\nindicator(\"g\")\nfloat n = bar_index == 7 ? 1e300 : 2.0\nfloat s = 0.0\nfloat u = 0.0\n"
         "a = array.new_float(2, 0.0)\nfor i = 0 to n\n    s += close * i\n    if s < 0\n        u := 1.0\n    else\n"
         "        a.set(0, s)\n        u := s * 2.0\nplot(s)\nplot(u)\n",
         0},
        {"a loop that gives its value past the pass limit",
         "//@version=5\nindicator(\"g\")\nf(int n) =>\n    float s = 0.0\n    for i = 0 to n\n        s := close * i\n"
         "plot(f(bar_index == 7 ? 6000000 : 2))\n",
         test_gen::kFormStatement},
        // Loops in a loop whose pass sets its sums from float literals, the
        // pass a program around the inner loops' statements: inner ends read
        // from the outer counter and from a float that is na, fractional,
        // below the start or whole; a break and a continue in the inner loop
        // and in the outer one; arrays made each pass and their extremes.
        {"loops in a pass that sets its sums from literals",
         "//@version=6\nindicator(\"g\")\nint m = bar_index % 6\n"
         "float len = m == 0 ? na : m == 1 ? 2.5 : m == 2 ? 0.0 : m == 3 ? -1.0 : 4.0 + m\nfloat total = 0.0\n"
         "for n = 1 to 3\n    float s = 0.0\n    float[] a = array.new_float(n)\n    for j = 0 to n - 1\n"
         "        array.set(a, j, close[j] * 0.5)\n    for k = 0 to len - 1\n        if k > 5\n            break\n"
         "        if k == 2\n            continue\n        s += k * 0.25\n    float c = 0.0\n    for j = 0 to n - 1\n"
         "        c += array.get(a, j) - s\n    r = array.max(a) - array.min(a)\n    v = math.sqrt(c * c / n)\n"
         "    if v > 0\n        total += r / v\n    if total > 1e6\n        break\n    if s > 2.0\n        continue\n"
         "    total += s\nplot(total)\n",
         test_gen::kFormStraightLoop},
        // The pass limit reached in the inner loop of such a pass, by a float
        // end and by an int one: the general walk's message and line.
        {"a loop in a pass that sets its sums from literals past the pass limit",
         "//@version=6\nindicator(\"g\")\nfloat big = bar_index == 7 ? 1e300 : 2.0\nfloat total = 0.0\n"
         "for n = 0 to 2\n    float s = 0.0\n    float t = 1.5\n    for k = 0 to big\n        s += close * k\n"
         "    total += s + t\nplot(total)\n",
         test_gen::kFormStraightLoop},
        {"an int loop in a pass that sets its sums from literals past the pass limit",
         "//@version=5\nindicator(\"g\")\nint big = bar_index == 7 ? 6000000 : 2\nfloat total = 0.0\n"
         "for n = 0 to 2\n    float s = 0.0\n    float t = 1.5\n    for k = 0 to big\n        s := s + close * k\n"
         "    total += s + t\nplot(total)\n",
         test_gen::kFormStraightLoop},
        {"a while loop past the pass limit",
         "//@version=5\nindicator(\"g\")\nint n = bar_index == 7 ? 6000000 : 2\nint i = 0\nfloat s = 0.0\n"
         "while i < n\n    i += 1\n    s := close * 2.0\nplot(s)\n",
         0},
        // Inner loops of items read and set at their counters, the last
        // set naming its line only where it fails and the loop naming it as
        // it ends: the pass limit reached in one on one bar, and an item
        // read or set past the end on others, with the general walk's
        // message and line.
        {"loops of items read and set past the pass limit",
         "//@version=6\nindicator(\"g\")\nint m = bar_index == 7 ? 60000 : 3\na = array.new_float(100, 1.5)\n"
         "b = array.new_float(100, 0.0)\nfloat s = 0.0\nfor n = 0 to m\n    for j = 0 to 99\n"
         "        s += array.get(a, j) * 0.5\n        array.set(b, j, s)\n    for j = 0 to 99\n"
         "        array.set(a, j, array.get(b, j) * 0.5 - s)\n    for j = 0 to 99\n        s += array.get(b, j) * "
         "0.25\n"
         "plot(s)\n",
         test_gen::kFormStraightLoop},
        {"loops of items read past the end",
         "//@version=6\nindicator(\"g\")\nint n = bar_index == 9 ? 4 : 3\na = array.new_float(4, 1.5)\n"
         "float s = 0.0\nfloat u = 0.0\nfor k = 0 to 2\n    for j = 0 to n\n        s += array.get(a, j) * 0.5\n"
         "        u := s * 2.0\nplot(s)\nplot(u)\n",
         test_gen::kFormStraightLoop},
        {"loops of items set past the end",
         "//@version=6\nindicator(\"g\")\nint n = bar_index == 9 ? 4 : 3\nb = array.new_float(4, 0.0)\n"
         "float s = 0.0\nfor k = 0 to 2\n    for j = 0 to n\n        s += close * 0.5\n"
         "        array.set(b, j, s + k)\nplot(s)\n",
         test_gen::kFormStraightLoop},
    };
    for (const Row& row : rows) {
        const test_gen::FormsCheck c = test_gen::forms_check(row.src);
        ASSERT_TRUE(c.compiled) << row.what << ": " << c.compile_error;
        EXPECT_EQ(c.forms & row.forms, row.forms) << row.what;
        EXPECT_FALSE(c.mismatch) << row.what << ": " << *c.mismatch;
    }
}

}  // namespace
}  // namespace orv::pine
