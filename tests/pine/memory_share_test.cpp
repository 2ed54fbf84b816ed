// Many scripts at once draw from one account of script memory: copies of a
// runaway script on threads, as a layout's charts or the screener run them,
// each end at their own budget or with the shared account's message, and the
// account neither passes its size nor keeps anything once they are gone.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/script_memory.hpp"
#include "pine/compile.hpp"
#include "pine/run.hpp"
#include "tests/pine/script_support.hpp"
#include "tests/support/hang.hpp"

namespace orv::pine {
namespace {

std::shared_ptr<const CompiledScript> shared_script_of(const std::string& src) { return test_script::compiled(src); }

// Steps `bars` bars, stopping at the first error.
void run_bars(PineRuntime& rt, int bars) {
    series::StepOutputs row;
    row.resize(rt.program->plots.size(), rt.program->fills.size());
    for (int i = 0; i < bars && !rt.error; ++i) {
        row.reset();
        const double c = 100.0 + double(i % 17);
        const series::Bar b{1704067200000 + std::int64_t(i) * 86400000, c, c + 1, c - 1, c, 1000};
        rt.step(series::BarCtx{std::uint64_t(i), std::uint64_t(bars), b, 1, core::TimeUnit::Day, false, false, false},
                row);
    }
}

bool memory_text(const std::string& error) {
    return error.ends_with(kMemoryLimitText) || error.ends_with(kSharedMemoryText);
}

// The budget scaled down to 8 MB a script (12 MB within a bar) and the
// process's account to 40 MB: two copies fit, four and eight do not.
constexpr std::uint64_t kLimit = 8ull << 20;
constexpr std::uint64_t kAccount = 40ull << 20;
// Far more than the texts of the cases below.
constexpr std::uint64_t kOneCall = 1ull << 20;

struct HostileCase {
    const char* name;
    const char* body;
    int bars;
};
const HostileCase kHostile[] = {
    {"array.push of texts",
     "var s = str.repeat(\"x\", 10000)\nvar a = array.new_string()\nfor i = 0 to 200\n"
     "    a.push(s + str.tostring(i))\nplot(a.size())\n",
     50},
    {"matrix<string> rows",
     "var s = str.repeat(\"x\", 10000)\nvar m = matrix.new<string>(0, 10)\nfor i = 0 to 20\n"
     "    m.add_row(m.rows(), array.new_string(10, s + str.tostring(bar_index * 100 + i)))\nplot(m.rows())\n",
     50},
    {"array of user-type objects",
     "type Item\n    string name\n    float value\nvar s = str.repeat(\"x\", 10000)\nvar items = array.new<Item>()\n"
     "for i = 0 to 200\n    items.push(Item.new(s + str.tostring(i), i))\nplot(items.size())\n",
     50},
    {"user-type text fields set in place",
     "type Item\n    string name\nvar s = str.repeat(\"x\", 10000)\nvar items = array.new<Item>()\n"
     "for i = 0 to 50\n    items.push(Item.new(\"\"))\nfor it in items\n    it.name := s + str.tostring(bar_index)\n"
     "plot(items.size())\n",
     200},
    {"map with long keys",
     "var s = str.repeat(\"k\", 10000)\nvar m = map.new<string, int>()\nfor i = 0 to 200\n"
     "    m.put(s + str.tostring(bar_index * 1000 + i), i)\nplot(m.size())\n",
     50},
    {"box texts",
     "var s = str.repeat(\"b\", 100000)\nfor i = 0 to 20\n    b = box.new(bar_index, 1, bar_index, 0)\n"
     "    box.set_text(b, s + str.tostring(bar_index * 100 + i))\nplot(close)\n",
     100},
    {"label texts",
     "var s = str.repeat(\"l\", 100000)\nfor i = 0 to 20\n"
     "    label.new(bar_index, close, s + str.tostring(bar_index * 100 + i))\nplot(close)\n",
     100},
    {"var state growth",
     "type Holder\n    array<float> values\nvar held = array.new<Holder>()\n"
     "held.push(Holder.new(array.new_float(20000, bar_index)))\nplot(held.size())\n",
     200},
    // Each kept cut to what can be shown, the newest 500 of each, as long as they may be.
    {"pending alerts and log lines",
     "for i = 0 to 200\n    s = str.repeat(\"\U0001F600\", 5000) + str.tostring(bar_index * 1000 + i)\n"
     "    alert(s)\n    log.info(s)\nplot(close)\n",
     200},
    // Bounded scripts finish whatever the others take.
    {"a moving average", "plot(ta.sma(close, 10))\n", 200},
};

TEST(PineMemoryShare, CopiesOnThreadsShareOneAccountAndGiveItBack) {
    for (const auto& c : kHostile) {
        auto script = shared_script_of(std::string("//@version=5\nindicator(\"x\", max_boxes_count = 500, "
                                                   "max_labels_count = 500)\n") +
                                       c.body);
        ASSERT_TRUE(script) << c.name;
        for (const std::size_t copies : {2u, 4u, 8u}) {
            base::ScriptMemoryAccount account(kAccount);
            std::vector<std::unique_ptr<PineRuntime>> runs;
            for (std::size_t k = 0; k < copies; ++k) {
                runs.push_back(pine_runtime_new(script, {}));
                runs.back()->ctx.memory_grant = base::ScriptMemoryGrant(account);
                runs.back()->ctx.memory_limit = kLimit;
                runs.back()->time_limit_ms = orv::test::kHangDeadline.count();
            }
            // Every copy is kept until all have ended, as the charts of a layout keep theirs.
            std::vector<std::thread> threads;
            for (auto& rt : runs) threads.emplace_back([&rt, &c] { run_bars(*rt, c.bars); });
            for (auto& t : threads) t.join();
            std::size_t shared_refusals = 0;
            for (const auto& rt : runs) {
                const std::string error = rt->error ? run_error_text(*rt->error) : "";
                EXPECT_TRUE(error.empty() || memory_text(error)) << c.name << " x" << copies << ": " << error;
                if (error.ends_with(kSharedMemoryText)) ++shared_refusals;
                // What a script holds is within what it took from the account
                // and what its last built-in call made before the check after it.
                EXPECT_LE(script_memory_bytes(rt->ctx), rt->ctx.memory_grant.bytes() + kOneCall)
                    << c.name << " x" << copies;
            }
            EXPECT_LE(account.peak(), kAccount) << c.name << " x" << copies;
            // Copies that each would end at their own budget cannot all fit in the account.
            if (std::string_view(c.name) != "a moving average" && copies * kLimit > kAccount) {
                EXPECT_GT(shared_refusals, 0u) << c.name << " x" << copies;
            }
            if (copies * (kLimit + kLimit / 2) <= kAccount) {
                EXPECT_EQ(shared_refusals, 0u) << c.name << " x" << copies;
            }
            runs.clear();
            EXPECT_EQ(account.used(), 0u) << c.name << " x" << copies;
        }
    }
}

TEST(PineMemoryShare, RunsThatEndGiveTheProcessAccountBack) {
    // The process's own account: many runs, hostile and copied as a chart's
    // forming bar copies its script, leave it as they found it.
    base::ScriptMemoryAccount& account = base::script_memory_account();
    const std::uint64_t before = account.used();
    for (const auto& c : kHostile) {
        auto script = shared_script_of(std::string("//@version=5\nindicator(\"x\")\n") + c.body);
        ASSERT_TRUE(script) << c.name;
        for (int round = 0; round < 3; ++round) {
            auto rt = pine_runtime_new(script, {});
            rt->ctx.memory_limit = kLimit;
            rt->time_limit_ms = orv::test::kHangDeadline.count();
            run_bars(*rt, c.bars / 2);
            auto copy = std::make_unique<PineRuntime>(*rt);
            run_bars(*copy, c.bars);
        }
        EXPECT_EQ(account.used(), before) << c.name;
    }
}

}  // namespace
}  // namespace orv::pine
