// A user-type object made with .new holds each argument in its own field,
// and a function of one expression gives its value from the arguments of
// each call, as the arithmetic worked out here gives them: checked against
// the bars themselves rather than against another way of running, which
// makes objects and calls through the same code.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/pine/forms_check.hpp"

namespace orv::pine {
namespace {

// Field k of the object is close * (k + 1) + k; lerp(a, b, x) is a for
// x == 0, else a + (b - a) * x, called on two fields and bar_index % m.
struct ObjectScript {
    int fields = 1;
    std::vector<int> plotted;  // fields plotted, in order
    int first = 0, second = 0, modulus = 1;
    bool nested = false;  // lerp called from another function
    std::string text;
};

ObjectScript object_script() {
    ObjectScript s;
    s.fields = *rc::gen::inRange(1, 31);
    const int shown = *rc::gen::inRange(1, 5);
    for (int k = 0; k < shown; ++k) s.plotted.push_back(*rc::gen::inRange(0, s.fields));
    s.first = *rc::gen::inRange(0, s.fields);
    s.second = *rc::gen::inRange(0, s.fields);
    s.modulus = *rc::gen::inRange(1, 5);
    s.nested = *rc::gen::arbitrary<bool>();
    std::string t = "//@version=6\nindicator(\"t\")\ntype P\n";
    for (int k = 0; k < s.fields; ++k) t += "    float f" + std::to_string(k) + "\n";
    t += "lerp(float a, float b, int x) => x == 0 ? a : a + (b - a) * float(x)\n";
    t += "outer(P o, int x) =>\n    lerp(o.f" + std::to_string(s.first) + ", o.f" + std::to_string(s.second) + ", x)\n";
    t += "p = P.new(";
    for (int k = 0; k < s.fields; ++k)
        t += (k ? ", " : "") + std::string("close * ") + std::to_string(k + 1) + " + " + std::to_string(k);
    t += ")\n";
    // Each plotted field read from the object in a variable, or from the
    // object as an array gives it back.
    t += "a = array.from(p)\n";
    for (std::size_t k = 0; k < s.plotted.size(); ++k)
        t += std::string(k % 2 ? "plot(array.get(a, 0).f" : "plot(p.f") + std::to_string(s.plotted[k]) + ")\n";
    const std::string x = "bar_index % " + std::to_string(s.modulus);
    if (s.nested) t += "plot(outer(p, " + x + "))\n";
    else
        t += "plot(lerp(p.f" + std::to_string(s.first) + ", (bar_index >= 0 ? p : na).f" + std::to_string(s.second) +
             ", " + x + "))\n";
    s.text = t;
    return s;
}

bool same_number(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

RC_GTEST_PROP(PineObjectCallValues, FieldsAndOneExpressionCallsGiveTheirArithmetic, ()) {
    const ObjectScript s = object_script();
    std::string error;
    const auto program = test_gen::forms_compile(s.text, &error);
    RC_ASSERT(program != nullptr);
    const test_gen::FormsRan ran = test_gen::forms_run(program, test_gen::kFormsWays[1], false);
    RC_ASSERT(!ran.error);
    const std::vector<series::Bar>& bars = test_gen::forms_bars();
    RC_ASSERT(ran.outputs.values.size() == s.plotted.size() + 1);
    const auto field = [](double close, int k) { return close * double(k + 1) + double(k); };
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double close = bars[i].close;
        for (std::size_t p = 0; p < s.plotted.size(); ++p) {
            const double got = ran.outputs.values[p][i], want = field(close, s.plotted[p]);
            if (!same_number(got, want)) RC_FAIL(s.text + "bar " + std::to_string(i) + " plot " + std::to_string(p));
        }
        const double a = field(close, s.first), b = field(close, s.second);
        const int x = int(i) % s.modulus;
        const double want = x == 0 ? a : a + (b - a) * double(x);
        const double got = ran.outputs.values[s.plotted.size()][i];
        if (!same_number(got, want)) RC_FAIL(s.text + "bar " + std::to_string(i) + " lerp");
    }
}

}  // namespace
}  // namespace orv::pine
