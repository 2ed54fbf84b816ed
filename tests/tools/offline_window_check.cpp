// The program started without --demo on a machine whose network answers
// nothing: it runs in namespaces of its own with only the loopback device,
// and its name server (127.0.0.53, as /etc/resolv.conf says there) takes the
// questions and never answers, so every name lookup waits as on a machine
// whose connection has gone. The window is closed after a number of frames
// (the first, or once lookups and connects are under way), and the check
// asks that the program end of itself with status 0 and that its log never
// says workers were still running after the window closed.
//
//   window_check offline <orvantis> <frames> [<screenshot.png>]
//
// The idle form leaves the window to wait as it does for a user on a machine
// with no network at all: /etc/resolv.conf names a name server where nothing
// listens, so every lookup fails at once and the charts try to reconnect on
// their own schedule (1, 2, 4, 8, 16 and then every 30 s), each try failing as
// the one before. The program runs for <seconds> and is asked to end as a
// logout asks it. Once its charts have failed (well before <quiet-from>
// seconds) nothing shown changes but the toolbar's clock, which turns with
// the minute: any other frame drawn after <quiet-from> is a failure. The
// frames it drew are printed with the time and why.
//
//   window_check offline-idle <orvantis> <seconds> <quiet-from> [<data-dir>]
//
// The notice form starts the same idle window on a workspace whose alerts
// fired while no window was open: the start shows that notice as a card for
// its 5 s and then has nothing more to show. Over the card's life the
// window may draw only the frames in which the card looks different (its
// first, the steps of its fade, its end): a card that only stands drew one
// frame each 0.1 s. The count is of the frames the cards asked for over that
// one card's life, which the program's own clock measures: the check waits
// for the frame that takes the card away (or a minute) before it counts.
//
//   window_check offline-notice <orvantis>
//
// The loading form starts the same window where the name server takes every
// question and never answers: the chart waits for its first bars as long as
// the lookup waits (until the transfer gives up, or the check's minute). Over
// that wait its "Loading…" stands still: after the opening's first second the
// window may draw only for workers' wakes and the toolbar's clock, and the
// settling frames that follow them. The count
// is over the wait's own life, from the opening to the frame that takes the
// chart's answer (the program's milliseconds): a chart that asked for a frame
// each 0.25 s while it loaded drew one for each of those steps.
//
//   window_check offline-loading <orvantis>
//
// Ends with 77 (skipped) where the system does not let a user make the namespaces.
#include "demo_run.hpp"
#include "window_checks.hpp"

