// A script's start on a thread of its own: its result is given out once, and
// a start nobody waits for any more stops before its check run goes on.
#include <gtest/gtest.h>

#include <atomic>

#include "base/thread.hpp"
#include "script/session_start.hpp"
#include "tests/script/script_support.hpp"
#include "tests/support/hang.hpp"

namespace orv::script {
namespace {

TEST(SessionStart, TheResultComesOffTheCallingThreadOnce) {
    struct Case {
        int kind;
        const char* src;
        const char* error;  // none when the script starts
    };
    const Case cases[] = {
        {2, "indicator('A')\nfunction on_bar(bar)\n  plot(bar.close)\nend\n", nullptr},
        {3, "indicator('B')\nfunction onBar(bar) {\n  plot(bar.close)\n}\n", nullptr},
        {2, "function on_bar(bar) end\n", "Line 1: Start the script with indicator(\"Name\") or strategy(\"Name\")."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src);
        // Told on the start's thread, which may outlive a failed test.
        auto told = std::make_shared<std::atomic<int>>(0);
        SessionStart start(script_engine_maker(c.kind), c.src, "s.script", test::stock(), std::nullopt,
                           base::json::Value(), [told] { ++*told; });
        std::optional<ScriptResult<StartedSession>> got;
        ASSERT_TRUE(orv::test::wait_until([&] { return (got = start.take()).has_value(); }));
        ASSERT_TRUE(orv::test::wait_until([&] { return told->load() == 1; }));
        EXPECT_FALSE(start.take()) << "given out twice";
        if (c.error) {
            ASSERT_FALSE(*got);
            EXPECT_EQ(got->error().text(), c.error);
        } else {
            ASSERT_TRUE(*got) << got->error().text();
            EXPECT_TRUE((*got)->first);
        }
    }
}

// The check run would fail on its first bar: a raised stop ends the start before it.
TEST(SessionStart, ARaisedStopEndsTheStartBeforeItsCheckRun) {
    const char* src = "indicator('A')\nfunction on_bar(bar)\n  error('ran')\nend\n";
    const std::atomic<bool> stop{true};
    auto stopped = inproc_session_start(script_engine_maker(2), src, "s.luau", test::stock(), &stop);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message, kScriptStopped);
    auto ran = inproc_session_start(script_engine_maker(2), src, "s.luau", test::stock());
    ASSERT_FALSE(ran);
    EXPECT_NE(ran.error().message.find("ran"), std::string::npos) << ran.error().text();
}

// Dropped while it runs, a start still ends, says so, and leaves no thread behind.
TEST(SessionStart, ADroppedStartEnds) {
    const base::DetachMark mark = base::detach_mark();
    auto told = std::make_shared<std::atomic<int>>(0);
    {
        SessionStart start(script_engine_maker(2), "indicator('A')\nfunction on_bar(bar)\n  plot(1)\nend\n", "s.luau",
                           test::stock(), std::nullopt, base::json::Value(), [told] { ++*told; });
    }
    ASSERT_TRUE(base::wait_for_detached_threads_since(mark, orv::test::kHangDeadline));
    EXPECT_EQ(told->load(), 1);
}

}  // namespace
}  // namespace orv::script
