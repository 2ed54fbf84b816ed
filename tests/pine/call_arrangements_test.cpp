// One set of built-in calls (two averages, their crossing, an oscillator)
// written in generated arrangements: each call named by a variable or
// nested where its value is read, beside operators, conditions, choices,
// and and or, pure built-ins, user functions put in place and called, past
// values whose offsets may fail, var declarations and ifs. However the
// calls are arranged, every plot and error is the general walk's, where
// every call runs where the script writes it (tests/pine/forms_check.hpp).
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/pine/forms_check.hpp"
#include "tests/pine/script_gen.hpp"

namespace orv::pine {
namespace {

using test_gen::Choices;

// The calls of the set, each reading the ones before it or the bar.
struct Call {
    const char* name;
    std::string text;  // the call as written, its arguments' calls named or nested
};

class Arrangement {
public:
    explicit Arrangement(const test_gen::Chunk& bytes) : c_(bytes) {}

    std::string script() {
        const bool v6 = c_.pick(2) == 1;
        std::string s = std::string("//@version=") + (v6 ? "6" : "5") + "\nindicator(\"arrangement\")\n";
        const unsigned len = 2 + c_.pick(9);
        s += "len = input.int(" + std::to_string(len) + ")\n";
        // A float stored before the calls: the steady body's program then
        // runs the calls, stretches and plots after it as well. In half the
        // scripts (by the input's parity) the calls read it.
        mid_ = len % 2 == 1;
        s += "mid = (high + low) / 2\n";
        // One function put in place (one expression) and one that isn't,
        // which in half the scripts fails on bar 25, as the failing parts
        // below do: a part that fails before a call that fails on that bar.
        s += "f(x) => x * 2\n";
        s += std::string("g(x) =>\n    y = close[bar_index == ") + (c_.pick(2) ? "25" : "99") +
             " ? -1 : 1]\n    (x + y) * 0.5\n";
        calls_.push_back({"fast", "ta.sma(" + series() + ", " + length() + ")"});
        calls_.push_back({"slow", (c_.pick(2) ? "ta.ema(" : "ta.sma(") + series() + ", " + length() + ")"});
        calls_.push_back(
            {"cross", std::string(c_.pick(2) ? "ta.crossover(" : "ta.crossunder(") + use(0) + ", " + use(1) + ")"});
        calls_.push_back({"osc", "ta.rsi(" + (c_.pick(3) == 0 ? use(0) : series()) + ", " + length() + ")"});
        // Each call named where a byte says so, in the order it is read.
        named_.assign(calls_.size(), false);
        for (std::size_t k = 0; k < calls_.size(); ++k) named_[k] = c_.pick(3) == 0;
        std::string body;
        const unsigned statements = 1 + c_.pick(4);
        for (unsigned k = 0; k < statements; ++k) body += statement();
        // The named ones are declared first, reading each other by name.
        for (std::size_t k = 0; k < calls_.size(); ++k)
            if (named_[k]) s += std::string(calls_[k].name) + " = " + resolved(k) + "\n";
        return s + body;
    }

private:
    std::string series() {
        static constexpr const char* kSeries[] = {"close", "open", "(high + low) / 2", "close - open"};
        const unsigned k = c_.pick(4);
        return k == 2 && mid_ ? "mid" : kSeries[k];
    }
    // A literal, the input, a length worked out on the bar, or now and
    // then one that fails the call on some bar (0 from the first, or on
    // bar 25 alone).
    std::string length() {
        switch (c_.pick(12)) {
            case 1:
            case 2: return "len";
            case 3: return "math.max(1, bar_index % 7)";
            case 4: return "(bar_index == 25 ? 0 : 4)";
            case 5: return c_.pick(4) == 0 ? "0" : "14";
            default: return std::to_string(2 + c_.pick(29));
        }
    }
    // Call k's value where another call reads it: its name, or the call itself.
    std::string use(std::size_t k) { return "@" + std::to_string(k); }
    // Call k's text with the calls it reads put in: by name where named.
    std::string resolved(std::size_t k) { return put_in(calls_[k].text); }
    std::string put_in(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '@') {
                out += text[i];
                continue;
            }
            const std::size_t k = std::size_t(text[++i] - '0');
            out += named_[k] ? std::string(calls_[k].name) : resolved(k);
        }
        return out;
    }
    std::string call_at(std::size_t k) { return put_in(use(k)); }
    std::string any_call() { return call_at(c_.pick(unsigned(calls_.size()))); }
    std::string number_call() {
        static constexpr std::size_t kNumbers[] = {0, 1, 3};
        return call_at(kNumbers[c_.pick(3)]);
    }
    std::string flag() {
        switch (c_.pick(5)) {
            case 1: return "close > open";
            case 2: return number_call() + " > " + number_call();
            // A past value whose offset is negative on bar 25.
            case 3: return "close[bar_index == 25 ? -1 : 1] > open";
            default: return call_at(2);
        }
    }
    // A flag of the calls alone, which fails only where they do.
    std::string call_flag() { return c_.pick(2) ? call_at(2) : number_call() + " > " + number_call(); }
    // A number made of the calls in one of the ways scripts write them.
    std::string number() {
        switch (c_.pick(13)) {
            case 1: return "(" + flag() + " ? " + number_call() + " : " + number_call() + ")";
            case 2: return "(" + number_call() + " + f(close))";
            case 3: return std::string(c_.pick(2) ? "(f(" : "(g(") + number_call() + ") - " + number_call() + ")";
            case 4: return "(g(close) + " + number_call() + ")";
            case 5: return "math.max(" + number_call() + ", " + number_call() + ")";
            case 6: return "nz(" + number_call() + ", close)";
            case 7:
                return "(close[" + std::string(c_.pick(3) == 0 ? "bar_index == 25 ? -2 : 2" : "len") + "] + " +
                       number_call() + ")";
            case 8: return "(" + flag() + (c_.pick(2) ? " and " : " or ") + flag() + " ? 1 : 0)";
            case 9: return "(" + number_call() + " * 2 - " + number_call() + " / 4)";
            case 10: return "(" + flag() + " ? 1.0 : -1.0)";
            // A choice in a branch of another, and an and or an or there,
            // on conditions of calls (the property's failing parts stay in
            // the other shapes: most scripts still run to their end).
            case 11:
                return "(" + call_flag() + " ? (" + call_flag() + " ? " + number_call() + " : " + number_call() +
                       ") : " + number_call() + ")";
            case 12:
                return "(" + call_flag() + " ? (" + call_flag() + (c_.pick(2) ? " and " : " or ") + call_flag() +
                       " ? " + number_call() + " : 1.0) : -1.0)";
            default: return number_call();
        }
    }
    std::string statement() {
        const std::string v = "v" + std::to_string(made_++);
        switch (c_.pick(5)) {
            case 1: return "float " + v + " = " + number() + "\nplot(" + v + ")\n";
            // Half of them a call alone, which runs on the first bar only.
            case 2: return "var float " + v + " = " + (c_.pick(2) ? number_call() : number()) + "\nplot(" + v + ")\n";
            case 3:
                return "var float " + v + " = 0.0\nif " + flag() + "\n    " + v + " := " + v + " + " + number() +
                       "\nplot(" + v + ")\n";
            case 4: return "plot(" + flag() + " ? 1 : 0)\n";
            default: return "plot(" + number() + ")\n";
        }
    }

