// What a runaway script costs the machine: scripts that keep ever more long
// texts run as a chart runs them (every bar, then the forming bar's copy and
// its drawings) in a child process, which reports the script's error and how
// far its resident memory grew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pine/compile.hpp"
#include "pine/run.hpp"
#include "series/study.hpp"
#include "tests/support/child_memory.hpp"
#include "tests/support/hang.hpp"

namespace orv::pine {
namespace {

using orv::test::ChildRun;
using orv::test::kMeasuresMemory;

ChildRun run_in_child(const std::string& source, std::size_t bars, std::uint64_t limit) {
    CompileEnv env;
    env.symbol.ticker_id = "TEST:DEMO";
    env.symbol.timezone = "UTC";
    auto compiled = compile_script(source, "t", env);
    if (!compiled) return {"compile: " + pine_error_fmt(compiled.error())};
    std::vector<series::Bar> bar_list;
    for (std::size_t i = 0; i < bars; ++i) {
        const double c = 100.0 + double(i % 17);
        bar_list.push_back(series::Bar{1704067200000 + std::int64_t(i) * 86400000, c, c + 1, c - 1, c, 1000});
    }
    return orv::test::run_measured_in_child([&]() -> std::string {
        series::StudyInstance inst = series::create_study(*compiled->study, series::Inputs{});
        auto* rt = dynamic_cast<PineRuntime*>(inst.state.get());
        if (!rt) return "not a Pine study";
        rt->ctx.memory_limit = limit;
        rt->time_limit_ms = orv::test::kHangDeadline.count();
        series::compute_study(inst, bar_list.data(), bar_list.size(), nullptr, 0, 1, core::TimeUnit::Day);
        return rt->error ? run_error_text(*rt->error) : "";
    });
}

TEST(PineMemory, ScriptsThatKeepLongTextsEndAtTheBudgetWithoutTheMachineFillingUp) {
    // The budget scaled down to 32 MB with texts of 160 KB: unchecked, every
    // bar of the first two scripts would keep 320 MB, the label script 80 MB
    // in each copy of its labels; the strategies' comments, cut to what can be
    // shown where they enter, still reach it over their 6,000 bars.
    constexpr std::uint64_t kLimit = 32ull << 20;
    struct Case {
        const char* name;
        const char* source;
        std::size_t bars;
        bool ends_at_budget = true;
    };
    const Case cases[] = {
        {"array.push",
         "//@version=5\nindicator(\"pushbig\")\nvar s = \"abcdefghij\"\nvar a = array.new_string()\n"
         "if barstate.isfirst\n    for i = 0 to 13\n        s := s + s\nfor i = 0 to 2000\n"
         "    a.push(s + str.tostring(i))\nplot(a.size())\n",
         20},
        {"map.put",
         "//@version=5\nindicator(\"mapbig\")\nvar s = \"abcdefghij\"\nvar m = map.new<int, string>()\n"
         "if barstate.isfirst\n    for i = 0 to 13\n        s := s + s\nfor i = 0 to 2000\n"
         "    m.put(bar_index * 10000 + i, s + str.tostring(i))\nplot(m.size())\n",
         20},
        {"label.new",
         "//@version=5\nindicator(\"labelbig\", max_labels_count = 500)\nvar t = \"abcdefghij\"\n"
         "if barstate.isfirst\n    for i = 0 to 13\n        t := t + t\n"
         "label.new(bar_index, close, t + str.tostring(bar_index))\nplot(close)\n",
         400},
        // The broker keeps each comment in the order, the entry, its fills and the trade.
        {"strategy comments",
         "//@version=5\nstrategy(\"commentbig\")\nvar t = \"abcdefghij\"\n"
         "if barstate.isfirst\n    for i = 0 to 13\n        t := t + t\n"
         "strategy.entry(\"L\", strategy.long, comment = t + str.tostring(bar_index))\n"
         "strategy.close_all(comment = t + str.tostring(bar_index))\nplot(close)\n",
         6000},
        {"strategy orders that never fill",
         "//@version=5\nstrategy(\"pendingbig\")\nvar t = \"abcdefghij\"\n"
         "if barstate.isfirst\n    for i = 0 to 13\n        t := t + t\n"
         "strategy.entry(\"L\" + str.tostring(bar_index), strategy.long, limit = 1, comment = t)\nplot(close)\n",
         6000},
        // Thousands of trades with short comments run as before.
        {"strategy short comments",
         "//@version=5\nstrategy(\"honest\")\n"
         "strategy.entry(\"L\", strategy.long, comment = \"in \" + str.tostring(bar_index))\n"
         "strategy.close_all(comment = \"out \" + str.tostring(bar_index))\nplot(strategy.closedtrades)\n",
         6000, false},
        // Long texts given as style names are not kept at all.
        {"label.set_style",
         "//@version=5\nindicator(\"stylebig\", max_labels_count = 500)\nvar t = \"abcdefghij\"\n"
         "var labels = array.new<label>()\nif barstate.isfirst\n    for i = 0 to 13\n        t := t + t\n"
         "    for i = 0 to 499\n        labels.push(label.new(i, close))\nfor l in labels\n"
         "    l.set_style(t + str.tostring(bar_index))\nplot(close)\n",
         20, false},
    };
    for (const auto& c : cases) {
        const ChildRun run = run_in_child(c.source, c.bars, kLimit);
        if (c.ends_at_budget)
            EXPECT_NE(run.error.find("The script uses more than 512 MB of memory."), std::string::npos)
                << c.name << ": " << run.error;
        else EXPECT_EQ(run.error, "") << c.name;
        // The budget, half of it again within a bar, and room for the rest:
        // neither copies of the texts nor texts the count missed.
        EXPECT_GE(run.grown_kb, 0) << c.name;
        if (kMeasuresMemory) {
            EXPECT_LT(run.grown_kb, long(2 * kLimit / 1024)) << c.name;
        }
    }
}

}  // namespace
}  // namespace orv::pine
