// A call from a second start of the program to the window already open on
// the same workspace, so that the second start can bring that window forward
// and end instead of opening another on the same files. The call goes over a
// local socket in the abstract namespace named after the workspace: nothing
// is left in the folder, and a crashed window leaves no stale name behind.
// Such a name is open to every local user, so each end checks that the other
// runs as the same user.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orv::platform {

// The user id this process runs as.
std::uint32_t current_user_id();

// The socket name of the window on `folder` (the same for every spelling of the folder).
std::string window_call_name(const std::filesystem::path& folder);

struct WindowCallOptions {
    // The one user whose calls are taken; none: this process's.
    std::optional<std::uint32_t> trusted_uid{};
    // A caller that has not made its call by then is dropped; callers are
    // waited for side by side, so a silent one never holds back the next.
    std::chrono::milliseconds caller_wait{2000};
};

// Answers calls on a name while it lives: each call of the trusted user runs
// `on_call` on the listener's own thread and is then answered; a caller of
// another user is hung up on at once. Ends (and stops answering) when destroyed.
class WindowCallListener {
public:
    static std::expected<WindowCallListener, std::string> start(const std::string& name, std::function<void()> on_call,
                                                                WindowCallOptions options = {});
    WindowCallListener(WindowCallListener&&) noexcept;
    WindowCallListener& operator=(WindowCallListener&&) noexcept;
    ~WindowCallListener();

    struct Shared;

private:
    explicit WindowCallListener(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    void stop();
    std::shared_ptr<Shared> shared_;
};

enum class WindowCall : std::uint8_t {
    Answered,    // the window took the call
    NoListener,  // no one listens on the name
    OtherUser,   // the name is held by a process of another user, which is not called
    NoAnswer,    // the listener did not answer within the limit
};

// Calls the listener on `name`, which must run as `trusted_uid` (none: this
// process's user), and waits at most `limit` for its answer.
WindowCall call_window(const std::string& name, std::chrono::milliseconds limit,
                       std::optional<std::uint32_t> trusted_uid = std::nullopt);

}  // namespace orv::platform
