// The kit's own rules, checked inside python3 against the shipped files: the
// checks run as one Python program whose verdict comes back on descriptor 3.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

#include "script/python/child.hpp"
#include "script/python/kit_files.hpp"
#include "script/python/runner.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::script::python {
namespace {

// argv[1] goes to the front of sys.path, so the imports find the kit the test has just installed.
// Catching BaseException turns a failed assert, or even an exit, into an answer, and newlines in
// the traceback become " | " because the parent reads a single line. Lists are aligned to the
// newest bar: with three bars, [1.0, 2.0] becomes [None, 1.0, 2.0] and [1, 2, 3, 4] becomes [2.0,
// 3.0, 4.0]. Conditions follow the same rule: with two bars, [True, False, True, True] keeps its
// last two and acts on bars 0 and 1.
constexpr const char* kProgram = R"PY(
import os, sys, math, traceback
sys.path.insert(0, sys.argv[1])
out = os.fdopen(3, "w")
try:
    import orvantis
    from orvantis import _state
    from orvantis import *

    def fresh(n=0, values=None):
        _state.reset(values or {})
        _state.n = n

    fresh()
    m = _state.meta()
    assert m == {"name": "Script", "short": "", "overlay": False, "kind": "indicator", "props": {}, "inputs": []}, m

    fresh()
    input.int(1, "Length"); input.int(2, "Length"); input.int(3, "%%%"); input.int(4); input.int(5)
    assert [i["id"] for i in _state.inputs] == ["length", "length_", "input", "input_4", "input_5"], _state.inputs
    assert _state.inputs[3]["title"] == "Input 4"
    assert list(_state.inputs[0].keys()) == ["id", "title", "type", "default", "min", "max", "step"]

    fresh(values={"n": 20.9})
    assert input.int(14.7, "N") == 20 and _state.inputs[0]["default"] == 14
    fresh()
    assert input.string("a", "Mode", options=None) == "a" and _state.inputs[0]["options"] == []
    assert input.source() == "close" and _state.inputs[1]["title"] == "Source"

    fresh(3)
    plot([1.0, 2.0])
    plot([1, 2, 3, 4])
    plot(5)
    hline(50)
    o = _state.output(3)
    assert o["plots"][0]["values"] == [None, 1.0, 2.0], o
    assert o["plots"][1]["values"] == [2.0, 3.0, 4.0]
    assert o["plots"][2]["values"] == [5.0, 5.0, 5.0]
    assert [p["title"] for p in o["plots"]] == ["Plot 1", "Plot 2", "Plot 3"]
    assert o["hlines"] == [{"title": "Level 1", "value": 50.0, "color": "#787B86", "style": "dashed"}]

    fresh(3)
    strategy("S")
    assert _state.meta_["overlay"] is True and _state.meta_["kind"] == "strategy"
    assert list(_state.meta_["props"].keys()) == ["initial_capital", "default_qty_type", "default_qty_value", "pyramiding",
        "commission_type", "commission_value", "slippage", "process_orders_on_close", "currency"]
    strategy.entry("L", strategy.long)
    assert [i["bar"] for i in _state.intents] == [0, 1, 2]
    fresh(3)
    strategy.entry("L", "long", when=[True, float("nan"), None])
    assert [i["bar"] for i in _state.intents] == [0]
    fresh(2)
    strategy.close("L", when=[True, False, True, True])
    assert [i["bar"] for i in _state.intents] == [0, 1]
    fresh(2)
    strategy.entry("L", "short", limit=[float("nan"), 5.0])
    assert _state.intents[0]["limit"] is None and _state.intents[1]["limit"] == 5.0 and _state.intents[0]["long"] is False
    fresh(2)
    try:
        strategy.entry("L", "long", when=1)
        raise AssertionError("a number as condition")
    except TypeError:
        pass