    Choices c_;
    bool mid_ = false;
    std::vector<Call> calls_;
    std::vector<bool> named_;
    int made_ = 0;
};

std::string arranged(const test_gen::Chunk& bytes) { return Arrangement(bytes).script(); }

RC_GTEST_PROP(PineCallArrangements, EveryArrangementAgreesWithTheGeneralWalk, ()) {
    const auto byte = rc::gen::map(rc::gen::inRange(0, 256), [](int x) { return std::uint8_t(x); });
    const auto bytes = *rc::gen::container<test_gen::Chunk>(48, rc::gen::resize(100, byte));
    const std::string src = arranged(bytes);
    const test_gen::FormsCheck c = test_gen::forms_check(src);
    if (!c.compiled) RC_FAIL("the arrangement does not compile: " + c.compile_error + "\n" + src);
    if (c.mismatch) RC_FAIL(*c.mismatch + "\n" + src);
}

// The arrangements reach what they are there for: calls lifted out of
// other calls' arguments and beside user functions, calls lifted out of
// choices' branches and the right of and and or into ifs of their own,
// such ifs run by the steady body's program, failures on a bar, and
// scripts that run to their end.
TEST(PineCallArrangements, ArrangementsReachTheirShapes) {
    std::uint64_t seed = 20261230;
    int failed = 0, lifted = 0, guarded = 0, stretched = 0;
    for (int k = 0; k < 300; ++k) {
        test_gen::Chunk bytes(48);
        for (std::uint8_t& b : bytes) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            b = std::uint8_t(seed >> 56);
        }
        const test_gen::FormsCheck c = test_gen::forms_check(arranged(bytes));
        ASSERT_TRUE(c.compiled) << c.compile_error << "\n" << arranged(bytes);
        failed += c.failed ? 1 : 0;
        lifted += (c.forms & test_gen::kFormLiftedCall) ? 1 : 0;
        guarded += (c.forms & test_gen::kFormGuardedCall) ? 1 : 0;
        stretched += (c.forms & test_gen::kFormProgramStretch) ? 1 : 0;
    }
    EXPECT_GT(failed, 0);
    EXPECT_LT(failed, 300 / 2);
    EXPECT_GT(lifted, 300 / 2);
    EXPECT_GT(guarded, 300 / 10);
    EXPECT_GT(stretched, 300 / 10);
}

