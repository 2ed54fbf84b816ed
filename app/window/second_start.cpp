#include "app/window/second_start.hpp"

#include "app/window/window.hpp"
#include "base/diag.hpp"
#include "core/workspace_locks.hpp"

namespace orv::app {

SecondStart bring_open_window_forward(const std::filesystem::path& folder, const base::Clock& clock,
                                      std::uint32_t own_uid) {
    const auto name = platform::window_call_socket(folder);
    if (!name) base::write_log_line("WORKSPACE", "a second start can't reach the open window: " + name.error());
    const auto start = clock.mono();
    for (;;) {
        if (!core::lock_is_held(folder, core::kAppLockName)) return SecondStart::Free;
        // With no folder to call in there is no one to call: the window is waited for as one that does not answer.
        switch (name ? platform::call_window(*name, std::chrono::seconds(2), own_uid)
                     : platform::WindowCall::NoAnswer) {
            case platform::WindowCall::Answered: return SecondStart::Forwarded;
            // The window could not take its name, and waiting will not give it back.
            case platform::WindowCall::OtherUser: return SecondStart::NameTaken;
            case platform::WindowCall::NoListener:
            case platform::WindowCall::NoAnswer: break;
        }
        if (clock.mono() - start >= std::chrono::seconds(10)) return SecondStart::NoAnswer;
        clock.sleep_for(std::chrono::milliseconds(200));
    }
}

std::optional<platform::WindowCallListener> answer_second_starts(const std::filesystem::path& folder,
                                                                 std::shared_ptr<std::atomic<bool>> asked) {
    const auto name = platform::window_call_socket(folder);
    if (!name) {
        base::write_log_line("WORKSPACE", "a second start can't reach this window: " + name.error());
        return std::nullopt;
    }
    auto listener = platform::WindowCallListener::start(*name, [asked] {
        asked->store(true);
        wake_window();
    });
    if (!listener) {
        base::write_log_line("WORKSPACE", "a second start can't reach this window: " + listener.error());
        return std::nullopt;
    }
    return std::move(*listener);
}

}  // namespace orv::app
