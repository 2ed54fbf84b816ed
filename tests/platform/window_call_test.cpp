#include "platform/window_call.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
    const std::string name = (dir / window_call_name(dir.path())).string();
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

sockaddr_un file_address(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), std::min(path.size(), sizeof addr.sun_path - 1));
    return addr;
}

// A connection to the name, made as a caller would make it.
struct RawCaller {
    int fd = -1;
    explicit RawCaller(const std::string& name) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un addr = file_address(name);
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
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
    const std::string name = (dir / window_call_name(dir.path())).string();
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
    const std::string name = (dir / window_call_name(dir.path())).string();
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
    EXPECT_EQ(second.error(),
              fmt::format("another user of this computer (user id {}) holds the name it is called by", me));
    EXPECT_EQ(call_window(name, std::chrono::seconds(60)), WindowCall::Answered);
    EXPECT_EQ(calls.load(), 1);
}

// The folder the sockets live in is the user's alone: a link, something
// other than a folder, another user's folder, or one others may enter is
// refused, whatever the way it came to be so.
TEST(WindowCall, TheCallFolderMustBeTheUsersAlone) {
    const std::uint32_t me = current_user_id();
    const auto st = [](mode_t mode, std::uint32_t uid) {
        struct stat out {};
        out.st_mode = mode;
        out.st_uid = uid_t(uid);
        return out;
    };
    const struct {
        const char* what;
        struct stat st;
        const char* problem;  // the start of the refusal; none: taken
    } cases[] = {
        {"own folder 0700", st(S_IFDIR | 0700, me), nullptr},
        {"own folder 0700, sticky", st(S_IFDIR | 01700, me), nullptr},
        {"own folder 0755", st(S_IFDIR | 0755, me), "/r is not the user's alone (mode 0755"},
        {"own folder 0750", st(S_IFDIR | 0750, me), "/r is not the user's alone (mode 0750"},
        {"own folder 0701", st(S_IFDIR | 0701, me), "/r is not the user's alone"},
        {"own folder 0777", st(S_IFDIR | 0777, me), "/r is not the user's alone"},
        {"own folder 0500 (no writing)", st(S_IFDIR | 0500, me), "/r is not the user's alone (mode 0500"},
        {"another user's folder 0700", st(S_IFDIR | 0700, me + 1), "/r belongs to another user"},
        {"root's folder 0700", st(S_IFDIR | 0700, 0), me == 0 ? nullptr : "/r belongs to another user (user id 0)"},
        {"a link", st(S_IFLNK | 0777, me), "/r is a link"},
        {"a file", st(S_IFREG | 0700, me), "/r is not a folder"},
        {"a socket", st(S_IFSOCK | 0700, me), "/r is not a folder"},
    };
    for (const auto& c : cases) {
        const auto problem = private_folder_problem(c.st, me, "/r");
        if (c.problem == nullptr) EXPECT_FALSE(problem) << c.what << ": " << *problem;
        else EXPECT_TRUE(problem && problem->starts_with(c.problem)) << c.what << ": " << problem.value_or("(taken)");
    }
}