// The runtime of `src` once it has stepped the forms checks' bars in runs,
// as the chart computes a study's history.
std::unique_ptr<PineRuntime> run_in_steps(const std::string& src) {
    auto p = test_gen::forms_compile(src, nullptr);
    auto rt = pine_runtime_new(p, {});
    series::StudyOutputs outputs;
    series::StepOutputs out;
    const auto& bars = test_gen::forms_bars();
    test_walk::ready_outputs(*p, bars.size(), outputs, out);
    const series::BarRun run{bars.data(), nullptr, 0, 0, bars.size(), 1, core::TimeUnit::Day, false};
    for (std::size_t i = 0; i < bars.size();) rt->step_run(run, i, bars.size(), out, outputs);
    return rt;
}

// A call of a choice's branch, or of the right of a version 6 and or or,
// runs in a guarded stretch of the steady body on its branch's bars alone,
// so it never takes a form that works a run's bars out ahead (the check
// forms_check makes of every script); the same call on every bar does.
TEST(PineCallArrangements, GuardedCallsNeverWorkAhead) {
    struct Row {
        const char* src;
        bool guarded;
    } rows[] = {
        {"//@version=5\nindicator(\"g\")\nplot(close > open ? ta.sma(close, 20) : ta.sma(high, 16))\n", true},
        {"//@version=6\nindicator(\"g\")\nplot(close > open and ta.sma(close, 20) > ta.sma(open, 16) ? 1 : 0)\n", true},
        {"//@version=6\nindicator(\"g\")\nplot(close > open or ta.sma(low, 20) > 100 ? 1 : 0)\n", true},
        {"//@version=5\nindicator(\"g\")\nfast = ta.sma(close, 20)\nplot(close > open ? fast : 0)\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.src);
        const test_gen::FormsCheck c = test_gen::forms_check(row.src);
        ASSERT_TRUE(c.compiled) << c.compile_error;
        EXPECT_FALSE(c.mismatch) << *c.mismatch;
        EXPECT_EQ(bool(c.forms & test_gen::kFormGuardedCall), row.guarded);
        EXPECT_TRUE(c.forms & test_gen::kFormSteady);
        // The steady body the runtime made: a call on every bar works ahead.
        const auto rt = run_in_steps(row.src);
        ASSERT_EQ(rt->steady, PineRuntime::Steady::InUse);
        const bool ahead = std::any_of(rt->steady_body.begin(), rt->steady_body.end(), [](const SteadyStep& s) {
            return s.kind == SteadyKind::Call && detail::steady_call_works_ahead(s.call);
        });
        EXPECT_EQ(ahead, !row.guarded);
        EXPECT_FALSE(test_gen::guarded_call_works_ahead(rt->steady_body));
    }
}

// After the steady body's first float stores (a choice's condition, the
// left of an and or or), its program runs the guarded stretches, the calls
// and the plots that follow as the steady loop does, each through its own
// step; a plot the bar's hand-over takes out of the body leaves the
// program naming the steps that stay. Each script agrees with the general
// walk on every bar.
TEST(PineCallArrangements, GuardedStretchesRunInTheSteadyProgram) {
    const char* rows[] = {
        "//@version=5\nindicator(\"g\")\nplot(close > open ? ta.sma(close, 20) : ta.sma(high, 16))\n",
        "//@version=6\nindicator(\"g\")\nplot(close > open and ta.sma(close, 20) > ta.sma(open, 16) ? 1 : 0)\n",
        "//@version=6\nindicator(\"g\")\nplot(close > open or ta.sma(low, 20) > 100 ? 1 : 0)\n",
        "//@version=5\nindicator(\"g\")\nup = close > open\nplot(up ? ta.sma(close, 5) : ta.sma(close, 7) * 2)\n"
        "plot(ta.sma(close, 3))\n",
        "//@version=5\nindicator(\"g\")\nx = close * 2\nplot(x)\nplot(x > open ? ta.sma(close, 4) : x)\n",
        // Both plots are handed over by the bar, and leave the body.
        "//@version=5\nindicator(\"g\")\nx = close * 2\nplot(x)\ny = ta.sma(x, 3)\nplot(y)\n",
    };
    for (const char* src : rows) {
        SCOPED_TRACE(src);
        const test_gen::FormsCheck c = test_gen::forms_check(src);
        ASSERT_TRUE(c.compiled) << c.compile_error;
        EXPECT_FALSE(c.mismatch) << *c.mismatch;
        EXPECT_TRUE(c.forms & test_gen::kFormSteadyProgram);
        const auto rt = run_in_steps(src);
        ASSERT_EQ(rt->steady, PineRuntime::Steady::InUse);
        EXPECT_NE(rt->steady_program_steps, 0u);
        EXPECT_EQ(rt->steady_program_steps, rt->steady_body.size());
    }
}

// A var declaration's call runs on the first bar alone: what it gave there
// is the variable's value on every bar after, whether the program runs as
// lowering made it, in its general forms through the steady body, or as
// the general walk alone. The values are worked out by hand from closes
// 10, 12, 14, 19, 21, 23: the first bar's average of 1 is 10, one of 2 is
// na there (and so stays na), and the averages of 3 from the third bar on
// are 12, 15, 18, 21.
TEST(PineCallArrangements, VarDeclarationsKeepTheirFirstBarsCall) {
    const double na = std::nan("");
    std::vector<series::Bar> bars;
    for (const double c : {10.0, 12.0, 14.0, 19.0, 21.0, 23.0})
        bars.push_back(series::Bar{std::int64_t(bars.size()) * 86'400'000, c, c + 1, c - 1, c, 1000});
    struct Row {
        const char* body;
        std::vector<double> want;
    } rows[] = {
        {"var float first = ta.sma(close, 1)\nplot(ta.sma(close, 3) - first)\n", {na, na, 2, 5, 8, 11}},
        {"slow = ta.sma(close, 3)\nvar float first = ta.sma(close, 1)\nplot(slow - first)\n", {na, na, 2, 5, 8, 11}},
        {"var float first = ta.sma(close, 1)\nplot(first)\n", {10, 10, 10, 10, 10, 10}},
        {"var float first = ta.sma(close, 2)\nplot(first)\nplot(ta.sma(close, 3))\n", {na, na, na, na, na, na}},
    };
    enum class Way { AsLowered, GeneralForms, GeneralWalk };
    for (const Row& row : rows) {
        const std::string src = std::string("//@version=5\nindicator(\"var\")\n") + row.body;
        for (const Way way : {Way::AsLowered, Way::GeneralForms, Way::GeneralWalk}) {
            SCOPED_TRACE(src + "way " + std::to_string(int(way)));
            std::string error;
            auto p = test_gen::forms_compile(src, &error, way != Way::AsLowered);
            ASSERT_TRUE(p) << error;
            auto& program = const_cast<CompiledScript&>(*p);
            if (way == Way::GeneralForms) test_walk::drop_own_forms(program.body, {});
            if (way == Way::GeneralWalk) detail::general_walk_only(program);
            auto rt = pine_runtime_new(p, {});
            if (way == Way::GeneralWalk) detail::general_walk_only(*rt);
            series::StudyOutputs outputs;
            series::StepOutputs out;
            test_walk::ready_outputs(*p, bars.size(), outputs, out);
            const series::BarRun run{bars.data(), nullptr, 0, 0, bars.size(), 1, core::TimeUnit::Day, false};
            for (std::size_t i = 0; i < bars.size();) rt->step_run(run, i, i + 1, out, outputs);
            ASSERT_FALSE(rt->error);
            ASSERT_FALSE(outputs.values.empty());
            for (std::size_t i = 0; i < bars.size(); ++i) {
                const double got = outputs.values[0][i];
                EXPECT_TRUE(std::isnan(row.want[i]) ? std::isnan(got) : got == row.want[i])
                    << "bar " << i << ": " << got << ", not " << row.want[i];
            }
        }
    }
}

}  // namespace
}  // namespace orv::pine
