// A call from a second start of the program to the window already open on
// the same workspace, so that the second start can bring that window forward
// and end instead of opening another on the same files. The call goes over a
// local socket file named after the workspace, in a folder only the user can
// enter (the runtime folder, or one the program makes), so that no other
// local user can take the name first or reach the window; each end also
// checks that the other runs as the same user. When the fixed folder in /tmp
// is taken first, the window makes a fresh private one and records its
// socket in the workspace's lock file, which a second start reads first.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct stat;

namespace orv::platform {

// The user id this process runs as.
std::uint32_t current_user_id();

// The socket's file name for the window on `folder` (the same for every spelling of the folder).
std::string window_call_name(const std::filesystem::path& folder);

// What a folder must be to hold the socket, told by its lstat: a folder (not
// a link), owned by `uid`, open to its owner and to no one else. The refusal
// names the folder as `shown`.
std::optional<std::string> private_folder_problem(const struct stat& st, std::uint32_t uid, std::string_view shown);
// The same rules applied to `folder` as it is on the disk; with `make`, a
// missing folder is made first (mode 0700).
std::expected<void, std::string> check_private_folder(const std::filesystem::path& folder, std::uint32_t uid,
                                                      bool make);
// The folder the call sockets live in: $XDG_RUNTIME_DIR when it keeps the
// rules above (given as `runtime_dir`), else `fallback`, made when missing.
// When `fallback` is taken or unsafe (another user's folder, a link, a file,
// a pipe, a folder open to others) and `make_fresh` allows it, a new private
// folder beside it (`mkdtemp`), which no one can have taken first: `fresh`
// then, and the window must record where it is for a second start to find.
struct CallFolder {
    std::filesystem::path path;
    bool fresh = false;
};
std::expected<CallFolder, std::string> window_call_folder(const char* runtime_dir,
                                                          const std::filesystem::path& fallback, bool make_fresh,
                                                          std::uint32_t uid = current_user_id());

// Where this user's call sockets may live: the runtime folder and the
// program's own folder in /tmp.
struct WindowCallPlace {
    std::optional<std::string> runtime_dir;
    std::filesystem::path fallback;
    // $XDG_RUNTIME_DIR, and /tmp/orvantis-<user id>.
    static WindowCallPlace of_this_process();
};

struct WindowCallSocket {
    std::string path;
    bool fresh_folder = false;  // in a folder made for this window alone (see `window_call_folder`)
};
// The socket of the window on `folder`, in this user's call folder.
std::expected<WindowCallSocket, std::string> window_call_socket(const std::filesystem::path& folder,
                                                                const WindowCallPlace& place, bool make_fresh);

// Records `socket` in the lock file the window holds (open as `lock_fd`),
// which only the user may write: a second start, whatever its environment,
// calls the window there.
std::expected<void, std::string> record_window_call(int lock_fd, std::string_view socket);
// The socket a window on `folder` recorded in `lock_file`: only from a
// regular file of `uid` that no one else may write, read as a kept file of
// `folder` (base/regular_file.hpp), and only a socket of the
// window's name in a folder that keeps the rules above.
std::optional<std::string> recorded_window_call(const std::filesystem::path& lock_file,
                                                const std::filesystem::path& folder,
                                                std::uint32_t uid = current_user_id());

struct WindowCallOptions {
    // The one user whose calls are taken; none: this process's.
    std::optional<std::uint32_t> trusted_uid{};
    // A caller that has not made its call by then is dropped; callers are
    // waited for side by side, so a silent one never holds back the next.
    std::chrono::milliseconds caller_wait{2000};
    // The socket's folder was made for this listener alone: removed with it.
    bool own_folder = false;
};

// Answers calls on a socket file (a path) while it lives: each call of the
// trusted user runs `on_call` on the listener's own thread and is then
// answered; a caller of another user is hung up on at once. A socket file
// no one listens on any more (left by a crash) is taken over. Ends (stops
// answering and removes its file) when destroyed.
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

// Calls the listener on the socket file `name`, which must run as
// `trusted_uid` (none: this process's user), and waits at most `limit` for its answer.
WindowCall call_window(const std::string& name, std::chrono::milliseconds limit,
                       std::optional<std::uint32_t> trusted_uid = std::nullopt);

}  // namespace orv::platform
