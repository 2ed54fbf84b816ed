// What a script must not reach: files, processes, the environment, further
// code (source or bytecode), the registry; and state hand-over that stays
// within bounds.
#include <gtest/gtest.h>

#include "script/runner.hpp"
#include "tests/script/script_support.hpp"

namespace orv::script {
namespace {

// Each probe must evaluate to nil (Luau) or undefined (JavaScript).
const char* const kLuauProbes[] = {
    "io",
    "os.execute",
    "os.remove",
    "os.rename",
    "os.exit",
    "os.getenv",
    "os.tmpname",
    "require",
    "package",
    "module",
    "load",
    "loadstring",
    "loadfile",
    "dofile",
    "string.dump",
    "debug.getregistry",
    "debug.getupvalue",
    "debug.setupvalue",
    "debug.sethook",
    "debug.getlocal",
    "debug.setmetatable",
    "debug.getfenv",
    "getfenv(0).io",
    "getmetatable('').__index.dump",
    "_G.dofile",
    "math.mod",
    "newproxy",
};

// Each probe gets its own script run, so one that escapes is reported by name and the rest are
// still tried.
TEST(Sandbox, LuauHasNoWayOut) {
    auto bars = test::make_bars(1);
    for (const char* probe : kLuauProbes) {
        SCOPED_TRACE(probe);
        // "os.execute" becomes assert(os.execute == nil, 'escaped'). A dotted probe also needs its
        // parent table to exist, because indexing nil raises an error and fails the run just as an
        // escape would.
        std::string src = std::string("assert(") + probe + " == nil, 'escaped')\nfunction on_bar(bar) end\n";
        ScriptRun run = run_script(2, src, "probe.luau", bars);
        // The streamed text is evaluated only when the expectation fails, which is exactly when
        // run.error holds something to dereference.
        EXPECT_FALSE(run.error) << run.error->text();
    }
}

// Here the removed names are used rather than compared with nil, so the script must stop with an
// error that points at the call.
TEST(Sandbox, LuauCallsOfRemovedFunctionsFailAsNilCalls) {
    auto bars = test::make_bars(1);
    const char* calls[] = {"require('os')", "loadstring('return 1')", "dofile('/etc/passwd')", "io.open('/etc/passwd')",
                           "os.execute('true')"};
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        ScriptRun run = run_script(2, std::string(call) + "\nfunction on_bar(bar) end\n", "call.luau", bars);
        ASSERT_TRUE(run.error);
        EXPECT_EQ(run.error->line, 1u);
        EXPECT_NE(run.error->message.find("nil value"), std::string::npos) << run.error->message;
    }
}

TEST(Sandbox, LuauKeepsTheLibrariesItOffers) {
    auto bars = test::make_bars(1);
    // Each literal is one script line. debug.info(1, 'l') returns the line it runs on, so its
    // assert has to stay second. The pcall around collectgarbage('stop') must return false:
    // counting memory is offered, stopping the collector is refused.
    ScriptRun run = run_script(2,
                               "assert(os.time() > 0 and os.clock() >= 0 and type(os.date('*t')) == 'table')\n"
                               "assert(type(debug.traceback()) == 'string' and debug.info(1, 'l') == 2)\n"
                               "assert(collectgarbage('count') > 0 and not pcall(collectgarbage, 'stop'))\n"
                               "assert(_VERSION == 'Luau' and coroutine.wrap(function() return 1 end)() == 1)\n"
                               "function on_bar(bar) end\n",
                               "libs.luau", bars);
    EXPECT_FALSE(run.error) << run.error->text();
}

TEST(Sandbox, BytecodeCannotBeLoadedOrMade) {
    // Translation only accepts text; a compiled chunk is not Luau source.
    auto bars = test::make_bars(1);
    // The explicit length of 8 is needed because the sixth byte is zero; a std::string built from
    // the pointer alone would end after five bytes.
    ScriptRun run = run_script(2, std::string("\x1bLua\x51\x00\x01\x04", 8), "bytecode.luau", bars);
    ASSERT_TRUE(run.error);
    // The other half, making bytecode: neither the function that dumps a chunk nor the one that
    // loads it is present.
    run = run_script(2,
                     "local f = function() end\nassert(string.dump == nil and load == nil)\nfunction on_bar(bar) end\n",
                     "dump.luau", bars);
    EXPECT_FALSE(run.error) << run.error->text();
}

TEST(Sandbox, JavaScriptHasNoHostObjects) {
    auto bars = test::make_bars(1);
    const char* probes[] = {"require",    "std",        "os",           "process", "console",       "print",
                            "setTimeout", "scriptArgs", "__loadScript", "fetch",   "XMLHttpRequest"};
    for (const char* probe : probes) {
        SCOPED_TRACE(probe);
        // typeof gives 'undefined' even for a name that was never declared, where a plain read
        // would throw a ReferenceError and fail the run for the wrong reason.
        std::string src = std::string("if (typeof ") + probe +
                          " !== 'undefined') throw new Error('escaped')\nfunction onBar(bar) {}\n";
        ScriptRun run = run_script(3, src, "probe.js", bars);
        EXPECT_FALSE(run.error) << run.error->text();
    }
    // The catch handler absorbs a rejected import, so this checks that the attempt itself does not
    // surface as a run error.
    ScriptRun run =
        run_script(3, "let failed = false\nimport('fs').catch(() => {})\nfunction onBar(bar) {}\n", "import.js", bars);
    EXPECT_FALSE(run.error) << run.error->text();
    // Nothing may block the thread past the deadline.
    run = run_script(3, "Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0)\nfunction onBar(bar) {}\n",
                     "wait.js", bars);
    ASSERT_TRUE(run.error);
    EXPECT_EQ(run.error->line, 1u);
}

// A state that shares one table many times, or claims a huge length, ends in
// a clear error instead of exhausting the program's memory.
TEST(Sandbox, StateHandOverIsBoundedInBreadth) {
    // The walk to the size limit is long: it must end at the limit, not the deadline.
    const test::MinuteBudgets budgets;
    auto bars = test::make_bars(1);
    struct Case {
        int kind;
        const char* src;
    };
    // Forty rounds of t = {t, t} create only 40 new tables, but a copy that follows both
    // references doubles at every level, up to 2^40 leaves. The array case stores no elements at
    // all and only claims the largest length JavaScript permits, 2^32 - 1. Kind 2 is Luau and kind
    // 3 JavaScript.
    const Case cases[] = {
        {2, "function on_bar(bar)\n  local t = {1}\n  for i = 1, 40 do t = {t, t} end\n  state.t = t\nend\n"},
        {3, "function onBar(bar) {\n  let t = [1]\n  for (let i = 0; i < 40; i++) t = [t, t]\n  state.t = t\n}\n"},
        {3, "function onBar(bar) {\n  const a = []\n  a.length = 4294967295\n  state.a = a\n}\n"},
        {3,
         "function onBar(bar) {\n  let t = {v: 1}\n  for (let i = 0; i < 40; i++) t = {a: t, b: t}\n  state.t = "
         "t\n}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src);
        ScriptRun run = run_script(c.kind, c.src, "wide.script", bars);
        ASSERT_TRUE(run.error);
        EXPECT_EQ(run.error->message, kValueTooLarge);
    }
    // The same holds for a value passed to a host function.
    ScriptRun run =
        run_script(2, "function on_bar(bar)\n  local t = {1}\n  for i = 1, 40 do t = {t, t} end\n  log(t)\nend\n",
                   "arg.luau", bars);
    ASSERT_TRUE(run.error);
    // text() puts the script line before the message; log(t) is on the fourth line of this source.
    EXPECT_EQ(run.error->text(), "Line 4: " + std::string(kValueTooLarge));
}

// Drives an engine directly instead of through run_script: build it, run one bar that assigns
// state, read the state, write it back and read it again.
TEST(Sandbox, StateRoundTrips) {
    struct Case {
        int kind;
        const char* set;  // the per-bar body
        ScriptValue expected;
    };
    // The rules the rows pin down: a Luau table with a list part becomes a list and loses its
    // named keys; otherwise numeric keys turn into strings, so [2] becomes "2", and boolean keys
    // are dropped. Byte 255 is not valid UTF-8 and becomes U+FFFD. A JavaScript function or array
    // hole becomes null but keeps its place. The expected string is split before "b" because b
    // would be read as another hex digit of the escape.
    const Case cases[] = {
        {2, "state = 5", ScriptValue(5.0)},
        {2, "state = nil", ScriptValue()},
        {2, "state = {}", ScriptValue(ScriptMap{})},
        {2, "state = {count = 3}", ScriptValue(ScriptMap{{"count", 3.0}})},
        {2, "state = {10, 20, 30, x = 1}", ScriptValue(ScriptList{10.0, 20.0, 30.0})},
        {2, "state = {[2] = 'b', [5] = 'e'}", ScriptValue(ScriptMap{{"2", "b"}, {"5", "e"}})},
        {2, "state = {[1.5] = true}", ScriptValue(ScriptMap{{"1.5", true}})},
        {2, "state = 'a\\255b'",
         ScriptValue("a\xEF\xBF\xBD"
                     "b")},
        {2, "state = {[true] = 1, [7] = 2}", ScriptValue(ScriptMap{{"7", 2.0}})},
        {2, "state = table.freeze({10, 20})", ScriptValue(ScriptList{10.0, 20.0})},
        {2, "state = {n = integer.create(3), [integer.create(-9)] = true}",
         ScriptValue(ScriptMap{{"-9", true}, {"n", 3.0}})},
        {2, "state = {levels = table.freeze({x = 1})}", ScriptValue(ScriptMap{{"levels", ScriptMap{{"x", 1.0}}}})},
        {3, "state = 5", ScriptValue(5.0)},
        {3, "state = {b: 1, a: 2}", ScriptValue(ScriptMap{{"a", 2.0}, {"b", 1.0}})},
        {3, "state = {f() {}, n: 1}", ScriptValue(ScriptMap{{"f", ScriptValue()}, {"n", 1.0}})},
        {3, "state = [1, , 3]", ScriptValue(ScriptList{1.0, ScriptValue(), 3.0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        auto cell = std::make_shared<HostCell>();
        std::string src = c.kind == 2 ? std::string("function on_bar(bar)\n  ") + c.set + "\nend\n"
                                      : std::string("function onBar(bar) {\n  ") + c.set + "\n}\n";
        auto made = script_engine_maker(c.kind)->make(src, "state.script", cell, {});
        ASSERT_TRUE(made) << made.error().text();
        {
            // The inner scope releases the lock before the engine is used again.
            auto lock = cell->lock();
            cell->phase() = PhaseIdle{};
        }
        auto& engine = **made;
        // PhaseBar keeps the address of st, so st has to outlive the run_bar call.
        HostState st = host_state_new({}, std::nullopt, {});
        {
            auto lock = cell->lock();
            cell->phase() = PhaseBar{&st};
        }
        ASSERT_TRUE(engine.run_bar({}));
        auto got = engine.get_state();
        ASSERT_TRUE(got) << got.error().text();
        // Values are compared through their text form, which also makes a mismatch readable.
        EXPECT_EQ(script_value_text(*got), script_value_text(c.expected));
        // Writing back what was just read shows that set_state accepts everything get_state
        // produced in these cases.
        ASSERT_TRUE(engine.set_state(*got));
        auto again = engine.get_state();
        ASSERT_TRUE(again);
        // A nil state comes back as the empty table the script is given.
        EXPECT_EQ(script_value_text(*again), c.expected.is_null() ? "{}" : script_value_text(c.expected));
    }
}

TEST(Sandbox, ASelfReferencingStateIsCutAtDepth33) {
    // std::pair deduces const char* for both literals although their lengths differ, which gives
    // the braced list a single element type.
    for (auto [kind, src] : {std::pair{2, "function on_bar(bar)\n  state.self = state\nend\n"},
                             std::pair{3, "function onBar(bar) {\n  state.self = state\n}\n"}}) {
        auto cell = std::make_shared<HostCell>();
        auto made = script_engine_maker(kind)->make(src, "cyc.script", cell, {});
        ASSERT_TRUE(made);
        {
            auto lock = cell->lock();
            cell->phase() = PhaseIdle{};
        }
        // The phase stays idle during this bar; the script only assigns to its own state and calls
        // no host function.
        ASSERT_TRUE((*made)->run_bar({}));
        auto v = (*made)->get_state();
        ASSERT_TRUE(v);
        int depth = 0;
        const ScriptValue* p = &*v;
        // The root counts as 1, so 33 means the root plus 32 nested copies. The loop stops at the
        // first value that is not a map, or at a null pointer if the key is absent.
        while (p && p->is_map()) {
            p = p->get("self");
            ++depth;
        }
        EXPECT_EQ(depth, 33);
        // Tells a missing key, a null pointer, from a key that is present with a null value.
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->is_null());  // the innermost keeps the key, without a value
    }
}

}  // namespace
}  // namespace orv::script

namespace orv::script {
namespace {
TEST(Sandbox, DeepValuesPassToTheHost) {
    auto bars = test::make_bars(1);
    // The table is nested 200 levels, far past the depth of 33 at which state is cut, yet logging
    // it twice must not raise an error. The pcall keeps a failing ta.nope lookup inside the
    // script.
    ScriptRun run = run_script(2,
                               "function on_bar(bar)\n  local t = {}\n  for i = 1, 200 do t = {t, x = {t}} end\n"
                               "  log(t)\n  log(t)\n  local ok = pcall(function() return ta.nope end)\nend\n",
                               "deep.luau", bars);
    EXPECT_FALSE(run.error) << run.error->text();
}
}  // namespace
}  // namespace orv::script