// $XDG_RUNTIME_DIR is used while it keeps those rules; otherwise (unset,
// relative, missing, open to others, a link) the program's own folder is,
// made when missing; and when that one breaks them too there is none.
TEST(WindowCall, TheRuntimeFolderOrAPrivateFolderOfItsOwn) {
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0700);
    const std::filesystem::path run = dir / "run", open = dir / "open", link = dir / "link", fallback = dir / "own";
    std::filesystem::create_directory(run);
    ::chmod(run.c_str(), 0700);
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0755);
    std::filesystem::create_directory_symlink(run, link);
    const struct {
        const char* what;
        std::optional<std::string> runtime;
        std::filesystem::path want;
    } cases[] = {
        {"private runtime folder", run.string(), run},
        {"no runtime folder", std::nullopt, fallback},
        {"empty runtime folder", std::string(), fallback},
        {"relative runtime folder", std::string("run"), fallback},
        {"missing runtime folder", (dir / "missing").string(), fallback},
        {"runtime folder open to others", open.string(), fallback},
        {"runtime folder a link", link.string(), fallback},
        {"runtime folder too long", run.string() + std::string(200, '/'), fallback},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(fallback);
        const auto got = window_call_folder(c.runtime ? c.runtime->c_str() : nullptr, fallback, false);
        ASSERT_TRUE(got) << c.what << ": " << got.error();
        EXPECT_EQ(got->path, c.want) << c.what;
        EXPECT_FALSE(got->fresh) << c.what;
        struct stat st {};
        ASSERT_EQ(::lstat(got->path.c_str(), &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir / "missing")) << c.what << ": a runtime folder is never made";
    }

    // The program's own folder when someone else put it there first, or opened
    // it, and no fresh folder may be made (a second start looking for the window).
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        const char* problem;
    } taken[] = {
        {"open to others",
         [](const auto& p) {
             std::filesystem::create_directory(p);
             ::chmod(p.c_str(), 0755);
         },
         "is not the user's alone"},
        {"a link to a private folder", [&](const auto& p) { std::filesystem::create_directory_symlink(run, p); },
         "is a link"},
        {"a file", [](const auto& p) { std::ofstream(p) << "x"; }, "is not a folder"},
    };
    for (const auto& c : taken) {
        const auto p = dir / "taken";
        std::filesystem::remove(p);
        c.make(p);
        const auto got = window_call_folder(open.c_str(), p, false);
        ASSERT_FALSE(got) << c.what;
        EXPECT_NE(got.error().find(c.problem), std::string::npos) << c.what << ": " << got.error();
        EXPECT_NE(got.error().find("is not the user's alone (mode 0755"), std::string::npos)
            << "the runtime folder's refusal is told too";
    }
    // Another user's folder: the check is made for a user id other than the
    // folder's owner (a test cannot hand a folder to someone else).
    const auto other = check_private_folder(run, current_user_id() + 1, false);
    ASSERT_FALSE(other);
    EXPECT_NE(other.error().find("belongs to another user"), std::string::npos) << other.error();
}

