// What a strategy's broker keeps for a script (the ids and comments of its
// orders, entries, trades and fills) counts against the engine's memory
// limit: a script that hands it ever more long texts ends with the memory
// error, measured in a child process over a history of bars, while thousands of
// trades with short comments run as before.
#include <gtest/gtest.h>

#include <string>

#include "script/runner.hpp"
#include "tests/script/script_support.hpp"
#include "tests/support/child_memory.hpp"
#include "tests/support/hang.hpp"

namespace orv::script {
// Named, so that its helpers meet no other test file's in a unity batch.
namespace broker_memory {

using orv::test::ChildRun;
using orv::test::kMeasuresMemory;

ChildRun run_in_child(int kind, const std::string& source, std::size_t bars) {
    const auto bar_list = test::make_bars(bars);
    return orv::test::run_measured_in_child([&] {
        const ScriptRun run = run_script(kind, source, "big.script", bar_list);
        return run.error ? run.error->message : std::string();
    });
}

constexpr int kLuau = 2;
constexpr int kJs = 3;

TEST(ScriptBrokerMemory, LongOrderTextsEndAtTheMemoryLimitWithoutTheMachineFillingUp) {
    // The limit scaled down to 32 MB with texts of 160 KB, each kept cut to
    // what can be shown (16 KB of four-byte characters): unchecked, the broker
    // would still keep about 100 MB over the bars of each script. The time
    // limits stand aside: a slow build reaches the whole run's 5 seconds
    // before the memory limit.
    constexpr std::size_t kLimit = 32u << 20;
    const test::MinuteBudgets budgets(kLimit);
    struct Case {
        const char* name;
        int kind;
        const char* source;
    };
    const Case cases[] = {
        {"Luau entries and closes", kLuau,
         "strategy('big')\nlocal t = string.rep('\U0001F600', 40000)\nfunction on_bar(bar)\n"
         "  strategy.entry('L', strategy.long, {comment = t .. tostring(bar.index)})\n"
         "  strategy.close_all({comment = t .. tostring(bar.index)})\nend\n"},
        {"Luau orders that never fill", kLuau,
         "strategy('big')\nlocal t = string.rep('\U0001F600', 40000)\nfunction on_bar(bar)\n"
         "  strategy.entry('L' .. tostring(bar.index), strategy.long, {limit = 1, comment = t})\nend\n"},
        {"JavaScript entries and closes", kJs,
         "strategy('big')\nconst t = '\U0001F600'.repeat(40000)\nfunction onBar(bar) {\n"
         "  strategy.entry('L', strategy.long, {comment: t + bar.index})\n"
         "  strategy.close_all({comment: t + bar.index})\n}\n"},
        {"JavaScript exits with long ids", kJs,
         "strategy('big')\nconst t = '\U0001F600'.repeat(40000)\nfunction onBar(bar) {\n"
         "  strategy.exit(bar.index + t, '', {stop: 1})\n}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun run = run_in_child(c.kind, c.source, 2000);
        EXPECT_EQ(run.error, kTooMuchMemory);
        EXPECT_GE(run.grown_kb, 0);
        // The engine's limit, the broker's as much again, and room for the rest.
        if (kMeasuresMemory) {
            EXPECT_LT(run.grown_kb, long(3 * kLimit / 1024));
        }
    }
}

TEST(ScriptBrokerMemory, ThousandsOfTradesWithShortCommentsRunAsBefore) {
    const test::MinuteBudgets budgets(32u << 20);
    const auto bars = test::make_bars(6000);
    for (int kind : {kLuau, kJs}) {
        SCOPED_TRACE(kind);
        const char* source = kind == kLuau
                                 ? "strategy('honest')\nfunction on_bar(bar)\n"
                                   "  strategy.entry('L', strategy.long, {comment = 'in ' .. tostring(bar.index)})\n"
                                   "  strategy.close_all({comment = 'out ' .. tostring(bar.index)})\nend\n"
                                 : "strategy('honest')\nfunction onBar(bar) {\n"
                                   "  strategy.entry('L', strategy.long, {comment: 'in ' + bar.index})\n"
                                   "  strategy.close_all({comment: 'out ' + bar.index})\n}\n";
        const ScriptRun run = run_script(kind, source, "honest.script", bars);
        ASSERT_FALSE(run.error) << run.error->text();
        ASSERT_TRUE(run.broker);
        EXPECT_GT(run.broker->closed_trades.size(), 2000u);
    }
}

// The broker's texts and the log lines are held to one sum: each alone fits
// the limit (8 MB: 200 log lines of 16 KB kept, or the ids and comments of
// 200 unfilled orders, twice for the broker's copies), both together do not.
TEST(ScriptBrokerMemory, TheBrokersTextsAndTheLogLinesShareOneLimit) {
    const test::MinuteBudgets budgets(8u << 20);
    const auto bars = test::make_bars(400);
    const std::string head = "strategy('sum')\nlocal t = string.rep('\U0001F600', 4096)\nfunction on_bar(bar)\n";
    const std::string orders =
        "  if bar.index < 200 then strategy.entry('L' .. tostring(bar.index), strategy.long, {limit = 1, "
        "comment = t}) end\n";
    const std::string logs = "  log(t)\n";
    struct Row {
        const char* what;
        std::string body;
        bool ends;
    } rows[] = {
        {"orders alone", orders, false},
        {"log lines alone", logs, false},
        {"both", orders + logs, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const ScriptRun run = run_script(kLuau, head + r.body + "end\n", "sum.script", bars);
        if (r.ends) {
            ASSERT_TRUE(run.error);
            EXPECT_EQ(run.error->message, kTooMuchMemory);
        } else {
            EXPECT_FALSE(run.error) << run.error->text();
        }
    }
}

}  // namespace broker_memory
}  // namespace orv::script
