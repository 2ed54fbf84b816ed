#include "platform/window_call.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
    EXPECT_EQ(call_window(name, std::chrono::seconds(60)), WindowCall::NoListener);
    std::atomic<int> calls{0};
    {
        auto listener = WindowCallListener::start(name, [&] { ++calls; });
        ASSERT_TRUE(listener) << listener.error();
        // A second listener on the same name is refused: one window answers.
        EXPECT_FALSE(WindowCallListener::start(name, [] {}));
        EXPECT_EQ(call_window(name, std::chrono::seconds(60)), WindowCall::Answered);
        EXPECT_EQ(call_window(name, std::chrono::seconds(60)), WindowCall::Answered);
        EXPECT_EQ(calls.load(), 2);
    }
    EXPECT_EQ(call_window(name, std::chrono::seconds(60)), WindowCall::NoListener);
    EXPECT_EQ(calls.load(), 2);
}

// A connection to the name, made as a caller would make it.
struct RawCaller {
    int fd = -1;
    explicit RawCaller(const std::string& name) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path + 1, name.data(), std::min(name.size(), sizeof addr.sun_path - 1));
        const auto len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::min(name.size(), sizeof addr.sun_path - 1));
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0;
    }
    ~RawCaller() { ::close(fd); }
    RawCaller(const RawCaller&) = delete;
    RawCaller& operator=(const RawCaller&) = delete;
    // Whether the listener has hung up (end of stream, nothing to read).
    bool hung_up() const {
        char c;
        return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
    }
    bool connected = false;
};

// Callers that connect and say nothing are waited for side by side with the
// next: a real second start is answered while they still hang on.
TEST(WindowCall, SilentCallersHoldBackNoRealCall) {
    test::TempDir dir;
    const std::string name = window_call_name(dir.path());
    std::atomic<int> calls{0};
    // Long enough that no silent caller is dropped while the test runs.
    auto listener = WindowCallListener::start(name, [&] { ++calls; }, {.caller_wait = std::chrono::minutes(10)});
    ASSERT_TRUE(listener) << listener.error();
    std::vector<std::unique_ptr<RawCaller>> silent;
    for (int i = 0; i < 6; ++i) {
        silent.push_back(std::make_unique<RawCaller>(name));
        ASSERT_TRUE(silent.back()->connected);
    }
    EXPECT_EQ(call_window(name, std::chrono::seconds(60)), WindowCall::Answered);
    EXPECT_EQ(calls.load(), 1);
    for (const auto& s : silent) EXPECT_FALSE(s->hung_up()) << "a silent caller was not waited for beside the real one";
}

// The listener takes calls of its own user only, and the caller talks only to
// a listener of its own user: another user who connects, or who took the
// name first, raises nothing.
TEST(WindowCall, AnotherUsersCallOrListenerIsRefused) {
    test::TempDir dir;
    const std::string name = window_call_name(dir.path());
    const std::uint32_t me = current_user_id();
    const std::uint32_t other = me + 1;
    std::atomic<int> calls{0};
    {
        // A window of `other`: this process's call comes from another user
        // and is hung up on without an answer.
        auto listener = WindowCallListener::start(name, [&] { ++calls; }, {.trusted_uid = other});
        ASSERT_TRUE(listener) << listener.error();
        EXPECT_EQ(call_window(name, std::chrono::seconds(60)), WindowCall::NoAnswer);
        EXPECT_EQ(calls.load(), 0);
    }
    auto listener = WindowCallListener::start(name, [&] { ++calls; });
    ASSERT_TRUE(listener) << listener.error();
    // Seen from `other`, the name is held by someone else: it is not called.
    EXPECT_EQ(call_window(name, std::chrono::seconds(60), other), WindowCall::OtherUser);
    EXPECT_EQ(calls.load(), 0);
    // The window of `other` finds its name taken and says by whom.
    const auto second = WindowCallListener::start(name, [] {}, {.trusted_uid = other});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), fmt::format("another user of this computer (user id {}) holds the name it is called by", me));
    EXPECT_EQ(call_window(name, std::chrono::seconds(60)), WindowCall::Answered);
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace
}  // namespace orv::platform
