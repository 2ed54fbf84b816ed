#include "app/window/diagnostics.hpp"
#include "app/window/frame_wrapper.hpp"
#include "base/diag.hpp"
#include "base/fault.hpp"
#include "base/thread.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

namespace orv::app {
namespace {

using test::count_of;
using test::read_all;

using namespace std::chrono_literals;

struct LogFixture : ::testing::Test {
    test::TempDir dir;
    std::filesystem::path log = dir / kLogName;
    ::orv::test::LogPathScope log_here{log};
    // The entries carry this test's actions only, timed from its start
    // (tests/test_main.cpp starts the trail anew for each test).
    void SetUp() override { install_panic_log_hook(); }
};

TEST_F(LogFixture, EntryWithoutTrailIsThreeLines) {
    base::write_log_line("IMPORT", "another window has the workspace open; the import waits");
    std::regex entry(
        "==== IMPORT \u00b7 orvantis 0\\.3\\.4 \u00b7 \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ====\n"
        "another window has the workspace open; the import waits\n\n");
    EXPECT_TRUE(std::regex_match(read_all(log), entry)) << read_all(log);
}

TEST_F(LogFixture, EntriesCarryTheNewestThirtyActions) {
    for (int i = 1; i <= 31; ++i) base::note_action("step " + std::to_string(i));
    base::write_log_line("RECOVERED", "A frame panicked (1 so far).");
    std::string text = read_all(log);
    auto block = text.find("A frame panicked (1 so far).\nRecent actions:\n");
    ASSERT_NE(block, std::string::npos) << text;
    EXPECT_EQ(text.find("s  step 1\n"), std::string::npos);
    EXPECT_NE(text.find("s  step 2\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("s  step 31\n\n"));
    EXPECT_LT(text.find("step 2\n"), text.find("step 3\n"));
    // The seconds since start, right-aligned in eight characters with one decimal.
    EXPECT_NE(text.find("\n     0.0s  step 2\n"), std::string::npos) << text;
}

TEST_F(LogFixture, PanicIsLoggedWithItsStack) {
    EXPECT_THROW(base::panic("index 7 out of range"), base::Fault);
    std::string text = read_all(log);
    EXPECT_EQ(count_of(text, "==== PANIC \u00b7 orvantis 0.3.4 \u00b7 "), 1u);
    auto head = text.find("thread 'main' panicked: index 7 out of range\nstack backtrace:\n  ");
    ASSERT_NE(head, std::string::npos) << text;
    // At least two frames of the stack follow.
    EXPECT_GE(count_of(text.substr(head), "\n  "), 2u);
}

TEST_F(LogFixture, PanicOnAnotherThreadNamesThatThread) {
    base::NamedThread worker("data-fetch-2", [] { base::panic("bad bar"); });
    EXPECT_FALSE(worker.join());
    EXPECT_NE(read_all(log).find("thread 'data-fetch-2' panicked: bad bar\nstack backtrace:\n"), std::string::npos);
}

TEST_F(LogFixture, RecoveredFrameLeavesPanicThenRecoveredEntries) {
    FrameWrapper frames;
    std::uint64_t stamp_inside = 0;
    for (int i = 1; i <= 4; ++i) {
        EXPECT_FALSE(frames.run([&] {
            stamp_inside = frame_started_ms().load();
            base::panic("frame bug");
        }));
        EXPECT_EQ(frames.panic_count(), std::uint32_t(i));
        EXPECT_EQ(frame_started_ms().load(), 0u);
        EXPECT_GT(stamp_inside, 0u);
    }
    EXPECT_TRUE(frames.run([] {}));
    EXPECT_FALSE(frames.run([] { throw std::out_of_range("vector"); }));  // not our fault type, still survived
    std::string text = read_all(log);
    for (int i = 1; i <= 5; ++i) {
        auto recovered = text.find("A frame panicked (" + std::to_string(i) + " so far).\n");
        ASSERT_NE(recovered, std::string::npos) << i;
        EXPECT_LT(text.rfind("==== PANIC", recovered), recovered);
    }
    EXPECT_EQ(count_of(text, "==== RECOVERED \u00b7 "), 5u);
    EXPECT_NE(text.find("frame failed: vector"), std::string::npos);
}

[[gnu::noinline]] void reads_past_the_end(const std::vector<int>& values) { std::printf("%d", values.at(3)); }

// An exception that is not our fault type is logged with the stack of its
// throw point, by function name, both from a frame and from a worker.
TEST_F(LogFixture, ForeignExceptionsAreLoggedWithTheirThrowStack) {
    FrameWrapper frames;
    EXPECT_FALSE(frames.run([] { reads_past_the_end({1, 2}); }));
    base::NamedThread worker("data-fetch-3", [] { reads_past_the_end({}); });
    EXPECT_FALSE(worker.join());
    const std::string text = read_all(log);
    for (const std::string head :
         {"frame failed: vector::_M_range_check", "thread 'data-fetch-3' ended: vector::_M_range_check"}) {
        const auto at = text.find(head);
        ASSERT_NE(at, std::string::npos) << text;
        const auto trace = text.find("stack backtrace:\n  ", at);
        ASSERT_NE(trace, std::string::npos) << text;
        const auto end = text.find("====", trace);
        EXPECT_NE(text.substr(trace, end - trace).find("reads_past_the_end"), std::string::npos) << text;
    }
}

TEST(Diagnostics, FramePacing) {
    using namespace std::chrono;
    const auto t0 = steady_clock::time_point(seconds(100));
    struct Case {
        std::optional<steady_clock::time_point> last;
        steady_clock::time_point now;
        nanoseconds sleep;
    };
    const Case cases[] = {
        {std::nullopt, t0, 0ns},     {t0, t0 + 3ms, 3'944'444ns}, {t0, t0 + 10ms, 0ns}, {t0, t0 + 6'944'444ns, 0ns},
        {t0, t0 + 6'944'443ns, 1ns}, {t0, t0 - 5ms, 6'944'444ns},  // the clock stepped back
        {t0, t0 + 1s + 1ms, 0ns},
    };
    for (const auto& c : cases) EXPECT_EQ(pacing_sleep(c.last, c.now), c.sleep);
}

TEST(Diagnostics, FramesStartAtLeastAFrameIntervalApart) {
    FrameWrapper frames;
    std::vector<std::chrono::steady_clock::time_point> starts;
    // The starts the wrapper let through, not clock readings inside the body:
    // on a busy machine the body itself can begin late.
    for (int i = 0; i < 5; ++i) frames.run([&] { starts.push_back(*frames.frame_start()); });
    for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], kFrameInterval);
}

TEST(Diagnostics, StallIsReportedOncePerFrame) {
    struct Step {
        std::uint64_t stamp, now;
        bool report;
    };
    const Step steps[] = {
        {0, 90'000, false},                                // no frame running
        {1'000, 3'000, false},                             // 2,000 ms: not yet
        {1'000, 3'001, true},                              // 2,001 ms
        {1'000, 60'000, false},                            // the same frame hanging on is not reported again
        {61'000, 63'500, true},                            // the next long frame is
        {61'000, 64'000, false}, {70'000, 65'000, false},  // a stamp ahead of the clock counts as 0 ms
    };
    StallWatch watch;
    for (const auto& s : steps) EXPECT_EQ(watch.check(s.stamp, s.now), s.report) << s.stamp << " " << s.now;
}

TEST_F(LogFixture, WatchdogThreadReportsAHungFrame) {
    start_stall_watchdog();
    // A frame that began right at the start and hangs on until the watchdog has
    // reported it (the watchdog may be slow to run on a loaded machine).
    frame_started_ms().store(1);
    EXPECT_TRUE(orv::test::wait_until([&] { return read_all(log).find("==== UI STALLED") != std::string::npos; },
                                      orv::test::kHangDeadline, 50ms));
    EXPECT_GT(stamp_now(), 2'000u) << "reported before the frame had run 2 s";
    frame_started_ms().store(0);
    std::string text = read_all(log);
    EXPECT_EQ(count_of(text, "==== UI STALLED \u00b7 "), 1u) << text;
    EXPECT_NE(text.find("A frame has been running for over 2s.\n"), std::string::npos);
    stop_stall_watchdog();
    EXPECT_TRUE(base::wait_for_detached_threads(orv::test::kHangDeadline)) << "the watchdog ends when told";
}

}  // namespace
}  // namespace orv::app
