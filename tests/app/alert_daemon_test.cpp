// The background alert process, run as the real program in a temporary
// workspace: it watches while no window is open, lets a second copy go at
// once, and hands over to a window even while a delivery hangs.
#include "app/alerts/alerts.hpp"
#include "app/alerts/alerts_panel.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/main/daemon.hpp"
#include "app/frame.hpp"
#include "app/window/diagnostics.hpp"
#include "core/workspace_locks.hpp"
#include "core/settings.hpp"
#include "engine/alerts/alert_doc.hpp"
#include "engine/alerts/alert_plot.hpp"
#include "core/workspace.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/app/condition_alert.hpp"
#include "app/alerts/alerts_state.hpp"
#include "tests/app/run_program.hpp"
#include "tests/support/silent_ports.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_server.hpp"
#include "tests/support/test_tls.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace orv::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The program built beside this test executable (tests/ is one level down).
std::string program_beside_tests() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? test::orvantis_binary() : (self.parent_path().parent_path() / "orvantis").string();
}

// The program started in the background; killed if a test leaves it running.
class Child {
public:
    explicit Child(const std::vector<std::string>& args, const std::vector<std::string>& more_env = {}) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry(*e);
            if (!entry.starts_with("ORVANTIS_HEADLESS=") && !entry.starts_with("DBUS_SESSION_BUS_ADDRESS="))
                env.push_back(entry);
        }
        env.insert(env.end(), more_env.begin(), more_env.end());
        std::vector<std::string> argv_store{program_beside_tests()};
        argv_store.insert(argv_store.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (auto& a : argv_store) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (!std::getenv("ORV_TEST_CHILD_STDERR"))
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&pid_, argv_store[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            int s = 0;
            ::waitpid(pid_, &s, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    // The exit status once the child ended within `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        while (!status_ && pid_ > 0) {
            int s = 0;
            const pid_t got = ::waitpid(pid_, &s, WNOHANG);
            if (got == pid_) status_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            else if (Clock::now() > until) break;
            else std::this_thread::sleep_for(20ms);
        }
        return status_;
    }
    bool running() { return !wait(0ms).has_value(); }
    void signal(int s) {
        if (pid_ > 0 && !status_) ::kill(pid_, s);
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

template <class Done>
bool within(std::chrono::milliseconds limit, Done&& done) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

class AlertDaemon : public ::testing::Test {
protected:
    // One alert on a demo symbol; a level of 0 fires on the first price.
    void add_alert(double level, engine::AlertFreq freq, std::string webhook = {},
                   std::optional<engine::StudySpec> plot_of = std::nullopt) {
        auto ws = core::load_workspace(dir.path());
        ASSERT_TRUE(ws) << ws.error().text();
        engine::AlertRuntime rt;
        engine::Alert a;
        a.symbol = "NASDAQ:AAPL";
        a.tf = "1m";
        a.condition = engine::condition::Price{engine::AlertOp::GreaterThan, level};
        if (plot_of)
            // Titled as the dialog titles an untitled Pine plot of "Closes".
            a.condition = engine::condition::Plot{5, "Closes", 0, "Closes Plot", engine::AlertOp::GreaterThan, level};
        a.study_spec = std::move(plot_of);
        a.freq = freq;
        a.notify = false;
        a.sound = false;
        a.webhook = std::move(webhook);
        ASSERT_TRUE(engine::alert_to_json(store_write_for_tests(), rt, *ws, a));
    }
    std::optional<std::string> setting(std::string_view key) {
        auto ws = core::load_workspace(dir.path());
        if (!ws) return std::nullopt;
        auto v = core::get_setting(*ws, key);
        return v && *v ? std::optional<std::string>(**v) : std::nullopt;
    }
    std::vector<std::string> daemon_args() { return {"--daemon", "--data-dir", dir.path().string(), "--demo"}; }
    bool alerts_lock_held() { return core::lock_is_held(dir.path(), core::kAlertsLockName); }
    std::string log_text() {
        std::ifstream in(dir / kLogName);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    test::TempDir dir;
};

TEST(FiredAwayCount, OnlyPlainDecimalCounts) {
    const struct {
        std::optional<std::string_view> stored;
        std::uint64_t count;
    } cases[] = {{std::nullopt, 0},
                 {"12", 12},
                 {"+12", 12},
                 {"", 0},
                 {"+", 0},
                 {"-3", 0},
                 {"abc", 0},
                 {" 12", 0},
                 {"18446744073709551615", 18446744073709551615ull},
                 {"18446744073709551616", 0}};
    for (const auto& c : cases) EXPECT_EQ(engine::fired_away_count(c.stored), c.count) << c.stored.value_or("(none)");
}

TEST_F(AlertDaemon, NothingToWatchEndsAtOnceAndLetsTheLockGo) {
    add_alert(1e12, engine::AlertFreq::Once);
    {
        auto ws = core::load_workspace(dir.path());
        ASSERT_TRUE(ws);
        ASSERT_TRUE(core::put_setting(store_write_for_tests(), *ws, "alerts_background", "off"));
    }
    Child off(daemon_args());
    ASSERT_TRUE(off.started());
    EXPECT_EQ(off.wait(90s).value_or(-1), 0);
    EXPECT_FALSE(alerts_lock_held());
}

TEST_F(AlertDaemon, ALockFileThatIsNotItsOwnEndsTheProcessWithItsReason) {
    add_alert(1e12, engine::AlertFreq::EveryTime);
    // A link planted in a shared workspace folder, pointing at a private file of the user's.
    const auto victim = dir / "private.txt";
    std::ofstream(victim) << "mine\n";
    std::filesystem::create_symlink(victim, dir / core::kAlertsLockName);
    Child daemon(daemon_args());
    ASSERT_TRUE(daemon.started());
    EXPECT_EQ(daemon.wait(90s).value_or(-1), 1);
    const std::string log = log_text();
    EXPECT_NE(log.find("the background process can't start: couldn't open " + (dir / core::kAlertsLockName).string() +
                       ": it is a link"),
              std::string::npos)
        << log;
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine\n");
}

TEST_F(AlertDaemon, ASecondProcessLeavesAndTheWindowTakesOver) {
    add_alert(1e12, engine::AlertFreq::EveryTime);
    Child first(daemon_args());
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(within(60s, [&] { return alerts_lock_held(); })) << "the background process never took the alerts lock";
    ASSERT_TRUE(first.running());

    Child second(daemon_args());
    EXPECT_EQ(second.wait(90s).value_or(-1), 0) << "a second background process ends at once";
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(alerts_lock_held()) << "the first one keeps its lock";

    // The window: it takes the application lock and the background process leaves.
    auto app_lock = core::acquire_app_lock(dir.path());
    ASSERT_TRUE(app_lock);
    EXPECT_EQ(first.wait(90s).value_or(-1), 0);
    EXPECT_FALSE(alerts_lock_held());
}

// The background process keeps the time of its firing for the window's
// notice, and a damaged alert beside the one it watches is logged and kept
// aside there too, not dropped without a word.
TEST_F(AlertDaemon, AFiringsTimeIsKeptAndADamagedAlertIsLogged) {
    std::int64_t damaged_id = 0;
    {
        auto ws = core::load_workspace(dir.path());
        ASSERT_TRUE(ws);
        engine::Alert a;
        a.symbol = "NASDAQ:AAPL";
        std::string text = engine::alert_json(a);
        text[0] = char(text[0] ^ 0x10);  // one bit
        auto id = core::save_alert(store_write_for_tests(), *ws, 0, text);
        ASSERT_TRUE(id);
        damaged_id = *id;
    }
    add_alert(0.0, engine::AlertFreq::Once);
    Child daemon(daemon_args());
    ASSERT_TRUE(daemon.started());
    ASSERT_TRUE(within(90s, [&] {
        return engine::fired_away_count(setting("alerts_fired_away")) >= 1 && setting("alerts_fired_away_at");
    })) << "the alert never fired in the background";
    EXPECT_EQ(daemon.wait(120s).value_or(-1), 0) << "with its one alert fired, the process ends";
    // The background process's own log, before this process loads the alerts too.
    const std::string key = engine::unreadable_alert_key(damaged_id);
    EXPECT_NE(log_text().find(key + " couldn't be read"), std::string::npos) << log_text();
    EXPECT_TRUE(setting(key + ".bad"));
    auto ws = core::load_workspace(dir.path());
    ASSERT_TRUE(ws);
    const engine::AlertRuntime rt = engine::load_alert_runtime(store_write_for_tests(), *ws, {});
    ASSERT_EQ(rt.log.size(), 1u);
    EXPECT_EQ(setting("alerts_fired_away_at"), std::optional<std::string>(std::to_string(rt.log.front().time)));
}

TEST_F(AlertDaemon, FiringsAreCountedAndAHungDeliveryCannotBlockTheHandOver) {
    test::MutePeer peer;
    ASSERT_NE(peer.port(), 0);
    add_alert(0.0, engine::AlertFreq::EveryTime, "https://127.0.0.1:" + std::to_string(peer.port()) + "/hook");
    Child daemon(daemon_args());
    ASSERT_TRUE(daemon.started());
    ASSERT_TRUE(within(90s, [&] { return engine::fired_away_count(setting("alerts_fired_away")) >= 1; }))
        << "the alert never fired in the background";
    ASSERT_TRUE(daemon.running());

    const auto asked = Clock::now();
    auto app_lock = core::acquire_app_lock(dir.path());
    ASSERT_TRUE(app_lock);
    // Every delivery still queued is tried within its limits or given up on;
    // the lock goes only after that, and the window waits for it.
    EXPECT_EQ(daemon.wait(120s).value_or(-1), 0) << "the hung delivery kept the background process alive";
    EXPECT_FALSE(alerts_lock_held());
    EXPECT_LT(Clock::now() - asked, 100s);
    // The request under way was cancelled at the hand-over, not left to run to its own limit.
    const std::string log = log_text();
    EXPECT_NE(log.find("): webhook to 127.0.0.1:" + std::to_string(peer.port()) + " (cancelled while under way)"),
              std::string::npos)
        << log;

    // Nothing fired after the hand-over: the count stands still.
    const auto count = engine::fired_away_count(setting("alerts_fired_away"));
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(engine::fired_away_count(setting("alerts_fired_away")), count);
}

// The fault this guards: a background firing whose webhook answered 500 read
// in the window's log as a plain firing, the failure only in the
// diagnostics. The background process stores the refusal with the firing
// before it hands the workspace back, and the window that takes it over
// shows it in its log.
TEST_F(AlertDaemon, AWebhookThatAnswers500IsToldWithItsFiringAfterTheHandBack) {
    test::TestServer hook{test::TestCertificates::shared()};
    hook.route("/hook", test::Reply::text("boom", 500));
    add_alert(0.0, engine::AlertFreq::Once, hook.url("/hook"));
    {
        Child daemon(daemon_args(), {"ORVANTIS_EXTRA_ROOTS=" + test::TestCertificates::shared().ca_file().string()});
        ASSERT_TRUE(daemon.started());
        ASSERT_TRUE(hook.wait_for_requests(1, 90s)) << "the background process never posted the firing";
        // Its one alert fired once: nothing is left to watch and it hands the workspace back.
        EXPECT_EQ(daemon.wait(120s).value_or(-1), 0);
    }
    EXPECT_FALSE(alerts_lock_held());

    test::LogPathScope log_here{dir / "window.log"};
    test::AppEndScope app_end;
    test::HeadlessFrame frames{{1600, 900}, test::HeadlessFrame::Fonts::Handed};
    std::optional<core::Workspace> slot;
    CreationContext context{frames.ui(), frames.fonts(), nullptr};
    auto made = create_app(context, slot, dir.path(), true);
    ASSERT_TRUE(made) << made.error();
    std::unique_ptr<App> app(static_cast<App*>(made->release()));
    ASSERT_TRUE(app->alerts.loaded);
    ASSERT_EQ(app->alerts.runtime.log.size(), 1u);
    const std::string place = "webhook to 127.0.0.1:" + std::to_string(hook.port());
    EXPECT_EQ(app->alerts.runtime.log.front().deliveries,
              (std::vector<engine::DeliveryOutcome>{
                  {place, engine::DeliveryState::Refused, "the server answered with status 500"}}));
    RecordingPainter painter;
    frames.frame([&] {
        PanelEnv env{frames.ui(), frames.fonts(), painter, app->theme.theme, 0.0};
        (void)alert_log_tab({app->alerts.runtime, app->workspace, app->notes}, env, {{0, 0}, {1600, 300}});
    });
    const std::string told = "Webhook to 127.0.0.1:" + std::to_string(hook.port()) + " refused";
    const auto shown = testing_util::texts(painter);
    EXPECT_TRUE(std::ranges::any_of(shown, [&](const std::string& t) { return t.starts_with(told); }))
        << "the window's log does not tell the refusal";
    EXPECT_EQ(alert_delivery_text(app->alerts.runtime.log.front()).lines,
              told + ": the server answered with status 500");
    app.reset();
}

TEST_F(AlertDaemon, APinePlotAlertFiresInTheBackgroundFromAStudyOfItsOwn) {
    std::filesystem::create_directories(dir / "scripts");
    std::ofstream(dir / "scripts" / "closes.pine") << "//@version=6\nindicator(\"Closes\")\nplot(close)\n";
    add_alert(0.0, engine::AlertFreq::Once, {}, engine::StudySpec{"pine:closes.pine", base::json::Value()});
    Child daemon(daemon_args());
    ASSERT_TRUE(daemon.started());
    ASSERT_TRUE(within(90s, [&] { return engine::fired_away_count(setting("alerts_fired_away")) >= 1; }))
        << "the plot alert never fired in the background";
    auto app_lock = core::acquire_app_lock(dir.path());
    ASSERT_TRUE(app_lock);
    EXPECT_EQ(daemon.wait(120s).value_or(-1), 0);
}

// An alert whose script stops on its error, on the first bar or a later one,
// in Pine or the script kit, is written to the log once with the script's
// words, fires nothing and is not watched on in silence.
TEST_F(AlertDaemon, AnAlertWhoseScriptFailsIsLoggedOnceWithItsWords) {
    struct Case {
        const char* file;
        const char* text;
        const char* words;
        bool plot;  // a plot alert; else a script alert
    };
    const Case cases[] = {
        {"first.pine",
         "//@version=6\nindicator(\"F\")\nif bar_index == 0\n    runtime.error(\"Stops on its first bar.\")\n"
         "plot(close)\n",
         "Line 4: Stops on its first bar.", true},
        {"later.pine",
         "//@version=6\nindicator(\"L\")\nif bar_index == 70\n    runtime.error(\"Stops on a later bar.\")\n"
         "alert(\"bar \" + str.tostring(bar_index))\nplot(close)\n",
         "Line 4: Stops on a later bar.", false},
        {"later.luau",
         "indicator('K')\nfunction on_bar(bar)\n  if bar.index == 80 then error('Stops in Luau.') end\n"
         "  alert('bar ' .. bar.index)\n  plot(bar.close)\nend\n",
         "Stops in Luau.", false},
    };
    std::filesystem::create_directories(dir / "scripts");
    {
        auto ws = core::load_workspace(dir.path());
        ASSERT_TRUE(ws) << ws.error().text();
        engine::AlertRuntime rt;
        for (const Case& c : cases) {
            std::ofstream(dir / "scripts" / c.file) << c.text;
            engine::Alert a;
            a.symbol = "NASDAQ:AAPL";
            a.tf = "1m";
            a.condition =
                c.plot ? engine::Condition(engine::condition::Plot{5, "F", 0, "F", engine::AlertOp::GreaterThan, 0.0})
                       : engine::Condition(engine::condition::Script{1, "S", std::nullopt});
            const std::string_view file = c.file;
            a.study_spec =
                engine::StudySpec{std::string(file.substr(file.rfind('.') + 1)) + ":" + c.file, base::json::Value()};
            a.freq = engine::AlertFreq::EveryTime;
            a.notify = false;
            a.sound = false;
            ASSERT_TRUE(engine::alert_to_json(store_write_for_tests(), rt, *ws, a));
        }
    }
    Child daemon(daemon_args());
    ASSERT_TRUE(daemon.started());
    auto logged = [&](const Case& c) {
        const std::string log = log_text();
        std::size_t n = 0;
        for (std::size_t at = log.find(c.words); at != std::string::npos; at = log.find(c.words, at + 1))
            if (log.rfind("alert ", at) != std::string::npos) ++n;
        return n;
    };
    ASSERT_TRUE(within(90s, [&] { return std::ranges::all_of(cases, [&](const Case& c) { return logged(c) > 0; }); }))
        << log_text();
    std::this_thread::sleep_for(1s);  // more passes of the watch, which must not log it again
    auto app_lock = core::acquire_app_lock(dir.path());
    ASSERT_TRUE(app_lock);
    EXPECT_EQ(daemon.wait(120s).value_or(-1), 0);
    for (const Case& c : cases) EXPECT_EQ(logged(c), 1u) << c.file << "\n" << log_text();
    EXPECT_EQ(engine::fired_away_count(setting("alerts_fired_away")), 0u);
}

// A plot alert whose script no longer draws its plot watches nothing and says
// so in the log once, as an alert whose study fails does, not at every pass.
TEST_F(AlertDaemon, APlotAlertWhosePlotIsMissingIsLoggedOnce) {
    std::filesystem::create_directories(dir / "scripts");
    std::ofstream(dir / "scripts" / "closes.pine") << "//@version=6\nindicator(\"Closes\")\nplot(close, \"Other\")\n";
    add_alert(0.0, engine::AlertFreq::EveryTime, {}, engine::StudySpec{"pine:closes.pine", base::json::Value()});
    Child daemon(daemon_args());
    ASSERT_TRUE(daemon.started());
    const auto logged = [&] {
        const std::string log = log_text();
        const std::string_view words = engine::kAlertPlotMissing;
        std::size_t n = 0;
        for (std::size_t at = log.find(words); at != std::string::npos; at = log.find(words, at + 1))
            if (log.rfind("alert ", at) != std::string::npos) ++n;
        return n;
    };
    ASSERT_TRUE(within(90s, [&] { return logged() > 0; })) << log_text();
    std::this_thread::sleep_for(1s);  // more passes of the watch, which must not log it again
    auto app_lock = core::acquire_app_lock(dir.path());
    ASSERT_TRUE(app_lock);
    EXPECT_EQ(daemon.wait(120s).value_or(-1), 0);
    EXPECT_EQ(logged(), 1u) << log_text();
    EXPECT_EQ(engine::fired_away_count(setting("alerts_fired_away")), 0u);
}

// A logout's, a shutdown's or a terminal's signal ends the background
// process as a hand-over does: the queued deliveries get their time, the
// request under way (to a host that takes the connection and never answers
// the handshake) is cancelled, every delivery not made is logged with its
// alert and place, and the process ends with status 0, its lock let go.
class AlertDaemonSignal : public AlertDaemon, public ::testing::WithParamInterface<int> {};

TEST_P(AlertDaemonSignal, EndsInOrderAndLogsEachDeliveryNotMade) {
    const int sig = GetParam();
    test::MutePeer peer;
    ASSERT_NE(peer.port(), 0);
    add_alert(0.0, engine::AlertFreq::EveryTime, "https://127.0.0.1:" + std::to_string(peer.port()) + "/hook/s3cret");
    Child daemon(daemon_args());
    ASSERT_TRUE(daemon.started());
    ASSERT_TRUE(within(90s, [&] { return engine::fired_away_count(setting("alerts_fired_away")) >= 1; }))
        << "the alert never fired in the background";
    ASSERT_TRUE(daemon.running());
    daemon.signal(sig);
    EXPECT_EQ(daemon.wait(120s).value_or(-1), 0) << "the signal did not end the process in order";
    EXPECT_FALSE(alerts_lock_held());
    const std::string log = log_text();
    const std::string name = sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP";
    EXPECT_NE(log.find("the background process ends on " + name), std::string::npos) << log;
    EXPECT_NE(log.find("not made before delivery stopped:"), std::string::npos) << log;
    EXPECT_NE(log.find("): webhook to 127.0.0.1:" + std::to_string(peer.port()) + " (cancelled while under way)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("  alert "), std::string::npos) << "each line names its alert: " << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(LogoutAndShutdownSignals, AlertDaemonSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return std::string(p.param == SIGTERM ? "Term" : p.param == SIGINT ? "Int" : "Hup");
                         });

// Once a one-time alert has fired nothing is left to watch, and the process
// ends as at a hand-over or a signal: its delivery, held up by a host that
// takes the connection and never answers the handshake, gets the same three
// seconds, is then cancelled and named in the log; a signal that comes while
// it ends is heeded and told too. The alerts lock goes with the process.
class AlertDaemonSelfEnd : public AlertDaemon, public ::testing::WithParamInterface<int> {};

TEST_P(AlertDaemonSelfEnd, NothingLeftToWatchEndsLikeAHandOverAndLogsTheDeliveryNotMade) {
    const int sig = GetParam();
    test::MutePeer peer;
    ASSERT_NE(peer.port(), 0);
    add_alert(0.0, engine::AlertFreq::Once, "https://127.0.0.1:" + std::to_string(peer.port()) + "/hook/s3cret");
    Child daemon(daemon_args());
    ASSERT_TRUE(daemon.started());
    ASSERT_TRUE(within(90s, [&] { return engine::fired_away_count(setting("alerts_fired_away")) >= 1; }))
        << "the alert never fired in the background";
    // Its delivery has reached the host that never answers.
    ASSERT_TRUE(within(90s, [&] { return peer.accepted() >= 1; })) << "the delivery never reached the host";
    if (sig != 0) daemon.signal(sig);
    EXPECT_EQ(daemon.wait(120s).value_or(-1), 0) << "the process did not end in order";
    EXPECT_FALSE(alerts_lock_held());
    const std::string log = log_text();
    EXPECT_NE(log.find("1 alert delivery was not made before delivery stopped:\n  alert "), std::string::npos) << log;
    EXPECT_NE(log.find("): webhook to 127.0.0.1:" + std::to_string(peer.port())), std::string::npos) << log;
    EXPECT_EQ(log.find("(sent; no reply before the stop)"), std::string::npos) << "the handshake never ended: " << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
    if (sig != 0) {
        const std::string name = sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP";
        EXPECT_NE(log.find("the background process ends on " + name), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    AloneAndWithASignal, AlertDaemonSelfEnd, ::testing::Values(0, SIGTERM, SIGINT, SIGHUP),
    [](const ::testing::TestParamInfo<int>& p) {
        return std::string(p.param == 0 ? "Alone" : p.param == SIGTERM ? "Term" : p.param == SIGINT ? "Int" : "Hup");
    });

// A signal that comes before anything is watched (the window still holds
// the workspace) ends the process at once, in order, with nothing left behind.
TEST_F(AlertDaemon, ASignalBeforeTheWatchStartsEndsItInOrder) {
    add_alert(1e12, engine::AlertFreq::EveryTime);
    auto app_lock = core::acquire_app_lock(dir.path());
    ASSERT_TRUE(app_lock);
    Child daemon(daemon_args());
    ASSERT_TRUE(daemon.started());
    ASSERT_TRUE(within(60s, [&] { return alerts_lock_held(); })) << "the background process never took the alerts lock";
    daemon.signal(SIGTERM);
    EXPECT_EQ(daemon.wait(120s).value_or(-1), 0);
    EXPECT_FALSE(alerts_lock_held());
    EXPECT_NE(log_text().find("the background process ends on SIGTERM"), std::string::npos) << log_text();
}

// An alert on an alertcondition's title fires with the condition's message in
// the background as in the window (ScriptAlertWindow), an alert() call after
// it on the same bar notwithstanding.
TEST_F(AlertDaemon, AnAlertConditionFiresWithItsMessageBesideAnAlertCall) {
    std::filesystem::create_directories(dir / "scripts");
    std::ofstream(dir / "scripts" / "cond.pine") << testing_util::kConditionThenCall;
    {
        auto ws = core::load_workspace(dir.path());
        ASSERT_TRUE(ws) << ws.error().text();
        engine::AlertRuntime rt;
        ASSERT_TRUE(engine::alert_to_json(store_write_for_tests(), rt, *ws, testing_util::condition_alert()));
    }
    Child daemon(daemon_args());
    ASSERT_TRUE(daemon.started());
    ASSERT_TRUE(within(150s, [&] { return engine::fired_away_count(setting("alerts_fired_away")) >= 1; }))
        << "the alert never fired in the background\n"
        << log_text();
    auto app_lock = core::acquire_app_lock(dir.path());
    ASSERT_TRUE(app_lock);
    EXPECT_EQ(daemon.wait(120s).value_or(-1), 0);
    auto ws = core::load_workspace(dir.path());
    ASSERT_TRUE(ws);
    const engine::AlertRuntime rt = engine::load_alert_runtime(store_write_for_tests(), *ws, {});
    ASSERT_FALSE(rt.log.empty());
    for (const engine::Fired& f : rt.log) EXPECT_TRUE(f.message.starts_with("cond ")) << "\"" << f.message << "\"";
}

using testing_util::AppHarness;

TEST(AlertsHandOver, TheWindowLoadsAlertsOnlyOnceTheBackgroundProcessLetGo) {
    AppHarness h;
    h.app->frame_body = &app_frame_update;
    engine::Alert a;
    a.symbol = "NASDAQ:AAPL";
    a.condition = engine::condition::Price{engine::AlertOp::GreaterThan, 1e12};
    engine::AlertRuntime other;
    ASSERT_TRUE(engine::alert_to_json(store_write_for_tests(), other, h.app->workspace, a));

    auto held = core::open_lock_file(h.app->workspace.dir, core::kAlertsLockName);
    ASSERT_TRUE(held && held->try_lock().value_or(false));
    load_alerts(store_write_for_tests(), alerts_context(*h.app));
    EXPECT_TRUE(h.app->alerts.runtime.alerts.empty()) << "loaded while the background process still held them";
    EXPECT_TRUE(any_active_alert(h.app->alerts, h.app->workspace)) << "the exit decision reads the tables instead";
    for (int i = 0; i < 20; ++i) {
        h.frames.app_frame(*h.app);
        std::this_thread::sleep_for(15ms);
    }
    EXPECT_TRUE(h.app->alerts.runtime.alerts.empty());

    held->unlock();
    ASSERT_TRUE(within(60s, [&] {
        h.frames.app_frame(*h.app);
        return !h.app->alerts.runtime.alerts.empty();
    })) << "the alerts were never loaded after the hand-over";
}

}  // namespace
}  // namespace orv::app