// When the runtime folder can't be used and whatever stands at the fixed name
// in /tmp is not this user's private folder (another local user may make it,
// or a link, first), the window takes a fresh private folder beside it, which
// no one can have made beforehand; the fixed name is left as it is.
TEST(WindowCall, ATakenOrUnsafeFixedFolderGivesAFreshPrivateFolder) {
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0700);
    const std::filesystem::path run = dir / "run", fixed = dir / "own";
    std::filesystem::create_directory(run);
    ::chmod(run.c_str(), 0700);
    const bool root = ::geteuid() == 0;
    const auto folder_of = [](mode_t mode) {
        return [mode](const std::filesystem::path& p) {
            std::filesystem::create_directory(p);
            ::chmod(p.c_str(), mode);
        };
    };
    const auto bound_socket = [](const std::filesystem::path& p) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, p.c_str(), sizeof addr.sun_path - 1);
        (void)::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        ::close(fd);
    };
    const auto others = [](const std::filesystem::path& p) {
        std::filesystem::create_directory(p);
        ::chmod(p.c_str(), 0700);
        (void)::chown(p.c_str(), 54321, 54321);
    };
    const auto open_run = dir / "run-open";
    folder_of(0755)(open_run);
    const auto run_link = dir / "run-link";
    std::filesystem::create_directory_symlink(run, run_link);
    const auto run_others = dir / "run-others";
    if (root) others(run_others);
    const struct {
        const char* what;
        std::optional<std::string> runtime;
        std::function<void(const std::filesystem::path&)> make;  // what stands at the fixed name first
        bool fresh;
        bool needs_root = false;
    } cases[] = {
        {"no runtime folder, the fixed folder free", std::nullopt, nullptr, false},
        {"no runtime folder, the fixed folder this user's", std::nullopt, folder_of(0700), false},
        {"no runtime folder, the fixed folder open to others (0755)", std::nullopt, folder_of(0755), true},
        {"no runtime folder, the fixed folder open to the group (0750)", std::nullopt, folder_of(0750), true},
        {"no runtime folder, the fixed folder others may enter (0711)", std::nullopt, folder_of(0711), true},
        {"no runtime folder, the fixed folder another user's", std::nullopt, others, true, true},
        {"no runtime folder, a link to a private folder", std::nullopt,
         [&](const auto& p) { std::filesystem::create_directory_symlink(run, p); }, true},
        {"no runtime folder, a link to nothing", std::nullopt,
         [&](const auto& p) { std::filesystem::create_directory_symlink(dir / "nowhere", p); }, true},
        {"no runtime folder, a file", std::nullopt, [](const auto& p) { std::ofstream(p) << "x"; }, true},
        {"no runtime folder, a pipe", std::nullopt, [](const auto& p) { ::mkfifo(p.c_str(), 0600); }, true},
        {"no runtime folder, a socket", std::nullopt, bound_socket, true},
        {"an empty runtime folder, the fixed folder open", std::string(), folder_of(0755), true},
        {"a relative runtime folder, the fixed folder open", std::string("run"), folder_of(0755), true},
        {"a runtime folder open to others, the fixed folder a link", open_run.string(),
         [&](const auto& p) { std::filesystem::create_directory_symlink(run, p); }, true},
        {"a runtime folder that is a link, the fixed folder a file", run_link.string(),
         [](const auto& p) { std::ofstream(p) << "x"; }, true},
        {"a missing runtime folder, the fixed folder a pipe", (dir / "missing").string(),
         [](const auto& p) { ::mkfifo(p.c_str(), 0600); }, true},
        {"another user's runtime folder, the fixed folder another user's", run_others.string(), others, true, true},
        {"a private runtime folder, the fixed folder taken", run.string(), folder_of(0755), false},
    };
    for (const auto& c : cases) {
        if (c.needs_root && !root) continue;  // a folder of another owner is made only as root
        std::error_code ec;
        std::filesystem::remove_all(fixed, ec);
        if (c.make) c.make(fixed);
        struct stat before {};
        const bool stood = ::lstat(fixed.c_str(), &before) == 0;
        const auto got = window_call_folder(c.runtime ? c.runtime->c_str() : nullptr, fixed, true);
        ASSERT_TRUE(got) << c.what << ": " << got.error();
        EXPECT_EQ(got->fresh, c.fresh) << c.what;
        if (c.runtime == run.string()) {
            EXPECT_EQ(got->path, run) << c.what;
        } else if (!c.fresh) {
            EXPECT_EQ(got->path, fixed) << c.what;
        }
        if (c.fresh) {
            EXPECT_TRUE(got->path.string().starts_with(fixed.string() + "-")) << c.what << ": " << got->path;
            EXPECT_NE(got->path, fixed) << c.what;
            struct stat st {};
            ASSERT_EQ(::lstat(got->path.c_str(), &st), 0) << c.what;
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
            EXPECT_EQ(st.st_mode & 07777, 0700u) << c.what;
            EXPECT_EQ(std::uint32_t(st.st_uid), current_user_id()) << c.what;
            // What stood at the fixed name is left as it was.
            struct stat after {};
            ASSERT_EQ(::lstat(fixed.c_str(), &after) == 0, stood) << c.what;
            if (stood) {
                EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
                EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
            }
            std::filesystem::remove(got->path);
        }
        // A second start looking for the window makes no folder of its own.
        if (c.fresh) {
            const auto looked = window_call_folder(c.runtime ? c.runtime->c_str() : nullptr, fixed, false);
            EXPECT_FALSE(looked) << c.what;
        }
    }
}

