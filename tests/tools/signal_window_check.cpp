// The program's window closed by a signal, as a logout, a shutdown, a closed
// terminal or Ctrl+C closes it: `orvantis --demo` is started in a fresh
// workspace of its own, and once its first frame is up it is sent the signal. The check
// asks that it end of itself with status 0, that its log say the window
// closed on that signal, and that the window's state was saved at the close.
//
//   window_check signal <orvantis> <SIGTERM|SIGINT|SIGHUP>
#include "window_checks.hpp"

#include "demo_run.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orv::tools {
namespace {

constexpr auto kCloseDeadline = std::chrono::seconds(60);

std::string read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int signal_named(std::string_view name) {
    if (name == "SIGTERM") return SIGTERM;
    if (name == "SIGINT") return SIGINT;
    if (name == "SIGHUP") return SIGHUP;
    return 0;
}

// Waits for `pid` to end within the hang deadline; false (and the program killed) when it did not.
bool wait_for_end(pid_t pid, int& status) {
    const auto until = std::chrono::steady_clock::now() + kCloseDeadline;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

}  // namespace

int signal_window_check(int argc, char** argv) {
    namespace fs = std::filesystem;
    const int sig = argc >= 3 ? signal_named(argv[2]) : 0;
    if (sig == 0) {
        std::fprintf(stderr, "usage: window_check signal <orvantis> <SIGTERM|SIGINT|SIGHUP>\n");
        return 2;
    }
    const std::string name = argv[2];
    std::string tmpl = "/tmp/orvantis-signal-XXXXXX";
    if (!::mkdtemp(tmpl.data())) return 2;
    const fs::path dir = tmpl;
    const fs::path data = dir / "data";
    const fs::path items = dir / "items.txt";
    ::setenv("ORVANTIS_HEADLESS", "", 1);
    ::setenv("ORVANTIS_DATA_DIR", data.c_str(), 1);
    // The controls of each frame are written out: the file's first text says the window is up.
    ::setenv("ORVANTIS_ITEMS", items.c_str(), 1);
    ::unsetenv("ORVANTIS_EXIT_AFTER_FRAMES");
    ::unsetenv("ORVANTIS_SCREENSHOT");
    ::unsetenv("ORVANTIS_RENDERER");
    std::string exe = argv[1];
    std::string data_arg = data.string();
    std::vector<char*> args{exe.data(), const_cast<char*>("--demo"), const_cast<char*>("--data-dir"), data_arg.data(),
                            nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, args.data(), environ) != 0) return 2;

    Failures fail("window_check signal " + name);
    std::error_code ec;
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + kCloseDeadline;
    bool up = false, gone = false;
    while (!up && std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            gone = true;
            break;
        }
        up = fs::file_size(items, ec) > 0 && !ec;
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const fs::path window_state = data / "orvantis-window.json";
    if (!up) {
        fail(gone ? "the program ended before its window showed a frame"
                  : "the window showed no frame within the hang deadline");
        if (!gone) (void)wait_for_end(pid, status);
    } else {
        // Whatever a save on the way wrote before is gone: the state found after is the close's own.
        fs::remove(window_state, ec);
        ::kill(pid, sig);
        if (!wait_for_end(pid, status)) fail("the program was still running at the hang deadline after the signal");
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the program did not exit with status 0");
        const std::string log = read_whole(data / "orvantis-diagnostics.log");
        if (log.find("the window closes on " + name) == std::string::npos)
            fail("the log does not say the window closes on " + name + ":\n" + log);
        if (log.find("still running") != std::string::npos) fail("the log says workers were still running:\n" + log);
        if (read_whole(window_state).find("\"layout\"") == std::string::npos)
            fail("the window's state was not saved at the close");
    }
    fs::remove_all(dir, ec);
    if (fail.none()) std::printf("window_check signal: the window closed on %s and saved its state\n", name.c_str());
    return fail.none() ? 0 : 1;
}

}  // namespace orv::tools
