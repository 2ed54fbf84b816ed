// The calculation's time limit counts the time the run really spent on its
// thread: a step the scheduler set aside, or one slow step among quick ones,
// never stands for more than it took, and a script that really is slow still
// stops with the limit's words.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pine/run.hpp"
#include "tests/pine/forms_check.hpp"
#include "tests/pine/script_support.hpp"
#include "tests/support/crowded_cpu.hpp"

namespace orv::pine {
namespace {

series::Bar day_bar(std::int64_t day, double close) {
    return series::Bar{1704067200000 + day * 86400000, close - 1, close + 1, close - 2, close, 100};
}

std::vector<series::Bar> day_bars(int n) {
    std::vector<series::Bar> bars;
    for (int i = 0; i < n; ++i) bars.push_back(day_bar(i, 100 + (i % 17)));
    return bars;
}

// Every reading of the wall clock moves both clocks on 10 us; the reading
// numbered `jump_at` moves them on by more, as a step that took that long
// (on the CPU clock) or that the machine set aside (on the wall's alone).
struct FakeClocks {
    std::int64_t wall = 1, cpu = 0;
    std::int64_t reads = 0;
    std::int64_t jump_at = -1, jump_wall = 0, jump_cpu = 0;
};
FakeClocks g_clocks;

std::int64_t fake_wall() {
    ++g_clocks.reads;
    g_clocks.wall += 10'000;
    g_clocks.cpu += 10'000;
    if (g_clocks.reads == g_clocks.jump_at) {
        g_clocks.wall += g_clocks.jump_wall;
        g_clocks.cpu += g_clocks.jump_cpu;
    }
    return g_clocks.wall;
}
std::int64_t fake_cpu() { return g_clocks.cpu; }
constexpr base::RunClocks kFakeClocks{fake_wall, fake_cpu};

// Steps `bars` through `rt`, one bar at a time or as a host steps a run of them.
void step_bars(PineRuntime& rt, const std::vector<series::Bar>& bars, bool in_one_run) {
    series::StepOutputs out;
    out.resize(rt.program->plots.size(), rt.program->fills.size());
    if (!in_one_run) {
        for (std::size_t i = 0; i < bars.size() && !rt.error; ++i) {
            out.reset();
            rt.step(series::BarCtx{i, bars.size(), bars[i], 1, core::TimeUnit::Day, false, false, false}, out);
        }
        return;
    }
    series::StudyOutputs outputs;
    outputs.values.assign(rt.program->plots.size(), std::vector<double>(bars.size(), std::nan("")));
    out.values.aim(outputs.values, 0);
    out.reset();
    std::size_t done = 0;
    rt.step_run(series::BarRun{bars.data(), nullptr, 0, 0, bars.size(), 1, core::TimeUnit::Day, false}, done,
                bars.size(), out, outputs);
}

// Quick steps read the clock one in 64 (each timed step takes 10 us on the
// fake clocks); the 401st reading ends a timed step deep in the run, after
// the CPU clock was first noted.
TEST(PineTimeLimit, AStepCountsWhatItReallyTookAndNoMoreOnEveryPath) {
    struct Case {
        const char* name;
        std::int64_t jump_wall, jump_cpu;
        bool stops;
    } const cases[] = {
        // A step the scheduler set aside for 2 s spent none of it on the CPU.
        {"a step the machine set aside", 2'000'000'000, 0, false},
        // 20 ms among steps of 10 us: standing for its period, it would count over a second.
        {"one slow step among quick ones", 20'000'000, 20'000'000, false},
        {"a step that really is slow", 2'000'000'000, 2'000'000'000, true},
    };
    const auto program = test_script::compiled("//@version=5\nindicator(\"x\")\nx = close * 2 + high\nplot(x)\n");
    const auto bars = day_bars(20'000);
    for (const Case& c : cases) {
        for (const bool in_one_run : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (in_one_run ? ", in one run" : ", one bar at a time"));
            g_clocks = FakeClocks{};
            g_clocks.jump_at = 401;
            g_clocks.jump_wall = c.jump_wall;
            g_clocks.jump_cpu = c.jump_cpu;
            auto rt = pine_runtime_new(program, {});
            rt->run_time.use_clocks(&kFakeClocks);
            rt->time_limit_ms = 1'000;
            step_bars(*rt, bars, in_one_run);
            ASSERT_GE(g_clocks.reads, 401) << "the run read the clock too seldom to meet the jump";
            if (c.stops) {
                ASSERT_TRUE(rt->error);
                EXPECT_EQ(rt->error->message, "The script took longer than 1 second to calculate.");
            } else {
                EXPECT_FALSE(rt->error) << rt->error->message;
            }
        }
    }
}

// The clock read at a loop's checkpoint deep in its passes (the 50th
// reading, a jump of 2 s) stops the run on the line the general walk names
// there, whichever form runs the loop: the body's last statement's, the
// statement's of the branch that ran where that is an if.
TEST(PineTimeLimit, ALoopStoppedByTheClockNamesTheGeneralWalksLine) {
    struct Case {
        const char* what;
        const char* src;
        std::uint32_t line;
    } const cases[] = {
        {"a loop's program of one statement",
         "//@version=6\nindicator(\"x\")\nfloat n = 1e300\nfloat s = 0.0\nfor i = 0 to n\n    s += close * "
         "i\nplot(s)\n",
         6},
        // Inner loops of items read and set at their counters, the last
        // set naming its line only where it fails or brings the clock due:
        // the clock read where a large array's items bring it due, and at a
        // checkpoint inside many short loops of a small one.
        {"loops of items that bring the clock due",
         "//@version=6\nindicator(\"x\")\na = array.new_float(2000, 1.5)\nb = array.new_float(2000, 0.0)\n"
         "float s = 0.0\nfor n = 0 to 20000\n    for j = 0 to 99\n        s += array.get(a, j) * 0.5\n"
         "        array.set(b, j, s)\nplot(s)\n",
         9},
        {"many short loops of items",
         "//@version=6\nindicator(\"x\")\na = array.new_float(10, 1.5)\nb = array.new_float(10, 0.0)\n"
         "float s = 0.0\nfor n = 0 to 30000\n    for j = 0 to 9\n        s += array.get(a, j) * 0.5\n"
         "        array.set(b, j, s)\nplot(s)\n",
         9},
        {"a loop's program of two statements",
         "//@version=5\nindicator(\"x\")\nfloat s = 0.0\nfloat t = 0.0\nfor i = 0 to 4000000\n    t := high - i\n"
         "    s := s + t * 0.5\nplot(s)\n",
         7},
        {"a loop ending in an if whose branch doesn't run",
         "//@version=5\nindicator(\"x\")\nfloat s = 0.0\nfor i = 0 to 4000000\n    s += close * i\n    if s < 0\n"
         "        s := 0.0\nplot(s)\n",
         6},
        {"a loop that gives its value",
         "//@version=5\nindicator(\"x\")\nf(int n) =>\n    float s = 0.0\n    for i = 0 to n\n        s := close * i\n"
         "plot(f(4000000))\n",
         7},
        {"a while loop",
         "//@version=5\nindicator(\"x\")\nint i = 0\nfloat s = 0.0\nwhile i < 4000000\n    i += 1\n"
         "    s := close * 2.0\nplot(s)\n",
         7},
    };
    const auto bars = day_bars(3);
    for (const Case& c : cases) {
        for (const bool general : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (general ? ", the general walk" : ", its forms"));
            const auto program = test_gen::forms_compile(c.src, nullptr, general);
            ASSERT_TRUE(program);
            if (general) detail::general_walk_only(const_cast<CompiledScript&>(*program));
            g_clocks = FakeClocks{};
            g_clocks.jump_at = 50;
            g_clocks.jump_wall = g_clocks.jump_cpu = 2'000'000'000;
            auto rt = pine_runtime_new(program, {});
            if (general) detail::general_walk_only(*rt);
            rt->run_time.use_clocks(&kFakeClocks);
            rt->time_limit_ms = 1'000;
            step_bars(*rt, bars, false);
            ASSERT_TRUE(rt->error);
            EXPECT_EQ(rt->error->message, "The script took longer than 1 second to calculate.");
            EXPECT_EQ(rt->error->line, c.line);
        }
    }
}

// A copy of a runtime (a forming bar's, a host's last bar) counts the time
// from its own first reading, never from before it was made.
TEST(PineTimeLimit, ACopyOfARunCountsFromItsOwnFirstReading) {
    const auto program =
        test_script::compiled("//@version=5\nindicator(\"x\")\nx = 0\nfor i = 1 to 20000\n    x += 1\nplot(x)\n");
    const auto bars = day_bars(12);
    auto rt = pine_runtime_new(program, {});
    step_bars(*rt, std::vector<series::Bar>(bars.begin(), bars.begin() + 10), false);
    ASSERT_FALSE(rt->error);
    auto copy = rt->clone_box();
    auto& stepped = static_cast<PineRuntime&>(*copy);
    series::StepOutputs out;
    out.resize(program->plots.size(), program->fills.size());
    stepped.step(series::BarCtx{10, 12, bars[10], 1, core::TimeUnit::Day, false, true, false}, out);
    EXPECT_FALSE(stepped.error) << stepped.error->message;
}

// The real clocks, on a CPU shared with eight threads that spin all along:
// the run takes about nine times its CPU time on the wall. A limit of three
// times what the same run spent on its CPU there (measured crowded, as the
// crowd slows its CPU time too) lets it end, where one counting the wall would
// stop it; a quarter of what it spends alone (sized to a tenth of a second or
// more, far past what the wall counts before the CPU clock is noted) stops it,
// in the limit's words. Its bars' loops read the clock as they go.
TEST(PineTimeLimit, ABusyMachineNeverEndsAnHonestRun) {
    const auto program =
        test_script::compiled("//@version=5\nindicator(\"x\")\nx = 0\nfor i = 1 to 20000\n    x += 1\nplot(x)\n");
    std::vector<series::Bar> bars;
    const auto run_with_limit = [&](std::int64_t limit_ms) {
        auto rt = pine_runtime_new(program, {});
        rt->time_limit_ms = limit_ms;
        step_bars(*rt, bars, false);
        return rt->error;
    };
    std::optional<RunError> alone_error;
    test::CrowdedRun alone;
    for (int n = 64;; n *= 2) {
        bars = day_bars(n);
        alone = test::run_alone([&] { alone_error = run_with_limit(600'000); });
        ASSERT_FALSE(alone_error) << alone_error->message;
        if (alone.cpu_ns >= 100'000'000 || n >= 1 << 16) break;
    }
    const std::int64_t alone_ms = alone.cpu_ns / 1'000'000;
    std::optional<RunError> measured_error;
    const test::CrowdedRun measured = test::run_crowded([&] { measured_error = run_with_limit(600'000); });
    ASSERT_FALSE(measured_error) << measured_error->message;
    const std::int64_t honest_ms = 3 * measured.cpu_ns / 1'000'000;
    struct Case {
        std::int64_t limit_ms;
        bool stops;
    } const cases[] = {{honest_ms, false}, {alone_ms / 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(
            fmt::format("a limit of {} ms for a run of {} ms alone, {} ms on the CPU and {} ms on the wall "
                        "crowded before",
                        c.limit_ms, alone_ms, measured.cpu_ns / 1'000'000, measured.wall_ns / 1'000'000));
        std::optional<RunError> error;
        const test::CrowdedRun crowded = test::run_crowded([&] { error = run_with_limit(c.limit_ms); });
        const std::string how =
            fmt::format("crowded: {} ms on the CPU, {} ms on the wall{}", crowded.cpu_ns / 1'000'000,
                        crowded.wall_ns / 1'000'000, crowded.pinned ? "" : " (not pinned)");
        if (c.stops) {
            ASSERT_TRUE(error) << how;
            EXPECT_EQ(error->message, calc_time_limit_text(c.limit_ms)) << how;
        } else {
            EXPECT_FALSE(error) << error->message << "; " << how;
        }
    }
}

}  // namespace
}  // namespace orv::pine