#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "tests/support/store_write.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace orv::tools {
namespace {

constexpr int kSkipped = 77;
constexpr auto kHangDeadline = std::chrono::seconds(60);

bool write_text(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// In the child: a user, network and mount namespace with the loopback device
// up, a name server that never answers and /etc/resolv.conf naming it. Exit
// status kSkipped when the namespaces cannot be made.
void enter_offline_world(const std::filesystem::path& resolv) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0) ::_exit(kSkipped);
    (void)write_text("/proc/self/setgroups", "deny");
    if (!write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        ::_exit(kSkipped);
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    if (s < 0 || ::ioctl(s, SIOCGIFFLAGS, &lo) != 0) ::_exit(kSkipped);
    lo.ifr_flags |= IFF_UP;
    if (::ioctl(s, SIOCSIFFLAGS, &lo) != 0) ::_exit(kSkipped);
    ::close(s);
    // The silent name server: it stays open in the program, which never reads it.
    const int dns = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(53);
    addr.sin_addr.s_addr = inet_addr("127.0.0.53");
    if (dns < 0 || ::bind(dns, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(kSkipped);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(resolv.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        ::_exit(kSkipped);
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Starts the program in the offline world with the given test controls.
pid_t start_offline(const char* program, const std::filesystem::path& resolv, const std::filesystem::path& data,
                    const std::vector<std::pair<std::string, std::string>>& controls) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    enter_offline_world(resolv);
    ::setenv("ORVANTIS_HEADLESS", "", 1);
    ::setenv("ORVANTIS_DATA_DIR", data.c_str(), 1);
    ::unsetenv("ORVANTIS_EXIT_AFTER_FRAMES");
    ::unsetenv("ORVANTIS_SCREENSHOT");
    ::unsetenv("ORVANTIS_RENDERER");
    ::unsetenv("ORVANTIS_DEMO");
    for (const auto& [name, value] : controls) ::setenv(name.c_str(), value.c_str(), 1);
    char* args[] = {const_cast<char*>(program), nullptr};
    ::execv(program, args);
    ::_exit(127);
}

// Waits for the child to end until `until`; its status, or none at the deadline.
std::optional<int> wait_child(pid_t pid, std::chrono::steady_clock::time_point until) {
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

// Asks the child to end and waits up to the hang deadline; one still running
// then is killed and told as a failure. Its status, or none when killed.
std::optional<int> end_child(pid_t pid, Failures& fail) {
    ::kill(pid, SIGTERM);
    std::optional<int> status = wait_child(pid, std::chrono::steady_clock::now() + kHangDeadline);
    if (!status) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        fail("the program was still running at the hang deadline after it was asked to end");
    }
    return status;
}

// A folder for one run, with a resolv.conf naming a name server on loopback
// where nothing listens: a lookup is refused at once.
std::filesystem::path make_refusing_dir() {
    std::string tmpl = "/tmp/orvantis-offline-XXXXXX";
    if (!::mkdtemp(tmpl.data())) return {};
    const std::filesystem::path dir = tmpl;
    std::ofstream(dir / "resolv.conf") << "nameserver 127.0.0.9\n";
    return dir;
}

// The toolbar's clock shows the minute: its repaint is a change shown.
bool clock_frame(std::string_view line) {
    return line.find(" repaint ") != std::string_view::npos &&
           line.find("shell/chart_toolbar.cpp:") != std::string_view::npos;
}

}  // namespace

int offline_idle_window_check(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 4) {
        std::fprintf(stderr, "usage: window_check offline-idle <orvantis> <seconds> <quiet-from> [<data-dir>]\n");
        return 2;
    }
    const auto seconds = std::chrono::seconds(std::strtol(argv[2], nullptr, 10));
    const long quiet_from_ms = std::strtol(argv[3], nullptr, 10) * 1000;
    const fs::path dir = make_refusing_dir();
    if (dir.empty()) return 2;
    const fs::path data = argc >= 5 ? fs::path(argv[4]) : dir / "data";
    const fs::path frames = dir / "frames.log";
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = start_offline(argv[1], dir / "resolv.conf", data, {{"ORVANTIS_FRAME_LOG", frames.string()}});
    if (pid < 0) return 2;
    const auto early = wait_child(pid, started + seconds);
    std::error_code ec;
    if (early && WIFEXITED(*early) && WEXITSTATUS(*early) == kSkipped) {
        std::printf("window_check offline-idle: no user namespaces here; skipped\n");
        fs::remove_all(dir, ec);
        return kSkipped;
    }
    Failures fail("window_check offline-idle");
    std::optional<int> status = early;
    if (early) {
        fail("the program ended before it was asked to");
    } else {
        status = end_child(pid, fail);
        if (status && (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0))
            fail("the program did not exit with status 0");
    }
    // The program's clock starts a little before the check's wait: the quiet
    // stretch is counted on the program's own times.
    std::istringstream lines(read_text(frames));
    long drawn = 0, late = 0;
    std::string late_lines;
    for (std::string line; std::getline(lines, line);) {
        ++drawn;
        if (std::strtol(line.c_str(), nullptr, 10) < quiet_from_ms || clock_frame(line)) continue;
        ++late;
        late_lines += "  " + line + "\n";
    }
    if (drawn == 0) fail("the window drew no frame");
    if (late > 0)
        fail("the idle window drew " + std::to_string(late) + " frames while nothing shown changed:\n" + late_lines);
    std::printf("window_check offline-idle: %ld frames, %ld after %ld s besides the clock's\n", drawn, late,
                quiet_from_ms / 1000);
    std::printf("%s", read_text(frames).c_str());
    fs::remove_all(dir, ec);
    return fail.none() ? 0 : 1;
}

int offline_notice_window_check(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_check offline-notice <orvantis>\n");
        return 2;
    }
    const fs::path dir = make_refusing_dir();
    if (dir.empty()) return 2;
    const fs::path data = dir / "data", frames = dir / "frames.log";
    {
        auto ws = core::load_workspace(data);
        if (!ws || !core::put_setting(store_write_for_tests(), *ws, "alerts_fired_away", "2") ||
            !core::put_setting(store_write_for_tests(), *ws, "alerts_fired_away_at", "1767170000000"))
            return 2;
    }
    const pid_t pid = start_offline(argv[1], dir / "resolv.conf", data, {{"ORVANTIS_FRAME_LOG", frames.string()}});
    if (pid < 0) return 2;
    // The cards' frames, and when the last came (the program's milliseconds).
    constexpr std::string_view kCards = "steps/toasts.cpp:";
    const auto card_frames = [&] {
        std::pair<long, long> out{0, 0};
        std::istringstream lines(read_text(frames));
        for (std::string line; std::getline(lines, line);)
            if (line.find(" repaint ") != std::string::npos && line.find(kCards) != std::string::npos) {
                ++out.first;
                out.second = std::strtol(line.c_str(), nullptr, 10);
            }
        return out;
    };
    const auto first_frame_ms = [&] { return std::strtol(read_text(frames).c_str(), nullptr, 10); };
    // The card fades from 4.5 s after the start queued it (about when the
    // first frame came) and goes at 5 s; once a card's frame came past 4 s,
    // the fade's steps follow within a second and a half. A card drawn every
    // 0.1 s has asked for some forty frames by then, however slow the machine.
    const auto until = std::chrono::steady_clock::now() + kHangDeadline;
    std::optional<int> status;
    std::optional<std::chrono::steady_clock::time_point> late;
    while (std::chrono::steady_clock::now() < until) {
        status = wait_child(pid, std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
        if (status) break;
        if (!late && card_frames().second >= first_frame_ms() + 4000) late = std::chrono::steady_clock::now();
        if (late && std::chrono::steady_clock::now() - *late > std::chrono::milliseconds(1500)) break;
    }
    std::error_code ec;
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == kSkipped) {
        std::printf("window_check offline-notice: no user namespaces here; skipped\n");
        fs::remove_all(dir, ec);
        return kSkipped;
    }
    Failures fail("window_check offline-notice");
    if (status) {
        fail("the program ended before it was asked to");
    } else {
        status = end_child(pid, fail);
    }
    const auto [drawn, last] = card_frames();
    if (last < first_frame_ms() + 4000)
        fail("the card's fade drew no frame within a minute (its last frame at " + std::to_string(last) + " ms)");
    // Its fade's start, five steps of its fade, its end, and a frame or two
    // where the clocks of the request and the card meet.
    constexpr long kMostCardFrames = 10;
    if (drawn > kMostCardFrames)
        fail("the notice's card asked for " + std::to_string(drawn) + " frames in its life, more than " +
             std::to_string(kMostCardFrames) + ": it drew while nothing on it changed");
    std::printf("window_check offline-notice: %ld frames asked by the cards\n%s", drawn, read_text(frames).c_str());
    fs::remove_all(dir, ec);
    return fail.none() ? 0 : 1;
}

int offline_loading_window_check(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_check offline-loading <orvantis>\n");
        return 2;
    }
    std::string tmpl = "/tmp/orvantis-offline-XXXXXX";
    if (!::mkdtemp(tmpl.data())) return 2;
    const fs::path dir = tmpl, data = dir / "data", frames = dir / "frames.log";
    std::ofstream(dir / "resolv.conf") << "nameserver 127.0.0.53\noptions timeout:30 attempts:5\n";
    const pid_t pid = start_offline(argv[1], dir / "resolv.conf", data, {{"ORVANTIS_FRAME_LOG", frames.string()}});
    if (pid < 0) return 2;
    // The frame log's lines as (milliseconds, why).
    const auto logged = [&] {
        std::vector<std::pair<long, std::string>> out;
        std::istringstream lines(read_text(frames));
        for (std::string line; std::getline(lines, line);)
            out.emplace_back(std::strtol(line.c_str(), nullptr, 10), line);
        return out;
    };
    constexpr long kOpeningMs = 1000;
    // The frame that takes the chart's answer: a chart session's wake after the opening.
    const auto answer_ms = [&]() -> std::optional<long> {
        const auto lines = logged();
        if (lines.empty()) return std::nullopt;
        for (const auto& [ms, line] : lines)
            if (ms > lines.front().first + kOpeningMs && line.find(" worker by ") != std::string::npos &&
                line.find("data-BTCUSDT") != std::string::npos)
                return ms;
        return std::nullopt;
    };
    const auto until = std::chrono::steady_clock::now() + kHangDeadline;
    std::optional<int> status;
    while (std::chrono::steady_clock::now() < until && !answer_ms()) {
        status = wait_child(pid, std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
        if (status) break;
    }
    std::error_code ec;
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == kSkipped) {
        std::printf("window_check offline-loading: no user namespaces here; skipped\n");
        fs::remove_all(dir, ec);
        return kSkipped;
    }
    Failures fail("window_check offline-loading");
    if (status) fail("the program ended before it was asked to");
    else status = end_child(pid, fail);
    const auto lines = logged();
    const auto answer = answer_ms();
    if (lines.empty()) {
        fail("the window drew no frame");
    } else {
        const long first = lines.front().first;
        // A wait shorter than a few seconds measured nothing: the lookups did not wait.
        if (answer && *answer < first + 3 * kOpeningMs)
            fail("the chart's answer came " + std::to_string(*answer - first) + " ms after the first frame");
        long stray = 0;
        std::string stray_lines;
        // The window draws a few settling frames after any woken frame; on a
        // loaded machine they come seconds after the wake, so they belong to the
        // frame before them rather than to the opening's first second.
        bool after_woken = true;
        for (const auto& [ms, line] : lines) {
            if (ms <= first + kOpeningMs || (answer && ms >= *answer)) {
                after_woken = true;
                continue;
            }
            const bool woken = line.find(" worker") != std::string::npos || clock_frame(line) ||
                               (after_woken && line.ends_with(" settling"));
            after_woken = woken;
            if (woken) continue;
            ++stray;
            stray_lines += "  " + line + "\n";
        }
        if (stray > 0)
            fail("while its chart waited for its first bars the window drew " + std::to_string(stray) +
                 " frames that nothing woke:\n" + stray_lines);
        std::printf("window_check offline-loading: the chart waited %ld ms, %ld frames besides wakes and the clock\n",
                    (answer ? *answer : lines.back().first) - first, stray);
    }
    std::printf("%s", read_text(frames).c_str());
    fs::remove_all(dir, ec);
    return fail.none() ? 0 : 1;
}

