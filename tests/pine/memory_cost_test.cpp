// What objects really cost the machine, against what the process's account
// of script memory allows: copies of scripts that keep making objects of
// every kind (linked user types, arrays, maps and matrices of each element
// kind, drawings) run as charts run them, each with the copy its forming bar
// takes, in a child process whose peak resident memory must stay near the
// account however many copies run.
#include <gtest/gtest.h>

#include <cstdio>
#include <malloc.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/script_memory.hpp"
#include "pine/compile.hpp"
#include "pine/run.hpp"
#include "series/study.hpp"
#include "tests/support/child_memory.hpp"
#include "tests/support/hang.hpp"

namespace orv::pine {
namespace {

using orv::test::kMeasuresMemory;

// The budget scaled down to 24 MB a script and the account to 64 MB, as the
// process's 512 MB and 1,280 MB are.
constexpr std::uint64_t kCostLimit = 24ull << 20;
constexpr std::uint64_t kCostAccount = 64ull << 20;
constexpr std::size_t kCostBars = 400;

struct CostCase {
    const char* name;
    const char* body;
};

const CostCase kCostCases[] = {
    {"linked user types kept",
     "type Node\n    float v\n    Node next\nvar Node head = na\nfor i = 0 to 2000\n    head := Node.new(close, head)\n"
     "plot(close)\n"},
    {"linked user types made and dropped",
     "type Node\n    float v\n    Node next\nvar keep = array.new<Node>()\nNode head = na\nfor i = 0 to 2000\n"
     "    head := Node.new(close, head)\nkeep.push(head)\nplot(close)\n"},
    {"arrays of floats",
     "var a = array.new<array<float>>()\nfor i = 0 to 500\n    a.push(array.new_float(3, close))\n"
     "plot(close)\n"},
    {"arrays of ints",
     "var a = array.new<array<int>>()\nfor i = 0 to 500\n    a.push(array.new_int(2, i))\nplot(close)\n"},
    {"arrays of bools",
     "var a = array.new<array<bool>>()\nfor i = 0 to 500\n    a.push(array.new_bool(1, true))\nplot(close)\n"},
    {"arrays of colors",
     "var a = array.new<array<color>>()\nfor i = 0 to 500\n    a.push(array.new_color(2, color.red))\nplot(close)\n"},
    {"arrays of strings",
     "var a = array.new<array<string>>()\nfor i = 0 to 500\n    a.push(array.new_string(2, \"ab\"))\nplot(close)\n"},
    {"arrays of objects",
     "type P\n    float x\nvar a = array.new<array<P>>()\nfor i = 0 to 300\n    a.push(array.from(P.new(i)))\n"
     "plot(close)\n"},
    {"maps of int to float",
     "var a = array.new<map<int, float>>()\nfor i = 0 to 500\n    m = map.new<int, float>()\n    m.put(i, close)\n"
     "    a.push(m)\nplot(close)\n"},
    {"maps of string to int",
     "var a = array.new<map<string, int>>()\nfor i = 0 to 500\n    m = map.new<string, int>()\n    m.put(\"k\", i)\n"
     "    a.push(m)\nplot(close)\n"},
    {"growing maps",
     "var a = array.new<map<int, float>>()\nif bar_index % 40 == 0\n    a.push(map.new<int, float>())\n"
     "for i = 0 to 500\n    a.last().put(bar_index * 1000 + i, close)\nplot(close)\n"},
    {"matrices of floats",
     "var a = array.new<matrix<float>>()\nfor i = 0 to 500\n    a.push(matrix.new<float>(2, 2, close))\nplot(close)\n"},
    {"matrices of ints",
     "var a = array.new<matrix<int>>()\nfor i = 0 to 500\n    a.push(matrix.new<int>(1, 3, i))\nplot(close)\n"},
    {"matrices of bools",
     "var a = array.new<matrix<bool>>()\nfor i = 0 to 500\n    a.push(matrix.new<bool>(1, 1, true))\nplot(close)\n"},
    {"matrices of strings",
     "var a = array.new<matrix<string>>()\nfor i = 0 to 500\n    a.push(matrix.new<string>(1, 2, "
     "\"s\"))\nplot(close)\n"},
    {"labels kept in an array",
     "var a = array.new<label>()\nfor i = 0 to 200\n    a.push(label.new(bar_index, close, \"t\"))\nplot(close)\n"},
    {"lines kept in an array",
     "var a = array.new<line>()\nfor i = 0 to 200\n    a.push(line.new(bar_index, close, bar_index + 1, close))\n"
     "plot(close)\n"},
    {"boxes kept in an array",
     "var a = array.new<box>()\nfor i = 0 to 200\n    a.push(box.new(bar_index, close, bar_index + 1, close - 1))\n"
     "plot(close)\n"},
};

// `copies` charts of the script, each stepped on a thread of its own over
// the bars with the forming bar's copy, all drawing from one account and kept
// until every one has ended; the child then tells what the account holds and
// what the allocator hands out, past their bounds.
// What the allocator has handed out and not had back, in every arena.
std::uint64_t malloc_held() {
    const auto m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
}

orv::test::ChildRun run_charts(const std::string& body, std::size_t copies) {
    CompileEnv env;
    env.symbol.ticker_id = "TEST:COST";
    env.symbol.timezone = "UTC";
    auto compiled = compile_script(
        "//@version=6\nindicator(\"cost\", max_labels_count = 500, max_lines_count = 500, "
        "max_boxes_count = 500)\n" +
            body,
        "t", env);
    if (!compiled) return {"compile: " + pine_error_fmt(compiled.error())};
    std::vector<series::Bar> bars;
    for (std::size_t i = 0; i < kCostBars; ++i) {
        const double c = 100.0 + double(i % 17);
        bars.push_back(series::Bar{1704067200000 + std::int64_t(i) * 86400000, c, c + 1, c - 1, c, 1000});
    }
    return orv::test::run_measured_in_child([&]() -> std::string {
        const std::uint64_t before = malloc_held();
        base::ScriptMemoryAccount account(kCostAccount);
        std::vector<series::StudyInstance> charts;
        for (std::size_t k = 0; k < copies; ++k) {
            charts.push_back(series::create_study(*compiled->study, series::Inputs{}));
            auto* rt = dynamic_cast<PineRuntime*>(charts.back().state.get());
            if (!rt) return "not a Pine study";
            rt->ctx.memory_grant = base::ScriptMemoryGrant(account);
            rt->ctx.memory_limit = kCostLimit;
            rt->time_limit_ms = orv::test::kHangDeadline.count();
        }
        std::vector<std::thread> threads;
        for (auto& chart : charts)
            threads.emplace_back([&chart, &bars] {
                series::compute_study(chart, bars.data(), bars.size(), nullptr, 0, 1, core::TimeUnit::Day);
            });
        for (auto& t : threads) t.join();
        for (const auto& chart : charts) {
            const auto error = series::study_run_error(chart);
            if (error && !error->ends_with(kMemoryLimitText) && !error->ends_with(kSharedMemoryText)) return *error;
        }
        if (account.used() > account.capacity())
            return "the account holds " + std::to_string(account.used() >> 10) + " kB";
        // The account, what its counts leave out (the allocator's own
        // keeping, a thread's arena) and room for the rest.
        const std::uint64_t held = malloc_held() - before;
        if (kMeasuresMemory && held > kCostAccount * 7 / 5 + (4ull << 20))
            return "the copies hold " + std::to_string(held >> 10) + " kB";
        return "";
    });
}

TEST(PineMemoryCost, NoNumberOfChartsTakesTheProcessPastItsAccount) {
    for (const CostCase& c : kCostCases)
        for (const std::size_t copies : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + " x" + std::to_string(copies));
            const auto run = run_charts(c.body, copies);
            EXPECT_EQ(run.error, "");
        }
}

}  // namespace
}  // namespace orv::pine
