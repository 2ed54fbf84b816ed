#include "platform/window_call.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace orv::platform {
namespace {

// The name a second start calls is the open window's whatever the spelling
// of the folder, and another workspace's window is never called.
TEST(WindowCall, OneNamePerWorkspaceFolder) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    EXPECT_EQ(window_call_name(dir / "a"), window_call_name(dir / "a" / "." / ".." / "a"));
    EXPECT_NE(window_call_name(dir / "a"), window_call_name(dir / "b"));
}

// A call reaches the listener, which answers it; with no listener (never
// started, or gone) the call is answered by no one.
TEST(WindowCall, ACallIsAnsweredOnlyWhileTheListenerLives) {
    test::TempDir dir;
    const std::string name = window_call_name(dir.path());
    EXPECT_FALSE(call_window(name, std::chrono::seconds(60)));
    std::atomic<int> calls{0};
    {
        auto listener = WindowCallListener::start(name, [&] { ++calls; });
        ASSERT_TRUE(listener) << listener.error();
        // A second listener on the same name is refused: one window answers.
        EXPECT_FALSE(WindowCallListener::start(name, [] {}));
        EXPECT_TRUE(call_window(name, std::chrono::seconds(60)));
        EXPECT_TRUE(call_window(name, std::chrono::seconds(60)));
        EXPECT_EQ(calls.load(), 2);
    }
    EXPECT_FALSE(call_window(name, std::chrono::seconds(60)));
    EXPECT_EQ(calls.load(), 2);
}

}  // namespace
}  // namespace orv::platform