// The window records its socket in the lock file it holds; a second start
// takes the record only from a file no one but the user may write, and only
// a socket of the window's own name in a private folder.
TEST(WindowCall, TheRecordedSocketIsTrustedOnlyFromThisUsersPrivateFiles) {
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0700);
    const std::filesystem::path workspace = dir / "ws", calls = dir / "calls", open = dir / "open";
    std::filesystem::create_directories(workspace);
    std::filesystem::create_directory(calls);
    ::chmod(calls.c_str(), 0700);
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0755);
    const std::string socket = (calls / window_call_name(workspace)).string();
    const std::filesystem::path lock = workspace / "app.lock";
    const auto write_lock = [&](const std::string& text, mode_t mode) {
        std::filesystem::remove(lock);
        std::ofstream(lock) << text;
        ::chmod(lock.c_str(), mode);
    };
    const struct {
        const char* what;
        std::function<void()> make;
        bool trusted;
    } cases[] = {
        {"recorded by the window",
         [&] {
             write_lock("", 0644);
             const int fd = ::open(lock.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_TRUE(record_window_call(fd, socket));
             ::close(fd);
         },
         true},
        {"recorded in a lock file the group could write, which the record makes the user's alone",
         [&] {
             write_lock("", 0664);
             const int fd = ::open(lock.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_TRUE(record_window_call(fd, socket));
             ::close(fd);
         },
         true},
        {"a longer record before it is replaced whole",
         [&] {
             write_lock("call " + socket + "-and-more-that-was-there-before\n", 0644);
             const int fd = ::open(lock.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_TRUE(record_window_call(fd, socket));
             ::close(fd);
         },
         true},
        {"a lock file others may write", [&] { write_lock("call " + socket + "\n", 0666); }, false},
        {"a lock file the group may write", [&] { write_lock("call " + socket + "\n", 0620); }, false},
        {"a link in place of the lock file",
         [&] {
             write_lock("call " + socket + "\n", 0644);
             std::filesystem::rename(lock, dir / "elsewhere");
             std::filesystem::create_symlink(dir / "elsewhere", lock);
         },
         false},
        {"a second name of another file in place of the lock file",
         [&] {
             write_lock("call " + socket + "\n", 0644);
             std::filesystem::rename(lock, dir / "elsewhere");
             ASSERT_EQ(::link((dir / "elsewhere").c_str(), lock.c_str()), 0);
         },
         false},
        {"a pipe in place of the lock file",
         [&] {
             std::filesystem::remove(lock);
             ::mkfifo(lock.c_str(), 0600);
         },
         false},
        {"an empty lock file (a window of an older version)", [&] { write_lock("", 0644); }, false},
        {"a record without its line end", [&] { write_lock("call " + socket, 0644); }, false},
        {"a relative socket", [&] { write_lock("call calls/" + window_call_name(workspace) + "\n", 0644); }, false},
        {"another workspace's socket",
         [&] { write_lock("call " + (calls / window_call_name(dir.path())).string() + "\n", 0644); }, false},
        {"a socket in a folder open to others",
         [&] { write_lock("call " + (open / window_call_name(workspace)).string() + "\n", 0644); }, false},
        {"a socket in a folder that is gone",
         [&] { write_lock("call " + (dir / "gone" / window_call_name(workspace)).string() + "\n", 0644); }, false},
        {"two lines", [&] { write_lock("call " + socket + "\ncall " + socket + "\n", 0644); }, false},
        {"something else", [&] { write_lock("pid 1234\n", 0644); }, false},
    };
    for (const auto& c : cases) {
        std::error_code ec;
        std::filesystem::remove(lock, ec);
        c.make();
        const auto got = recorded_window_call(lock, workspace);
        EXPECT_EQ(got.has_value(), c.trusted) << c.what << ": " << got.value_or("(none)");
        if (c.trusted) {
            EXPECT_EQ(*got, socket) << c.what;
            struct stat st {};
            ASSERT_EQ(::stat(lock.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 022, 0u) << c.what;
        }
        // Another user's start never takes this user's record.
        EXPECT_FALSE(recorded_window_call(lock, workspace, current_user_id() + 1)) << c.what;
    }
}

// A socket file left by a window that crashed is taken over; anything else
// at the name is left alone and refused; a listener that ends removes its file.
TEST(WindowCall, AStaleSocketIsTakenOverAndAnEndedListenerLeavesNone) {
    test::TempDir dir;
    const std::string name = (dir / window_call_name(dir.path())).string();
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un addr = file_address(name);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(fd, 1), 0);
        ::close(fd);  // as a crash leaves it: the file stays, no one listens
    }
    ASSERT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ(call_window(name, std::chrono::seconds(60)), WindowCall::NoListener);
    std::atomic<int> calls{0};
    {
        auto listener = WindowCallListener::start(name, [&] { ++calls; });
        ASSERT_TRUE(listener) << listener.error();
        EXPECT_EQ(call_window(name, std::chrono::seconds(60)), WindowCall::Answered);
    }
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(std::filesystem::exists(name)) << "the ended listener's socket file stays behind";

    std::ofstream(name) << "not a socket";
    const auto refused = WindowCallListener::start(name, [] {});
    EXPECT_FALSE(refused);
    EXPECT_TRUE(std::filesystem::is_regular_file(name)) << "a file that is no socket was taken away";
    EXPECT_FALSE(WindowCallListener::start(name + std::string(200, 'x'), [] {})) << "a path too long for a socket";
}

}  // namespace
}  // namespace orv::platform
