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
    struct Case {
        const char* what;
        const char* src;
        bool fails;
    };
    const Case cases[] = {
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
    for (const Case& k : cases) {
        const test_gen::FormsCheck c = test_gen::forms_check(k.src);
        ASSERT_TRUE(c.compiled) << k.what << ": " << c.compile_error;
        EXPECT_EQ(c.failed, k.fails) << k.what;
        EXPECT_FALSE(c.mismatch) << k.what << ": " << c.mismatch.value_or("");
        EXPECT_TRUE(c.forms & test_gen::kFormRegister) << k.what;
    }
}

}  // namespace
}  // namespace orv::pine
