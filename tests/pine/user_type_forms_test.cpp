// User types, user-function calls and casts give, bar for bar and to the
// bit, the same plots and errors through the forms the interpreter picks
// (a field found through its place in the script's types, a field read in
// registers, a call's arguments in a kept list, float() and int() in the
// register and float trees) as through the general walk, which looks every
// field up by name and calls through the general call.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/pine/forms_check.hpp"
#include "tests/pine/forms_rows.hpp"

namespace orv::pine {
namespace {

constexpr const char* kFieldNames[] = {"a", "b", "c", "d"};

// A script of up to four types, each with its own fields (of the names
// above, in its own order) and objects of them read and written through a
// function that takes any object, directly, in trees and in a loop. A read
// of a field the object's type lacks, or of an object that is na, stops the
// script with the general walk's message, which the forms must give too.
std::string typed_script() {
    const int types = *rc::gen::inRange(1, 5);
    std::vector<std::vector<int>> fields(static_cast<std::size_t>(types));
    std::vector<int> named;  // the names some type has
    std::string src = "//@version=6\nindicator(\"t\")\n";
    for (int t = 0; t < types; ++t) {
        std::vector<int> order = {0, 1, 2, 3};
        const auto shuffled = *rc::gen::container<std::vector<int>>(4, rc::gen::inRange(0, 4));
        for (std::size_t k = 0; k < order.size(); ++k) std::swap(order[k], order[std::size_t(shuffled[k])]);
        order.resize(std::size_t(*rc::gen::inRange(1, 5)));
        fields[std::size_t(t)] = order;
        src += "type T" + std::to_string(t) + "\n";
        for (int f : order) {
            src += std::string("    float ") + kFieldNames[f] + " = " + std::to_string(f + 1) + "." +
                   std::to_string(t) + "\n";
            if (std::find(named.begin(), named.end(), f) == named.end()) named.push_back(f);
        }
    }
    for (int f : named) src += std::string("get_") + kFieldNames[f] + "(o) => o." + kFieldNames[f] + "\n";
    for (int t = 0; t < types; ++t) src += "var o" + std::to_string(t) + " = T" + std::to_string(t) + ".new()\n";
    src += "var T0 none = na\nfloat s = 0.0\n";
    const int steps = *rc::gen::inRange(1, 9);
    for (int k = 0; k < steps; ++k) {
        const int t = *rc::gen::inRange(0, types);
        const auto& own = fields[std::size_t(t)];
        // Mostly a field the object's type has; now and then any name some type has.
        const bool own_field = *rc::gen::inRange(0, 8) != 0;
        const int f = own_field ? own[std::size_t(*rc::gen::inRange(0, int(own.size())))]
                                : named[std::size_t(*rc::gen::inRange(0, int(named.size())))];
        const std::string o = "o" + std::to_string(t), name = kFieldNames[f];
        switch (*rc::gen::inRange(0, 8)) {
            case 0: src += "s += get_" + name + "(" + o + ")\n"; break;
            case 1: src += "s += " + o + "." + name + " * 2 - close\n"; break;
            case 2: src += o + "." + name + " := " + o + "." + name + " + close / 100\n"; break;
            case 3: src += o + "." + name + " += 1\n"; break;
            case 4: src += "for i = 0 to 2\n    s += float(i) * " + o + "." + name + "\n"; break;
            case 5: src += "s += " + o + "." + name + " > close ? " + o + "." + name + " : -1.0\n"; break;
            case 6:
                src += "if bar_index == 30\n    s += " + std::string(own_field ? "0.0" : "none." + name) + "\n";
                break;
            default: src += "s += int(" + o + "." + name + " * 3)\n"; break;
        }
    }
    src += "plot(s)\n";
    for (int t = 0; t < types; ++t)
        for (int f : fields[std::size_t(t)]) src += "plot(o" + std::to_string(t) + "." + kFieldNames[f] + ")\n";
    return src;
}

RC_GTEST_PROP(PineUserTypeForms, FieldsByPlaceGiveWhatTheirNamesGive, ()) {
    const std::string src = typed_script();
    const test_gen::FormsCheck c = test_gen::forms_check(src);
    RC_ASSERT(c.compiled);
    RC_TAG(c.failed ? "stops on an error" : "runs to its end");
    if (c.mismatch) RC_FAIL(*c.mismatch + "\n" + src);
}

// Each with the forms it reaches, and whether the general walk stops on an
// error (its words, line and bar the forms' too).
TEST(PineUserTypeForms, ScriptsAgreeWithTheGeneralWalk) {
    const test_gen::RegisterRow cases[] = {
        {"one function reads a field that two types keep in different places",
         "//@version=6\nindicator(\"t\")\ntype A\n    float x = 1.0\n    float y = 2.0\ntype B\n    float y = 3.0\n"
         "    float x = 4.0\n    float z = 5.0\ny_of(o) => o.y\nvar a = A.new()\nvar b = B.new(y = close)\n"
         "a.y += 1\nb.x := b.x * 2 + a.y\nplot(y_of(a) + y_of(b))\nplot(b.x)\nplot(a.x - b.z)\n",
         false},
        {"a field the object's type lacks",
         "//@version=6\nindicator(\"t\")\ntype A\n    float x = 1.0\ntype B\n    float y = 3.0\nget_y(o) => o.y\n"
         "var a = A.new()\nvar b = B.new()\nplot(get_y(b))\nplot(bar_index > 5 ? get_y(a) : 0)\n",
         true},
        {"a field written on an object the type lacks it in",
         "//@version=6\nindicator(\"t\")\ntype A\n    float x = 1.0\ntype B\n    float y = 3.0\nput_y(o) =>\n"
         "    o.y := close\n    0\nvar a = A.new()\nvar b = B.new()\nplot(put_y(b) + b.y)\nplot(bar_index > 3 ? "
         "put_y(a) : 0)\n",
         true},
        {"a field of an object that is na",
         "//@version=6\nindicator(\"t\")\ntype A\n    float x = 1.0\nA a = na\n"
         "if bar_index == 7\n    a := A.new()\nplot(bar_index > 9 ? a.x : 0)\n"
         "plot(bar_index > 2 ? a.x * 2 : 1)\n",
         true},
        {"a field of a value that is no object",
         "//@version=6\nindicator(\"t\")\ntype A\n    float x = 1.0\nget_x(o) => o.x\nplot(bar_index > 4 ? "
         "get_x(close) : 0)\n",
         true},
        {"arrays held in fields read in a loop",
         "//@version=6\nindicator(\"t\")\ntype Levels\n    array<float> prices\n    array<int> ages\n"
         "var lv = Levels.new(array.new_float(), array.new_int())\narray.push(lv.prices, close)\n"
         "array.push(lv.ages, bar_index)\nif array.size(lv.prices) > 5\n    array.shift(lv.prices)\n"
         "    array.shift(lv.ages)\ns = 0.0\nj = 0\nwhile j < array.size(lv.prices)\n"
         "    s += array.get(lv.prices, j) * array.get(lv.ages, j)\n    j += 1\nplot(s)\n"
         "plot(array.get(lv.prices, bar_index % 7))\n",
         true},
        {"a function of objects called for every choice in nested loops, with casts",
         "//@version=6\nindicator(\"t\")\ntype P\n    int x\n    float y\nvar ps = array.new<P>()\n"
         "array.push(ps, P.new(bar_index, close))\nif array.size(ps) > 6\n    array.shift(ps)\n"
         "slope(P a, P b) => a.x == b.x ? na : (b.y - a.y) / float(b.x - a.x)\n"
         "at(P a, P b, int x) => a.y + (b.y - a.y) * float(x - a.x) / float(math.max(1, b.x - a.x))\n"
         "best = 0.0\nn = array.size(ps)\nif n >= 2\n    for i = 0 to n - 2\n        for j = i + 1 to n - 1\n"
         "            pa = array.get(ps, i)\n            pb = array.get(ps, j)\n            m = slope(pa, pb)\n"
         "            if not na(m) and m > best\n                best := m + at(pa, pb, bar_index) * 0\n"
         "plot(best)\nplot(int(best * 100))\n",
         false},
        {"casts of every kind of value",
         "//@version=6\nindicator(\"t\")\nn = bar_index % 4\nb = close > open\nfloat f = n == 0 ? na : close / n\n"
         "int k = n == 1 ? na : n * 3\nplot(float(k) + float(n - 1) * 0.5)\nplot(int(f))\nplot(int(k))\n"
         "plot(float(f))\nplot(na(float(k)) ? -1 : 1)\nplot(int(b ? 1.9 : -1.9))\nplot(int(1e300 * f))\n",
         false},
        // Inside math.max, which has no float form, the casts are read in registers.
        {"casts read in registers",
         "//@version=5\nindicator(\"t\")\nn = bar_index % 5\nint k = n == 1 ? na : n * 3 + 1\n"
         "float f = n == 0 ? na : close / n\nplot(math.max(float(f) / 2, float(k) - 100.0))\n"
         "plot(math.max(int(f) / 2, -100))\nplot(math.min(float(n) / 4, 1e9))\n",
         false},
        {"casts in a loop's straight body",
         "//@version=6\nindicator(\"t\")\nsx = 0.0\nsxy = 0.0\nN = 5 + bar_index % 3\nfor i = 0 to N - 1\n"
         "    x = float(N - 1 - i)\n    y = close[i] - close\n    sx += x\n    sxy += x * y + int(y)\nplot(sx)\n"
         "plot(sxy)\n",
         false},
        {"user calls whose arguments fail part-way",
         "//@version=6\nindicator(\"t\")\nf(a, b, c) => a - b * c\ng(x) => f(x, x[1], bar_index)\n"
         "plot(g(close) + f(1, 2, 3))\nplot(bar_index > 6 ? f(close, close[bar_index - 10], 1) : 0)\n",
         true},
    };
    test_gen::expect_register_rows(cases);
}

// ---- calls of one-expression functions, put in place at their calls

// A script of one-expression functions (a parameter read twice or not at
// all, a condition, fields of an object parameter, a float parameter given
// an int, one calling another) called with generated arguments (literals,
// variables, fields, choices, casts, calls, arguments that fail on later
// bars, with messages of their own) from plots, declarations, loops, ifs
// and another function, where the calls read the script's variables.
struct CallArgs {
    std::string floats(int depth = 0) const {
        switch (*rc::gen::inRange(0, 16)) {
            case 0: return "2";
            case 1: return "0.5";
            case 2: return "n";
            case 3: return "c";
            case 4: return obj() + ".x";
            case 5: return "(bar_index % 3 == 0 ? c : open)";
            case 6: return "float(n)";
            case 7:
                return depth < 2 ? "lerp(" + floats(depth + 1) + ", " + floats(depth + 1) + ", " + ints() + ")" : "c";
            case 8: return "close[bar_index > " + later() + " ? -1 : 1]";
            case 9: return "array.get(arr, bar_index > " + later() + " ? 5 : 1)";
            case 10: return "high - low";
            case 11: return "n * 4000000000";
            case 12: return local ? "k" : "bar_index";
            case 13: return local ? "p.x" : "volume";
            default: return depth < 2 ? "sq(" + floats(depth + 1) + ", c, " + floats(depth + 1) + ")" : "n";
        }
    }
    std::string ints() const {
        switch (*rc::gen::inRange(0, 7)) {
            case 0: return "2";
            case 1: return "n";
            case 2: return obj() + ".k";
            case 3: return "(n > 2 ? n : 1)";
            case 4: return local ? "k" : "bar_index % 4";
            case 5: return "n * 4000000000";
            default: return "int(close[bar_index > " + later() + " ? -1 : 0])";
        }
    }
    std::string obj() const {
        switch (*rc::gen::inRange(0, 6)) {
            case 0: return "(bar_index > " + later() + " ? none : o)";
            case 1: return local ? "p" : "o";
            default: return "o";
        }
    }
    // Failures from two bars on, so that two arguments sometimes fail on the same one.
    static std::string later() { return *rc::gen::element<std::string>("30", "30", "30", "33"); }
    std::string call() const {
        switch (*rc::gen::inRange(0, 6)) {
            case 0: return "lerp(" + floats() + ", " + floats() + ", " + ints() + ")";
            case 1: return "sq(" + floats() + ", " + floats() + ", " + floats() + ")";
            case 2: return "at(" + obj() + ", " + floats() + ")";
            case 3: return "twice(" + floats() + ", " + floats() + ")";
            case 4: return "ratio(" + ints() + ", " + ints() + ")";
            default: return "(above(" + floats() + ", " + floats() + ") ? 1.0 : -1.0)";
        }
    }
    bool local = false;  // in the function g, whose parameters are p and k
};

std::string call_script() {
    std::string src = *rc::gen::element<std::string>("//@version=5\n", "//@version=6\n");
    src +=
        "indicator(\"t\")\ntype P\n    float x = 1.5\n    int k = 2\n"
        "lerp(float a, float b, int x) => x == 0 ? a : a + (b - a) * float(x)\n"
        "sq(float a, float b, float c) => a * a - b\n"
        "above(float a, float b) => a > b\n"
        "at(P p, float m) => p.x * m + float(p.k)\n"
        "twice(float a, float b) => lerp(a, b, 2) + 1.0\n"
        "ratio(float a, float b) => a / b\n"
        "n = bar_index % 5\nc = close\nvar o = P.new(close, 3)\nP none = na\narr = array.from(1.0, 2.0, 3.0)\n"
        "o.x := o.x + 1\n";
    CallArgs script, local;
    local.local = true;
    src += "g(P p, int k) =>\n";
    const int inner = *rc::gen::inRange(1, 4);
    for (int k = 0; k < inner; ++k) src += "    y" + std::to_string(k) + " = " + local.call() + "\n";
    src += "    y0";
    for (int k = 1; k < inner; ++k) src += " + y" + std::to_string(k);
    src += "\ns = 0.0\n";
    const int steps = *rc::gen::inRange(1, 6);
    for (int k = 0; k < steps; ++k) {
        const std::string v = "v" + std::to_string(k);
        switch (*rc::gen::inRange(0, 6)) {
            case 0: src += "plot(" + script.call() + ")\n"; break;
            case 1: src += v + " = " + script.call() + "\nplot(" + v + ")\n"; break;
            case 2: src += "plot(" + script.call() + " * 2 - " + script.call() + ")\n"; break;
            case 3:
                src += "for i = 0 to 2\n    s += lerp(c, " + script.floats() + ", i) + " + script.call() + "\n";
                break;
            case 4:
                src += "if above(" + script.floats() + ", " + script.floats() + ")\n    s += " + script.call() + "\n";
                break;
            default: src += "plot(g(o, " + script.ints() + "))\n"; break;
        }
    }
    src += "plot(s)\n";
    return src;
}

bool holds_call_in_place(const Expr& e) {
    if (e.inlined && e.reg) return true;
    if (std::any_of(e.args.begin(), e.args.end(), [](const ExprPtr& a) { return a && holds_call_in_place(*a); }))
        return true;
    return e.receiver && holds_call_in_place(*e.receiver);
}
bool holds_call_in_place(const Block& b) {
    return std::any_of(b.begin(), b.end(), [](const StmtEntry& entry) {
        const Stmt& s = entry.stmt;
        for (const ExprPtr* x : {&s.value, &s.a, &s.b, &s.c, &s.color})
            if (*x && holds_call_in_place(**x)) return true;
        return holds_call_in_place(s.body) ||
               std::any_of(s.value ? s.value->branches.begin() : std::vector<Branch>::const_iterator{},
                           s.value ? s.value->branches.end() : std::vector<Branch>::const_iterator{},
                           [](const Branch& br) { return holds_call_in_place(br.body); });
    });
}

RC_GTEST_PROP(PineUserTypeForms, CallsPutInPlaceAgreeWithTheGeneralWalk, ()) {
    const std::string src = call_script();
    const test_gen::FormsCheck c = test_gen::forms_check(src);
    if (!c.compiled) RC_FAIL(c.compile_error + "\n" + src);
    const auto program = test_gen::forms_compile(src, nullptr);
    RC_ASSERT(program != nullptr);
    bool in_place = holds_call_in_place(program->body);
    for (const UserFunction& fn : program->functions) in_place = in_place || holds_call_in_place(fn.body);
    RC_TAG(c.failed ? "stops on an error" : "runs to its end",
           in_place ? "calls put in place" : "no call put in place");
    if (c.mismatch) RC_FAIL(*c.mismatch + "\n" + src);
}

// Which calls are put in place, and that each of them and those left as
// calls give what the general walk gives.
TEST(PineUserTypeForms, OneExpressionCallsArePutInPlace) {
    struct Case {
        const char* what;
        const char* src;
        bool in_place;
        bool fails;
    };
    const std::string head =
        "//@version=6\nindicator(\"t\")\ntype P\n    float x = 1.5\n"
        "f(float a, float b, int x) => x == 0 ? a : a + (b - a) * float(x)\n"
        "n = bar_index % 4\nvar o = P.new(close)\nP none = na\n";
    const Case cases[] = {
        {"variables and literals", "plot(f(close, open, n))\nplot(f(1, 2.5, 3))\n", true, false},
        {"a field, made first", "plot(f(o.x, close, n))\n", true, false},
        {"a field of na in a parameter the body doesn't reach", "plot(f(close, (bar_index > 20 ? none : o).x, 0))\n",
         true, true},
        {"a past value that fails in a parameter read only in a branch",
         "plot(f(close, close[bar_index > 25 ? -1 : 1], 0))\n", true, true},
        {"two arguments that fail on the same bar, the first first",
         "plot(f((bar_index > 20 ? none : o).x, close[bar_index > 20 ? -1 : 1], 0))\n", true, true},
        {"in a function, with the script's variables",
         "g(int k) =>\n    y = f(close, float(n), k)\n    y * 2\n"
         "plot(g(n))\n",
         true, false},
        {"a parameter's past value stays a call", "h(float a) => a - a[1]\nplot(h(close))\n", false, false},
        {"a built-in with a state stays a call", "h(float a) => ta.sma(a, 3)\nplot(h(close))\n", false, false},
        {"a script variable in the body stays a call", "h(float a) => a + n\nplot(h(close))\n", false, false},
        {"a body of two statements stays a call", "h(float a) =>\n    b = a * 2\n    b + 1\nplot(h(close))\n", false,
         false},
    };
    for (const Case& k : cases) {
        const std::string src = head + k.src;
        const test_gen::FormsCheck c = test_gen::forms_check(src);
        ASSERT_TRUE(c.compiled) << k.what << ": " << c.compile_error;
        EXPECT_EQ(c.failed, k.fails) << k.what;
        EXPECT_FALSE(c.mismatch) << k.what << ": " << c.mismatch.value_or("");
        const auto program = test_gen::forms_compile(src, nullptr);
        ASSERT_TRUE(program) << k.what;
        bool in_place = holds_call_in_place(program->body);
        for (const UserFunction& fn : program->functions) in_place = in_place || holds_call_in_place(fn.body);
        EXPECT_EQ(in_place, k.in_place) << k.what;
    }
}

}  // namespace
}  // namespace orv::pine
