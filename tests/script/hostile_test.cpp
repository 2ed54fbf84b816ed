// Hostile scripts: each shape that once got out of the sandbox or past its
// limits must end as a script error (or, where the work is harmless, finish),
// with the program alive. A run that never ends fails after a hang deadline.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "pine/run.hpp"
#include "script/runner.hpp"
#include "tests/script/script_support.hpp"
#include "tests/support/crowded_cpu.hpp"

namespace orv::script {
namespace {

// Limit: the memory or the time limit, whichever a busy machine meets first.
// Ends: any end at all, a result or an error (the short budgets may cut a
// long text's compile); only a run that never ends fails.
enum class End { TooLong, Memory, Limit, Error, Ok, Ends };

struct Hostile {
    int kind;  // 2 Luau, 3 JavaScript, 4 TypeScript
    const char* what;
    std::string source;
    End end;
    const char* message = nullptr;  // for End::Error: a part of the message
};

std::string luau_bar(std::string body) { return "function on_bar(bar)\n" + body + "\nend\n"; }
std::string js_bar(std::string body) { return "function onBar(bar) {\n" + body + "\n}\n"; }
std::string nested(const char* open, const char* inner, const char* close, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += open;
    s += inner;
    for (int i = 0; i < n; ++i) s += close;
    return s;
}

std::vector<Hostile> hostile_scripts() {
    return {
        // Ways out
        {2, "a C function of the host from a stack level",
         "local entered = false\n" +
             luau_bar("if entered then return end\nentered = true\n"
                      "for l = 1, 12 do\n  local f = debug.info(l, 'f')\n"
                      "  if f then pcall(f); pcall(f, vector.create(1, 2, 3)); pcall(f, __orv_ta_site_list(3)[2]) end\n"
                      "end\nerror('done')"),
         End::Error, "done"},
        {2, "buffer.fill with a count that wraps",
         luau_bar("buffer.fill(buffer.create(4096), 2048, 0x41, 2^64 - 2048)"), End::Error, "out of bounds"},
        {2, "buffer.fill with a negative count", luau_bar("buffer.fill(buffer.create(16), 1, 65, -1)"), End::Error,
         "out of bounds"},
        {2, "buffer.copy with a huge source offset",
         luau_bar("buffer.copy(buffer.create(8), 0, buffer.create(8), 2^63, 1)"), End::Error, "out of bounds"},
        {2, "buffer.readstring with a NaN count", luau_bar("buffer.readstring(buffer.create(8), 0, 0/0)"), End::Error,
         "out of bounds"},
        {2, "buffer.writestring with a negative count", luau_bar("buffer.writestring(buffer.create(8), 0, 'abc', -1)"),
         End::Error, "overflow"},
        {2, "buffer.create of an infinite size", luau_bar("buffer.create(1/0)"), End::Error, "too large"},
        {2, "buffer.writef32 and vectors past the float range",
         luau_bar("local b = buffer.create(4)\nbuffer.writef32(b, 0, 1e300)\nassert(buffer.readf32(b, 0) == 1/0)\n"
                  "buffer.writeu32(b, 0, 0/0)\nassert(vector.create(1e300, 0, 0).x == 1/0)"),
         End::Ok},
        {2, "20,000 nested parentheses", "local x = " + nested("(", "1", ")", 20000) + luau_bar(""), End::Error,
         "chunk has too many syntax levels"},
        {2, "20,000 nested braces", "local x = " + nested("{", "", "}", 20000) + luau_bar(""), End::Error,
         "chunk has too many syntax levels"},
        {2, "20,000 nested blocks", nested("do ", "", " end", 20000) + luau_bar(""), End::Error,
         "chunk has too many syntax levels"},
        {2, "20,000 unary minus signs", "local x = " + nested("- ", "1", "", 20000) + "\n" + luau_bar(""), End::Error,
         "chunk has too many syntax levels"},
        {2, "a loop with 100,000 breaks and a continue",
         "local x = false\nwhile true do\n  if x then continue end\n" +
             nested("if x then break end\n", "", "", 100000) + "  break\nend\n" + luau_bar(""),
         End::Ends},
        {2, "a chain of 20,000 floor divisions", "local x = 1" + nested(" // 1", "", "", 20000) + "\n" + luau_bar(""),
         End::Error, "syntax levels"},
        {2, "a newproxy finaliser", luau_bar("local p = newproxy(true)"), End::Error, "nil value"},
        {4, "a type nested 100,000 levels deep", "let x: " + nested("keyof ", "T", "", 100000) + " = 1\n" + js_bar(""),
         End::Error, "nested too deeply"},
        {4, "a function type nested 100,000 levels deep",
         "let f: " + nested("() => ", "void", "", 100000) + " = null\n" + js_bar(""), End::Error, "nested too deeply"},
        {3, "100,000 nested parentheses", "let x = " + nested("(", "1", ")", 100000) + "\n" + js_bar(""), End::Error,
         "stack"},
        // Past the time limit
        {2, "an endless loop inside pcall", luau_bar("while true do pcall(function() while true do end end) end"),
         End::TooLong},
        {2, "an endless loop inside xpcall with an endless handler",
         luau_bar("while true do xpcall(function() while true do end end, function() while true do end end) end"),
         End::TooLong},
        {2, "an endless loop in a resumed coroutine",
         luau_bar("while true do coroutine.resume(coroutine.create(function() while true do end end)) end"),
         End::TooLong},
        {2, "an endless loop in a wrapped coroutine", luau_bar("coroutine.wrap(function() while true do end end)()"),
         End::TooLong},
        {2, "pcall inside a coroutine",
         luau_bar(
             "local co = coroutine.wrap(function() while true do pcall(function() while true do end end) end end)\n"
             "while true do pcall(co) end"),
         End::TooLong},
        {2, "an endless __index",
         luau_bar("local t = setmetatable({}, {__index = function() while true do end end})\nlocal x = t.x"),
         End::TooLong},
        {2, "an endless comparator", luau_bar("table.sort({3, 2, 1}, function() while true do end end)"), End::TooLong},
        {2, "an endless gsub replacement", luau_bar("string.gsub('abc', '%w', function() while true do end end)"),
         End::TooLong},
        {2, "an endless __tostring",
         luau_bar("tostring(setmetatable({}, {__tostring = function() while true do end end}))"), End::TooLong},
        {2, "an endless top level", "while true do end\n" + luau_bar(""), End::TooLong},
        {2, "a __gc on a table",
         luau_bar("setmetatable({}, {__gc = function() while true do end end})\ncollectgarbage()"), End::Ok},
        // Past the memory limit and work in one call
        {2, "string.rep of an empty text", luau_bar("assert(string.rep('', 2^31 - 1) == '')"), End::Ok},
        {2, "string.rep past the budget", luau_bar("local s = string.rep('x', 2^30)"), End::Memory},
        {2, "string.rep of 2^40", luau_bar("local s = string.rep('x', 2^40)"), End::Memory},
        {2, "a doubling string", luau_bar("local s = 'x'\nwhile true do s = s .. s end"), End::Limit},
        {2, "big copies of a string", luau_bar("local s = string.rep('x', 2^22)\nwhile true do local t = s .. s end"),
         End::TooLong},
        {2, "big buffers", luau_bar("while true do local b = buffer.create(2^22) end"), End::Limit},
        {2, "insert at the front of a long array",
         luau_bar("local t = table.create(500000, 1)\nwhile true do table.insert(t, 1, 0); table.remove(t, 1) end"),
         End::TooLong},
        {2, "a long sort",
         luau_bar("local t = {}\nfor i = 1, 1e6 do t[i] = -i end\nwhile true do table.sort(t); table.sort(t, "
                  "function(a, b) return a > b end) end"),
         End::Limit},
        {2, "insert far below the array", luau_bar("table.insert({}, -2^31, 1)"), End::Error, "out of bounds"},
        {2, "a growing table", luau_bar("local t = {}\nfor i = 1, 1e9 do t[i] = i end"), End::Limit},
        {2, "deep recursion", luau_bar("local function f() return f() + 1 end\nf()"), End::Error, "stack overflow"},
        // A long text kept ever more often: each copy counts against the budget.
        {2, "new copies of a long text kept in a table",
         "local kept = {}\nlocal s = 'abcdefghij'\nfor i = 1, 14 do s = s .. s end\n" +
             luau_bar("for i = 0, 2000 do kept[#kept + 1] = s .. tostring(i) end"),
         End::Memory},
        {2, "new copies of a long text kept as table values by key",
         "local kept = {}\nlocal s = 'abcdefghij'\nfor i = 1, 14 do s = s .. s end\n" +
             luau_bar("for i = 0, 2000 do kept[bar.index * 10000 + i] = s .. tostring(i) end"),
         End::Memory},
        {2, "recursion through __index",
         luau_bar("local t = {}\nsetmetatable(t, {__index = function(s, k) return s[k] end})\nlocal x = t.x"),
         End::Error, "stack overflow"},
        // JavaScript
        {3, "join of a huge sparse array", js_bar("new Array(2**32 - 1).join('')"), End::TooLong},
        {3, "reverse of a huge length", js_bar("Array.prototype.reverse.call({length: 2**53 - 1})"), End::TooLong},
        {3, "copyWithin of a huge length", js_bar("Array.prototype.copyWithin.call({length: 2**53 - 1}, 0, 1)"),
         End::TooLong},
        {3, "sort of a huge sparse array", js_bar("const a = []\na.length = 2**32 - 1\na.sort()"), End::TooLong},
        {3, "sort of a long array without a comparator",
         js_bar("const a = []\nfor (let i = 0; i < 400000; i++) a.push(i)\nfor (;;) a.sort()"), End::Limit},
        {3, "sort of a long typed array without a comparator",
         js_bar("const a = new Float64Array(1500000)\nfor (let i = 0; i < 4; i++) a.fill(i, i * 350000)\nfor (;;) "
                "a.sort()"),
         End::Limit},
        {3, "String.raw of a huge length", js_bar("String.raw({raw: {length: 2**32}})"), End::Limit},
        {3, "fill of a huge length", js_bar("Array.prototype.fill.call({length: 2**32}, 0)"), End::Limit},
        {3, "lastIndexOf of a huge length", js_bar("Array.prototype.lastIndexOf.call({length: 2**53 - 1}, 1)"),
         End::TooLong},
        {3, "normalize of a long text", js_bar("'x'.repeat(2**20 + 1).normalize('NFD')"), End::Error,
         "normalize() takes texts"},
        {3, "an endless loop inside try", js_bar("for (;;) { try { for (;;) {} } catch (e) {} }"), End::TooLong},
        {3, "an endless getter of state", js_bar("state = {get x() { for (;;) {} }}"), End::TooLong},
        {3, "an endless getter in a host call's argument", js_bar("log({get x() { for (;;) {} }})"), End::TooLong},
        {3, "an endless proxy trap in a host call's argument",
         js_bar("log(new Proxy({}, {ownKeys() { for (;;) {} }}))"), End::TooLong},
        {3, "an endless prepareStackTrace",
         js_bar("Error.prepareStackTrace = () => { for (;;) {} }\nthrow new Error('x')"), End::TooLong},
        {3, "an endless async function", js_bar("(async () => { for (;;) {} })()"), End::TooLong},
        {3, "an endless toJSON", js_bar("JSON.stringify({toJSON() { for (;;) {} }})"), End::TooLong},
        {3, "an endless top level", "for (;;) {}\n" + js_bar(""), End::TooLong},
        {3, "a doubling string", js_bar("let s = 'x'\nfor (;;) s += s"), End::Error, "string too long"},
        {3, "big copies of a string", js_bar("const s = 'x'.repeat(2**22)\nfor (;;) s.split('').join('')"), End::Limit},
        {3, "a growing array", js_bar("const a = []\nfor (let i = 0; ; i++) a.push(i)"), End::Limit},
        {3, "deep recursion", js_bar("function f() { return f() + 1 }\nf()"), End::Error, "stack"},
        // A joined text shares the long one it starts with, so keeping many
        // costs little; texts made anew are copies, each counted.
        {3, "joins of a long text kept in an array",
         "const kept = []\nlet s = 'abcdefghij'\nfor (let i = 0; i < 14; i++) s += s\n" +
             js_bar("for (let i = 0; i <= 2000; i++) kept.push(s + String(i))"),
         End::Ok},
        {3, "new copies of a long text kept in an array",
         "const kept = []\nlet s = 'abcdefghij'\nfor (let i = 0; i < 14; i++) s += s\n" +
             js_bar("for (let i = 0; i <= 2000; i++) kept.push((s + String(i)).toLowerCase())"),
         End::Memory},
        {3, "new copies of a long text kept in a map",
         "const kept = new Map()\nlet s = 'abcdefghij'\nfor (let i = 0; i < 14; i++) s += s\n" +
             js_bar("for (let i = 0; i <= 2000; i++) kept.set(bar.index * 10000 + i, (s + String(i)).toLowerCase())"),
         End::Memory},
    };
}

// Runs on its own thread so that a run that never ends fails the test
// instead of hanging it; such a thread is left behind.
std::optional<ScriptRun> run_with_hang_deadline(int kind, const std::string& source) {
    auto bars = test::make_bars(2);
    auto done = std::make_shared<std::promise<ScriptRun>>();
    auto result = done->get_future();
    std::thread([=] { done->set_value(run_script(kind, source, "hostile.script", bars)); }).detach();
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return std::nullopt;
    return result.get();
}

TEST(Hostile, EveryShapeEndsAsAScriptError) {
    test::ShortBudgets budgets(150'000'000, 300'000'000, 32u << 20);
    for (const Hostile& h : hostile_scripts()) {
        SCOPED_TRACE(std::string(h.kind == 2 ? "Luau: " : h.kind == 3 ? "JavaScript: " : "TypeScript: ") + h.what);
        // A row that ends at its own error or at the memory limit does honest
        // work first (a megabyte text, a deep parse, copies of a long text),
        // which a loaded machine or a checked build must not turn into the time
        // limit; only the endless rows need the short one.
        std::optional<test::ShortBudgets> honest;
        if (h.end == End::Error || h.end == End::Memory)
            honest.emplace(60'000'000'000, 60'000'000'000, 32u << 20, 60'000'000'000);
        auto run = run_with_hang_deadline(h.kind, h.source);
        if (!run) {
            ADD_FAILURE() << "the run did not end";
            continue;
        }
        if (h.end == End::Ends) continue;
        if (h.end == End::Ok) {
            EXPECT_FALSE(run->error) << run->error->text();
            continue;
        }
        ASSERT_TRUE(run->error);
        const std::string& m = run->error->message;
        switch (h.end) {
            case End::TooLong: EXPECT_EQ(m, kTooLong); break;
            case End::Memory: EXPECT_EQ(m, kTooMuchMemory); break;
            case End::Limit: EXPECT_TRUE(m == kTooLong || m == kTooMuchMemory) << m; break;
            case End::Error: EXPECT_NE(m.find(h.message), std::string::npos) << m; break;
            case End::Ok:
            case End::Ends: break;
        }
    }
}

// Typed arrays sorted without a comparator are sorted in runs that are then
// merged (so that the deadline is asked in between): the order and every
// element still come out as one sort gives them, for each element size.
TEST(Hostile, LongTypedArraysStillSortWhole) {
    // Three runs, the last one shorter; a busy machine has all the time it needs.
    const test::MinuteBudgets budgets;
    for (const char* type : {"Float64Array", "Int32Array", "Int16Array", "Uint8Array", "BigInt64Array"}) {
        SCOPED_TRACE(type);
        const bool big = std::string(type) == "BigInt64Array";
        const std::string value = big ? "BigInt(x % 1000) - 500n" : "x % 1000 - 500";
        const std::string src =
            std::string("indicator('T')\nfunction onBar(bar) {\n") + "  const n = 140001\n  const a = new " + type +
            "(n)\n  let x = 1\n" + "  const zero = a[0] - a[0]\n  let sum = zero, squares = zero\n" +
            "  for (let i = 0; i < n; i++) { x = (x * 48271) % 2147483647; a[i] = " + value + " }\n" +
            "  for (const v of a) { sum += v; squares += v * v }\n" + "  a.sort()\n  let ok = 1\n" +
            "  for (let i = 0; i < n; i++) { if (i > 0 && a[i - 1] > a[i]) ok = 0; sum -= a[i]; squares -= a[i] * a[i] "
            "}\n" +
            "  if (sum !== zero || squares !== zero) ok = 0\n" + "  plot(ok)\n}\n";
        const ScriptRun run = run_script(3, src, "sort.js", test::make_bars(1));
        ASSERT_FALSE(run.error) << run.error->text();
        ASSERT_EQ(run.plots.size(), 1u);
        EXPECT_EQ(run.plots[0][0], 1.0);
    }
}

// The fault this guards: a Luau, JavaScript or TypeScript script that spent
// well under its per-bar budget on every bar had no limit on the whole run,
// and kept a worker busy for minutes. The whole calculation shares Pine's
// budget and ends in Pine's words, in every language.
TEST(Hostile, AWholeRunSharesOneBudgetInEveryLanguage) {
    // No one bar comes near its own budget; the run's is a second.
    test::ShortBudgets budgets(60'000'000'000, 60'000'000'000);
    set_engine_budgets({60'000'000'000, 60'000'000'000, kEngineMemoryLimit, 1'000'000'000});
    const std::pair<int, std::string> cases[] = {
        {2, luau_bar("local x = 0\nfor i = 1, 300000 do x = x + i end\nplot(x)")},
        {3, js_bar("let x = 0\nfor (let i = 0; i < 300000; i++) x += i\nplot(x)")},
        {4, js_bar("let x: number = 0\nfor (let i: number = 0; i < 300000; i++) x += i\nplot(x)")},
    };
    const std::size_t bars = 4000;
    for (const auto& [kind, src] : cases) {
        SCOPED_TRACE(src);
        const ScriptRun run = run_script(kind, src,
                                         kind == 2   ? "spin.luau"
                                         : kind == 3 ? "spin.js"
                                                     : "spin.ts",
                                         test::make_bars(bars));
        ASSERT_TRUE(run.error) << "the run went on past its budget";
        EXPECT_EQ(run.error->message, "The script took longer than 1 second to calculate.");
        EXPECT_LT(run.error_bar, bars - 2);
    }
}

// The fault this guards: the whole run's limit counted each bar's wall time,
// so a busy machine, setting the thread aside, ended an honest run in the
// limit's words. On a CPU it shares with eight threads that spin all along,
// the run takes about nine times its CPU time on the wall: a budget of three
// times what the same run spent on its CPU there (measured crowded, as the
// crowd slows its CPU time too) lets it end, where one counting the wall
// would stop it; a quarter of what it spends alone (sized to a tenth of a
// second or more) stops it, in every language.
TEST(Hostile, ABusyMachineNeverEndsAnHonestRun) {
    const std::pair<int, std::string> cases[] = {
        {2, luau_bar("local x = 0\nfor i = 1, 20000 do x = x + i end\nplot(x)")},
        {3, js_bar("let x = 0\nfor (let i = 0; i < 20000; i++) x += i\nplot(x)")},
    };
    for (const auto& [kind, src] : cases) {
        SCOPED_TRACE(src);
        std::vector<series::Bar> bars;
        const auto run_with_budget = [&, kind = kind, &src = src](std::uint64_t run_ns) {
            test::ShortBudgets budgets(60'000'000'000, 60'000'000'000, kEngineMemoryLimit, run_ns);
            return run_script(kind, src, kind == 2 ? "count.luau" : "count.js", bars).error;
        };
        std::optional<ScriptError> alone_error;
        orv::test::CrowdedRun alone;
        for (std::size_t n = 64;; n *= 2) {
            bars = test::make_bars(n);
            alone = orv::test::run_alone([&] { alone_error = run_with_budget(600'000'000'000); });
            ASSERT_FALSE(alone_error) << alone_error->message;
            if (alone.cpu_ns >= 100'000'000 || n >= 1 << 16) break;
        }
        const std::uint64_t alone_ms = std::uint64_t(alone.cpu_ns) / 1'000'000;
        std::optional<ScriptError> measured_error;
        const orv::test::CrowdedRun measured =
            orv::test::run_crowded([&] { measured_error = run_with_budget(600'000'000'000); });
        ASSERT_FALSE(measured_error) << measured_error->message;
        const std::uint64_t honest_ms = 3 * std::uint64_t(measured.cpu_ns) / 1'000'000;
        for (const auto& [budget_ms, stops] : {std::pair{honest_ms, false}, std::pair{alone_ms / 4, true}}) {
            std::optional<ScriptError> error;
            const orv::test::CrowdedRun crowded =
                orv::test::run_crowded([&] { error = run_with_budget(budget_ms * 1'000'000); });
            const std::string how = fmt::format(
                "a budget of {} ms for a run of {} ms alone, {} ms on the CPU and {} ms on the wall crowded "
                "before; crowded: {} ms on the CPU, {} ms on the wall",
                budget_ms, alone_ms, measured.cpu_ns / 1'000'000, measured.wall_ns / 1'000'000,
                crowded.cpu_ns / 1'000'000, crowded.wall_ns / 1'000'000);
            if (stops) {
                ASSERT_TRUE(error) << how;
                EXPECT_EQ(error->message, pine::calc_time_limit_text(std::int64_t(budget_ms))) << how;
            } else {
                EXPECT_FALSE(error) << error->text() << "; " << how;
            }
        }
    }
}

// A bar that hit a limit leaves the session usable: the next bar runs.
TEST(Hostile, TheNextBarRunsAfterALimit) {
    test::ShortBudgets budgets(150'000'000, 300'000'000, 32u << 20);
    const std::pair<int, const char*> cases[] = {
        {2,
         "function on_bar(bar)\n  if bar.index == 0 then while true do pcall(function() while true do end end) end "
         "end\n"
         "  state.n = bar.index\nend\n"},
        {3, "function onBar(bar) {\n  if (bar.index === 0) new Array(2**32 - 1).join('')\n  state.n = bar.index\n}\n"},
    };
    for (auto [kind, src] : cases) {
        SCOPED_TRACE(src);
        auto cell = std::make_shared<HostCell>();
        auto made = script_engine_maker(kind)->make(src, "again.script", cell, test::stock());
        ASSERT_TRUE(made) << made.error().text();
        HostState st = host_state_new({}, std::nullopt, {});
        {
            auto lock = cell->lock();
            cell->phase() = PhaseBar{&st};
        }
        ScriptBar bar;
        auto first = (*made)->run_bar(bar);
        ASSERT_FALSE(first);
        EXPECT_EQ(first.error().message, kTooLong);
        bar.index = 1;
        auto second = (*made)->run_bar(bar);
        EXPECT_TRUE(second) << second.error().text();
    }
}

}  // namespace
}  // namespace orv::script
