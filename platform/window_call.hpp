// A call from a second start of the program to the window already open on
// the same workspace, so that the second start can bring that window forward
// and end instead of opening another on the same files. The call goes over a
// local socket in the abstract namespace named after the workspace: nothing
// is left in the folder, and a crashed window leaves no stale name behind.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace orv::platform {

// The socket name of the window on `folder` (the same for every spelling of the folder).
std::string window_call_name(const std::filesystem::path& folder);

// Answers calls on a name while it lives: each call runs `on_call` on the
// listener's own thread and is then answered. Ends (and stops answering)
// when destroyed.
class WindowCallListener {
public:
    static std::expected<WindowCallListener, std::string> start(const std::string& name,
                                                                std::function<void()> on_call);
    WindowCallListener(WindowCallListener&&) noexcept;
    WindowCallListener& operator=(WindowCallListener&&) noexcept;
    ~WindowCallListener();

    struct Shared;

private:
    explicit WindowCallListener(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    void stop();
    std::shared_ptr<Shared> shared_;
};

// Calls the listener on `name`; true once it has answered (within `limit`),
// false when no one listens or no answer came.
bool call_window(const std::string& name, std::chrono::milliseconds limit);

}  // namespace orv::platform