int offline_window_check(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_check offline <orvantis> <frames> [<screenshot.png>]\n");
        return 2;
    }
    std::string tmpl = "/tmp/orvantis-offline-XXXXXX";
    if (!::mkdtemp(tmpl.data())) return 2;
    const fs::path dir = tmpl;
    const fs::path resolv = dir / "resolv.conf";
    std::ofstream(resolv) << "nameserver 127.0.0.53\noptions timeout:30 attempts:5\n";
    const std::string shot = argc >= 4 ? std::string(argv[3]) : (dir / "shot.png").string();
    const std::string frames = argv[2];

    const pid_t pid = ::fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        enter_offline_world(resolv);
        ::setenv("ORVANTIS_HEADLESS", "", 1);
        ::setenv("ORVANTIS_DATA_DIR", (dir / "data").c_str(), 1);
        ::setenv("ORVANTIS_EXIT_AFTER_FRAMES", frames.c_str(), 1);
        ::setenv("ORVANTIS_SCREENSHOT", shot.c_str(), 1);
        ::unsetenv("ORVANTIS_RENDERER");
        ::unsetenv("ORVANTIS_DEMO");
        char* args[] = {argv[1], nullptr};
        ::execv(argv[1], args);
        ::_exit(127);
    }
    // The program ends of itself; one still there at the hang deadline is a hang.
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + kHangDeadline;
    bool ended = false;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    std::error_code ec;
    if (ended && WIFEXITED(status) && WEXITSTATUS(status) == kSkipped) {
        std::printf("window_check offline: no user namespaces here; skipped\n");
        fs::remove_all(dir, ec);
        return kSkipped;
    }
    Failures fail("window_check offline");
    if (!ended) fail("the program was still running at the hang deadline after its window was to close");
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the program did not exit with status 0");
    const std::string log = read_text(dir / "data" / "orvantis-diagnostics.log");
    if (log.find("still running") != std::string::npos) fail("the log says workers were still running:\n" + log);
    if (!fs::exists(shot)) fail("the window drew no frame (no screenshot was written)");
    fs::remove_all(dir, ec);
    if (fail.none())
        std::printf("window_check offline: closed after %s frames with every worker ended\n", frames.c_str());
    return fail.none() ? 0 : 1;
}

}  // namespace orv::tools
