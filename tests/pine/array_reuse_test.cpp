// Arrays made by the hundred a bar in a loop, most of them garbage by the
// bar's end and some kept in each way a script can keep one: the lists the
// collection frees are made again (from its pool) while the kept arrays
// still hold their items. Every plot agrees with the general walk and with
// the same sums worked out here, and the heap's accounts (what the memory
// budget reads) are the same on every bar whether the pool keeps lists or not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "pine/run.hpp"
#include "tests/pine/forms_check.hpp"

namespace orv::pine {
namespace {

// Each bar's loop makes kMade arrays, the k-th of 1 + k % 4 items, each
// bar * 1000 + k, so that lists of four sizes come and go.
constexpr int kMade = 200;
double item_of(std::size_t bar, int k) { return double(bar) * 1000.0 + k; }
double items_of(int k) { return double(1 + k % 4); }
double sum_of(std::size_t bar, int k) { return items_of(k) * item_of(bar, k); }

struct Shape {
    const char* what;
    const char* src;
    // Plot `plot`'s value on `bar`.
    std::function<double(std::size_t plot, std::size_t bar)> want;
};

// Arrays of na items but one set: the sum of those set, and the nas.
double one_set_among_nas(std::size_t plot, std::size_t bar) {
    double s = 0, nas = 0;
    for (int k = 0; k < kMade; ++k) s += item_of(bar, k), nas += items_of(k) - 1;
    return plot == 0 ? s : nas;
}

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> rows = {
        {"kept nowhere (every array garbage by the next pass)",
         "//@version=5\nindicator(\"g\")\nfloat total = 0.0\nfor k = 0 to 199\n"
         "    a = array.new_float(1 + k % 4, bar_index * 1000 + k)\n    array.set(a, 0, array.get(a, 0) + 1)\n"
         "    total += array.sum(a)\nplot(total)\n",
         [](std::size_t, std::size_t bar) {
             double s = 0;
             for (int k = 0; k < kMade; ++k) s += sum_of(bar, k) + 1;
             return s;
         }},
        {"grown by push and let go",
         "//@version=5\nindicator(\"g\")\nfloat total = 0.0\nfor k = 0 to 199\n    b = array.new_float(0)\n"
         "    for j = 0 to k % 5\n        array.push(b, j)\n    a = array.new_float(1 + k % 4, bar_index * 1000 + k)\n"
         "    total += array.sum(a) + array.sum(b)\nplot(total)\n",
         [](std::size_t, std::size_t bar) {
             double s = 0;
             for (int k = 0; k < kMade; ++k) s += sum_of(bar, k) + (k % 5) * (k % 5 + 1) / 2;
             return s;
         }},
        {"made with na items, one of them set",
         "//@version=5\nindicator(\"g\")\nfloat total = 0.0\nint nas = 0\nfor k = 0 to 199\n"
         "    float[] a = array.new_float(1 + k % 4)\n"
         "    array.set(a, bar_index % array.size(a), bar_index * 1000 + k)\n    for x in a\n        if na(x)\n        "
         "    nas += 1\n        else\n            total += x\n"
         "plot(total)\nplot(nas)\n",
         one_set_among_nas},
        {"pushed into an array a var keeps",
         "//@version=5\nindicator(\"g\")\nvar keep = array.new<array<float>>()\nfor k = 0 to 199\n"
         "    a = array.new_float(1 + k % 4, bar_index * 1000 + k)\n    if k % 45 == 0\n        array.push(keep, a)\n"
         "float s = 0.0\nfor x in keep\n    s += array.sum(x)\nplot(s)\nplot(array.size(keep))\n",
         [](std::size_t plot, std::size_t bar) {
             double s = 0, count = 0;
             for (std::size_t b = 0; b <= bar; ++b)
                 for (int k = 0; k < kMade; k += 45) s += sum_of(b, k), count += 1;
             return plot == 0 ? s : count;
         }},
        {"stored into an array by array.set",
         "//@version=5\nindicator(\"g\")\nvar slots = array.new<array<float>>(4)\nfloat before = 0.0\n"
         "for x in slots\n    before += na(x) ? 0.0 : array.sum(x)\nfor k = 0 to 199\n"
         "    a = array.new_float(1 + k % 4, bar_index * 1000 + k)\n    if k % 50 < 4\n"
         "        array.set(slots, k % 4, a)\nplot(before)\n",
         [](std::size_t, std::size_t bar) {
             if (bar == 0) return 0.0;
             double s = 0;
             for (int k = 150; k < 154; ++k) s += sum_of(bar - 1, k);
             return s;
         }},
        {"kept in a field",
         "//@version=5\nindicator(\"g\")\ntype Holder\n    float[] items\n"
         "var h = Holder.new(array.new_float(0))\nfloat before = array.sum(h.items)\nfor k = 0 to 199\n"
         "    a = array.new_float(1 + k % 4, bar_index * 1000 + k)\n    if k == bar_index % 200\n"
         "        h.items := a\nplot(before)\nplot(array.sum(h.items))\n",
         [](std::size_t plot, std::size_t bar) {
             if (plot == 1) return sum_of(bar, int(bar % kMade));
             return bar == 0 ? 0.0 : sum_of(bar - 1, int((bar - 1) % kMade));
         }},
        {"returned from a function and kept by a var",
         "//@version=5\nindicator(\"g\")\nmade(n, x) =>\n    r = array.new_float(n, x)\n    r\n"
         "var float[] last = array.new_float(0)\nfloat before = array.sum(last)\nfor k = 0 to 199\n"
         "    a = made(1 + k % 4, bar_index * 1000 + k)\n    if k == 199 - bar_index % 7\n        last := a\n"
         "plot(before)\nplot(array.sum(last))\n",
         [](std::size_t plot, std::size_t bar) {
             if (plot == 1) return sum_of(bar, int(199 - bar % 7));
             return bar == 0 ? 0.0 : sum_of(bar - 1, int(199 - (bar - 1) % 7));
         }},
        {"returned in a tuple",
         "//@version=5\nindicator(\"g\")\npair(n, x) =>\n    r = array.new_float(n, x)\n    [r, array.sum(r)]\n"
         "var float[] kept = array.new_float(0)\nfloat before = array.sum(kept)\nfloat total = 0.0\n"
         "for k = 0 to 199\n    [a, s] = pair(1 + k % 4, bar_index * 1000 + k)\n    total += s\n"
         "    if k == 11\n        kept := a\nplot(before)\nplot(total)\n",
         [](std::size_t plot, std::size_t bar) {
             if (plot == 0) return bar == 0 ? 0.0 : sum_of(bar - 1, 11);
             double s = 0;
             for (int k = 0; k < kMade; ++k) s += sum_of(bar, k);
             return s;
         }},
        {"kept in history by []",
         "//@version=5\nindicator(\"g\")\nfloat[] latest = array.new_float(0)\nfor k = 0 to 199\n"
         "    a = array.new_float(1 + k % 4, bar_index * 1000 + k)\n    if k == 3 + bar_index % 5\n"
         "        latest := a\nfloat[] past = latest[2]\nplot(bar_index >= 2 ? array.sum(past) : -1)\n",
         [](std::size_t, std::size_t bar) { return bar < 2 ? -1.0 : sum_of(bar - 2, int(3 + (bar - 2) % 5)); }},
        {"kept in a map",
         "//@version=5\nindicator(\"g\")\nvar m = map.new<int, array<float>>()\nfloat before = 0.0\n"
         "for x in m.values()\n    before += array.sum(x)\nfor k = 0 to 199\n"
         "    a = array.new_float(1 + k % 4, bar_index * 1000 + k)\n    if k % 67 == 0\n"
         "        m.put(k % 3, a)\nplot(before)\n",
         [](std::size_t, std::size_t bar) {
             if (bar == 0) return 0.0;
             // Keys 0 (k = 0), 1 (k = 67) and 2 (k = 134) of the bar before.
             return sum_of(bar - 1, 0) + sum_of(bar - 1, 67) + sum_of(bar - 1, 134);
         }},
        {"made with na items of a size in an int variable",
         "//@version=5\nindicator(\"g\")\nfloat total = 0.0\nint nas = 0\nfor k = 0 to 199\n"
         "    n = 1 + k % 4\n    float[] a = array.new_float(n)\n"
         "    array.set(a, bar_index % array.size(a), bar_index * 1000 + k)\n    for x in a\n        if na(x)\n        "
         "    nas += 1\n        else\n            total += x\n"
         "plot(total)\nplot(nas)\n",
         one_set_among_nas},
        {"made with na items of a size in a float variable, truncated",
         "//@version=5\nindicator(\"g\")\nfloat total = 0.0\nint nas = 0\nfor k = 0 to 199\n"
         "    float n = 1 + k % 4 + 0.75\n    float[] a = array.new_float(n)\n"
         "    array.set(a, bar_index % array.size(a), bar_index * 1000 + k)\n    for x in a\n        if na(x)\n        "
         "    nas += 1\n        else\n            total += x\n"
         "plot(total)\nplot(nas)\n",
         one_set_among_nas},
    };
    return rows;
}

// A run a bar at a time, with the pool let keep `room` items' room.
struct HeapRun {
    series::StudyOutputs outputs;
    std::optional<RunError> error;
    std::size_t error_bar = SIZE_MAX;
    // Per bar: the heap's accounts, its slots and free ids.
    std::vector<std::vector<std::uint64_t>> accounts;
    bool pool_taken = false;  // a bar took lists from the pool
};

HeapRun run_with_pool(const std::shared_ptr<const CompiledScript>& p, std::size_t room, std::uint64_t limit) {
    const std::vector<series::Bar>& bars = test_gen::forms_bars();
    const std::uint8_t* const flags = test_gen::forms_flags().data();
    const std::size_t n = bars.size();
    const series::BarRun run{bars.data(), flags, test_gen::kFormsFlagged, 0, n, 1, core::TimeUnit::Day, false};
    std::unique_ptr<PineRuntime> rt = pine_runtime_new(p, {});
    rt->time_limit_ms = std::numeric_limits<std::int32_t>::max();
    if (limit) rt->ctx.memory_limit = limit;
    rt->ctx.heap.pool.room = room;
    HeapRun r;
    series::StepOutputs out;
    test_walk::ready_outputs(*p, run.count, r.outputs, out);
    std::size_t done = 0;
    std::size_t held = 0;
    while (done < run.count) {
        rt->step_run(run, done, done + 1, out, r.outputs);
        const PineHeap& h = rt->ctx.heap;
        if (h.pool.held() < held) r.pool_taken = true;
        held = h.pool.held();
        std::vector<std::uint64_t> a = {h.allocations,    h.survivors, h.live_bytes,  h.new_bytes,
                                        h.objects.size(), h.work,      heap_bytes(h), script_memory_bytes(rt->ctx)};
        a.insert(a.end(), h.free_ids.begin(), h.free_ids.end());
        r.accounts.push_back(std::move(a));
        if (r.error_bar == SIZE_MAX && rt->error) {
            r.error_bar = done - 1;
            r.error = rt->error;
        }
    }
    return r;
}

TEST(PineArrayReuse, ArraysMadeInALoopKeepTheirItemsWhereverTheyAreKept) {
    for (const Shape& row : shapes()) {
        const test_gen::FormsCheck c = test_gen::forms_check(row.src);
        ASSERT_TRUE(c.compiled) << row.what << ": " << c.compile_error;
        EXPECT_FALSE(c.mismatch) << row.what << ": " << *c.mismatch;
        EXPECT_FALSE(c.failed) << row.what;
        std::string error;
        const auto p = test_gen::forms_compile(row.src, &error);
        ASSERT_TRUE(p) << error;
        const HeapRun got = run_with_pool(p, ItemPool::kMaxHeld, 0);
        ASSERT_FALSE(got.error) << row.what << ": " << run_error_text(*got.error);
        // Enough arrays are made for collections, after which new arrays
        // take the lists they freed.
        EXPECT_TRUE(got.pool_taken) << row.what;
        for (std::size_t k = 0; k < got.outputs.values.size(); ++k)
            for (std::size_t bar = 0; bar < got.outputs.values[k].size(); ++bar)
                ASSERT_EQ(got.outputs.values[k][bar], row.want(k, bar)) << row.what << ": plot " << k << " bar " << bar;
    }
}

TEST(PineArrayReuse, ThePoolLeavesEveryAccountOfTheHeapAsItWas) {
    for (const Shape& row : shapes()) {
        std::string error;
        const auto p = test_gen::forms_compile(row.src, &error);
        ASSERT_TRUE(p) << error;
        const HeapRun pooled = run_with_pool(p, ItemPool::kMaxHeld, 0);
        const HeapRun plain = run_with_pool(p, 0, 0);
        EXPECT_FALSE(plain.pool_taken);
        ASSERT_EQ(pooled.accounts.size(), plain.accounts.size());
        for (std::size_t bar = 0; bar < plain.accounts.size(); ++bar)
            ASSERT_EQ(pooled.accounts[bar], plain.accounts[bar]) << row.what << ": bar " << bar;
    }
}

// A script that keeps some of what it makes stops at the memory budget on
// the same bar with the same words, the pool keeping lists or not.
TEST(PineArrayReuse, AScriptThatKeepsTooMuchStopsWhereItDidWithoutThePool) {
    const Shape& pushed = shapes()[3];
    std::string error;
    const auto p = test_gen::forms_compile(pushed.src, &error);
    ASSERT_TRUE(p) << error;
    // Budgets it passes on bars 5 to 20, on either line that makes arrays.
    for (const std::uint64_t limit : {75'000ull, 379'687ull, 854'295ull, 1'922'163ull}) {
        const HeapRun pooled = run_with_pool(p, ItemPool::kMaxHeld, limit);
        const HeapRun plain = run_with_pool(p, 0, limit);
        ASSERT_TRUE(plain.error) << limit;
        ASSERT_TRUE(pooled.error) << limit;
        EXPECT_EQ(run_error_text(*pooled.error), run_error_text(*plain.error)) << limit;
        EXPECT_EQ(pooled.error_bar, plain.error_bar) << limit;
        EXPECT_GT(plain.error_bar, 0u) << limit;
    }
}

// Arrays of na items made by the thousand a bar in a loop, of a size alone,
// that reach a limit: the run stops on the bar the script's own arithmetic
// gives, at the line of the call, with the same words whether the pool keeps
// lists or not.
TEST(PineArrayReuse, ArraysOfNaItemsMadeInALoopStopAtTheLimitsWhereTheyDidWithoutThePool) {
    struct Row {
        const char* what;
        const char* src;
        std::uint64_t memory_limit;  // 0: the runtime's own
        const char* words;
        std::size_t bar;  // where it stops, pool or not
    };
    const Row rows[] = {
        // 9,091 items a bar pushed into the kept array: the push that would
        // make its 100,001st item is on bar 10, one before the bar that
        // would end with 100,001 (11 * 9,091).
        {"items pushed past the limit",
         "//@version=5\nindicator(\"g\")\nvar keep = array.new_float(0)\nfor k = 0 to 9090\n"
         "    a = array.new_float(1 + k % 4)\n    array.push(keep, array.size(a))\nplot(array.size(keep))\n",
         0, "Line 6: An array can't have more than 100,000 items.", 10},
        // Sizes of 1 to 4 until bar 20, where one of 100,001 is asked for.
        {"a size past the limit",
         "//@version=5\nindicator(\"g\")\nfloat total = 0.0\nfor k = 0 to 999\n"
         "    n = bar_index == 20 and k == 7 ? 100001 : 1 + k % 4\n    a = array.new_float(n)\n"
         "    total += array.size(a)\nplot(total)\n",
         0, "Line 6: An array can have 0 to 100,000 items (asked for 100001).", 20},
        {"kept arrays past the memory budget",
         "//@version=5\nindicator(\"g\")\nvar keep = array.new<array<float>>()\nfor k = 0 to 999\n"
         "    a = array.new_float(1 + k % 4)\n    if k % 5 == 0\n        array.push(keep, a)\n"
         "plot(array.size(keep))\n",
         1'500'000, "The script uses more than 512 MB of memory.", 9},
    };
    for (const Row& row : rows) {
        std::string error;
        const auto p = test_gen::forms_compile(row.src, &error);
        ASSERT_TRUE(p) << row.what << ": " << error;
        const HeapRun pooled = run_with_pool(p, ItemPool::kMaxHeld, row.memory_limit);
        const HeapRun plain = run_with_pool(p, 0, row.memory_limit);
        ASSERT_TRUE(pooled.error) << row.what;
        ASSERT_TRUE(plain.error) << row.what;
        EXPECT_TRUE(pooled.pool_taken) << row.what;
        EXPECT_EQ(run_error_text(*pooled.error), run_error_text(*plain.error)) << row.what;
        EXPECT_NE(run_error_text(*pooled.error).find(row.words), std::string::npos)
            << row.what << ": " << run_error_text(*pooled.error);
        EXPECT_EQ(pooled.error_bar, plain.error_bar) << row.what;
        EXPECT_EQ(pooled.error_bar, row.bar) << row.what;
    }
}

}  // namespace
}  // namespace orv::pine