    nan = float("nan")
    r = ta.sma([1, 2, 3], 2)
    assert math.isnan(r[0]) and r[1:] == [1.5, 2.5], r
    assert ta.cum([1, None, 2]) == [1, 1, 3]
    e = ta.ema([nan, 1, 2, 3, 4], 2)
    assert math.isnan(e[0]) and math.isnan(e[1]) and e[2] == 1.5, e
    assert ta.rsi([5.0] * 6, 3)[3:] == [100.0] * 3
    assert ta.rsi([6.0, 5, 4, 3, 2], 2)[2:] == [0.0] * 3
    assert ta.stdev([2.0] * 5, 3)[2:] == [0.0] * 3
    assert ta.crossover(1, 2) == [False]
    assert ta.crossover([1, 3], 2) == [False, True]
    assert ta.crossunder([3, 1], [2, 2]) == [False, True]
    assert len(Bars({"time": [1], "open": [1], "high": [2], "low": [0], "close": [1], "volume": [None]})) == 1
    try:
        Bars({"time": [1], "open": [1], "high": [None], "low": [0], "close": [1], "volume": [1]})
        raise AssertionError("a null high")
    except TypeError:
        pass
    out.write("ok\n")
except BaseException:
    out.write(traceback.format_exc().replace("\n", " | ") + "\n")
out.flush()
)PY";

// Installs the kit into an empty folder, runs kProgram against it and compares its one line of
// answer. Every rule in the program shares this one verdict, so the first assert that fails hides
// the ones after it.
TEST(PythonKit, ScriptInterfaceRules) {
    if (!program_answers_version("python3")) GTEST_SKIP() << "python3 is not installed";
    orv::test::TempDir dir;
    // The kit goes into a folder named orvantis because that is the package name the program
    // imports, and its parent is what the child gets as argv[1].
    ASSERT_TRUE(install_kit(dir.path(), dir / "orvantis"));
    // With -c, Python puts "-c" in sys.argv[0], so the folder given after the program text is
    // argv[1].
    auto child = ChildProcess::start(python_executable("python3"), {"-c", kProgram, dir.path().string()});
    ASSERT_TRUE(child) << child.error();
    // The deadline is a point in time, not a length, so it covers the interpreter's start and all
    // the checks together.
    auto line = child->read_line(std::chrono::steady_clock::now() + std::chrono::seconds(30), 1 << 20, nullptr);
    ASSERT_TRUE(line) << line.error().text;
    // The program writes "ok" and a newline, and the line comes back without the newline. On a
    // failure the comparison prints the flattened traceback, which names the assert.
    EXPECT_EQ(*line, "ok");
}

// A stop that comes while the child works ends the wait for its line at
// once: the stop is a descriptor the wait watches, never a flag looked at now
// and then, so the window's close or a script taken off the chart does not
// wait for the next look. Here the stop is the only way out before the
// deadline, which a minute away stands for a child that never answers.
TEST(PythonChild, AStopWrittenWhileTheChildWorksEndsTheWaitForItsLine) {
    if (!program_answers_version("python3")) GTEST_SKIP() << "python3 is not installed";
    // The child sleeps for an hour and writes nothing, so no line can arrive within the minute the
    // read is given.
    auto child = ChildProcess::start(python_executable("python3"), {"-c", "import time\ntime.sleep(3600)\n"});
    ASSERT_TRUE(child) << child.error();
    int stop[2] = {-1, -1};
    ASSERT_EQ(::pipe(stop), 0);
    const char byte = 1;
    // The byte is in the pipe before the read starts, so the result does not depend on how two
    // threads are scheduled.
    ASSERT_EQ(::write(stop[1], &byte, 1), 1);
    auto line =
        child->read_line(std::chrono::steady_clock::now() + std::chrono::seconds(60), 1 << 20, nullptr, stop[0]);
    ::close(stop[0]);
    ::close(stop[1]);
    ASSERT_FALSE(line) << "the child answered " << *line;
    // A failed read alone would not prove the point, since a passed deadline fails too; the kind
    // tells the stop apart from it.
    EXPECT_EQ(line.error().kind, ChildProcess::ReadFailure::Cancelled) << line.error().text;
}

}  // namespace
}  // namespace orv::script::python
