// A second start on a workspace a window holds (its application lock,
// core/workspace_locks.hpp): the start asks that window to come forward, and
// the window answers.
#pragma once

#include "base/clock.hpp"
#include "platform/lock_file.hpp"
#include "platform/window_call.hpp"

#include <atomic>
#include <cstdint>
#include <memory>

#include <filesystem>
#include <optional>
#include <string_view>

namespace orv::app {

// A start on a workspace that another window holds asks that window to come
// forward and then ends: two windows writing the same stores from their own
// memory would lose each other's changes.
enum class SecondStart : std::uint8_t {
    Free,       // no window holds the workspace (any more): this start opens its own
    Forwarded,  // the open window came forward; this start ends
    NoAnswer,   // a window holds the workspace but does not answer
    NameTaken,  // a window holds the workspace, but another user holds the name it is called by
};
inline constexpr std::string_view kWorkspaceInOtherWindow =
    "Orvantis is already open on this workspace in another window, which doesn't answer. Close that window, then "
    "start Orvantis again.";
inline constexpr std::string_view kWorkspaceCallTaken =
    "Orvantis is already open on this workspace in another window, but it can't be brought forward: another user "
    "of this computer has taken the name it is called by. Switch to that window yourself, or close it and start "
    "Orvantis again.";
// Asks the window holding `folder` to come forward, at the socket it
// recorded in the application lock file, else in this user's call folder of
// `place`. A window still starting (it holds the lock before it answers) or
// closing (it stops answering before it lets go) is given up to 10 s. Only a
// window of `own_uid` is called.
SecondStart bring_open_window_forward(
    const std::filesystem::path& folder, const base::Clock& clock = base::system_clock(),
    std::uint32_t own_uid = platform::current_user_id(),
    const platform::WindowCallPlace& place = platform::WindowCallPlace::of_this_process());
// Answers the second starts on `folder` while it lives: each sets `asked`
// and wakes the window. The socket goes in this user's call folder of
// `place`, or a fresh private one when that is taken, and is recorded in
// `app_lock` (held by this window). None when no socket can be made.
std::optional<platform::WindowCallListener> answer_second_starts(
    const std::filesystem::path& folder, std::shared_ptr<std::atomic<bool>> asked, platform::LockFile& app_lock,
    const platform::WindowCallPlace& place = platform::WindowCallPlace::of_this_process());

}  // namespace orv::app
