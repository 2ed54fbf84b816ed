#include "app/window/second_start.hpp"

#include "app/window/window.hpp"
#include "base/diag.hpp"
#include "core/workspace_locks.hpp"

#include <unistd.h>

#include <utility>

namespace orv::app {

SecondStart bring_open_window_forward(const std::filesystem::path& folder, const base::Clock& clock,
                                      std::uint32_t own_uid, const platform::WindowCallPlace& place) {
    bool told = false;
    const auto start = clock.mono();
    for (;;) {
        if (!core::lock_is_held(folder, core::kAppLockName)) return SecondStart::Free;
        // Where the window said it answers, read anew each time (a window
        // still starting records it after it takes the lock); else where
        // this start would look, which holds for a window of an older version.
        std::optional<std::string> name = platform::recorded_window_call(folder / core::kAppLockName, folder, own_uid);
        if (!name) {
            auto computed = platform::window_call_socket(folder, place, false);
            if (computed) name = std::move(computed->path);
            else if (!std::exchange(told, true))
                base::write_log_line("WORKSPACE", "a second start can't reach the open window: " + computed.error());
        }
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
                                                                 std::shared_ptr<std::atomic<bool>> asked,
                                                                 platform::LockFile& app_lock,
                                                                 const platform::WindowCallPlace& place) {
    const auto socket = platform::window_call_socket(folder, place, true);
    if (!socket) {
        base::write_log_line("WORKSPACE", "a second start can't reach this window: " + socket.error());
        return std::nullopt;
    }
    auto listener = platform::WindowCallListener::start(socket->path,
                                                        [asked] {
                                                            asked->store(true);
                                                            wake_window();
                                                        },
                                                        {.own_folder = socket->fresh_folder});
    if (!listener) {
        if (socket->fresh_folder) ::rmdir(std::filesystem::path(socket->path).parent_path().c_str());
        base::write_log_line("WORKSPACE", "a second start can't reach this window: " + listener.error());
        return std::nullopt;
    }
    if (auto recorded = platform::record_window_call(app_lock.fd(), socket->path); !recorded)
        base::write_log_line("WORKSPACE", "a second start may not find this window: " + recorded.error());
    return std::move(*listener);
}

}  // namespace orv::app
