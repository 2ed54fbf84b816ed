#include "app/app.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/steps/steps.hpp"
#include "base/thread.hpp"
#include "core/secrets.hpp"
#include "data/http.hpp"
#include "engine/alerts/alert_delivery.hpp"
#include "engine/alerts/alert_email.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "platform/credentials.hpp"
#include "platform/relaunch.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/fake_smtp.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_server.hpp"
#include "tests/support/test_tls.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>

namespace orv::app {
namespace {

TEST(Shutdown, BackgroundProcessDecision) {
    struct Case {
        BackgroundDecision d;
        bool start;
    };
    const Case cases[] = {
        {{true, false, std::nullopt, false}, true},   {{true, false, "off", false}, false},
        {{true, false, "Off", false}, true},          {{true, false, " off", false}, true},
        {{true, false, "on", false}, true},           {{true, false, std::nullopt, true}, false},  // headless
        {{false, false, std::nullopt, false}, false},                                              // no active alert
        {{true, true, std::nullopt, false}, false},  // an import waits for the next start
    };
    for (const auto& c : cases) EXPECT_EQ(start_background_process(c.d), c.start);
}

TEST(Shutdown, BackgroundProcessArguments) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(background_process_args("/w/data", false), (Args{"--daemon", "--data-dir", "/w/data"}));
    EXPECT_EQ(background_process_args("/w/data-demo", true),
              (Args{"--daemon", "--data-dir", "/w/data-demo", "--demo"}));
}

TEST(Shutdown, RelaunchKeepsArgumentsAndDropsTheStillPictureSetting) {
    test::TempDir dir;
    const test::EnvScope still("ORVANTIS_STILL", "menu:layout");
    const test::EnvScope kept("ORVANTIS_KEEP_ME", "yes");
    auto out = dir / "env.txt";
    auto pid = platform::spawn_inheriting(
        // Written aside and renamed, so the file appears whole.
        "/bin/sh",
        {"-c",
         "printf '%s|%s|%s' \"${ORVANTIS_STILL-unset}\" \"$ORVANTIS_KEEP_ME\" \"$1\" > \"$0.part\" && mv \"$0.part\" "
         "\"$0\"",
         out.string(), "--demo"},
        {"ORVANTIS_STILL"});
    ASSERT_TRUE(pid);
    ASSERT_TRUE(orv::test::wait_until([&] { return std::filesystem::exists(out); }))
        << "the relaunched program never wrote";
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "unset|yes|--demo");
}

// The App's workers (the hub, its search server and fetchers, the sessions)
// use what the process tears down after the App: they have all ended by the
// time it is gone.
TEST(Shutdown, EveryWorkerOfTheAppHasEndedWhenItIsGone) {
    const base::DetachMark before = base::detach_mark();
    {
        testing_util::AppHarness h;
        dispatch_hub_events(*h.app);  // the start chart's session opens
        for (int i = 0; i < 6000 && base::running_detached_threads_since(before).size() < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(base::running_detached_threads_since(before).size(), 3u) << "the hub runs its workers";
        h.app.reset();
        EXPECT_EQ(base::running_detached_threads_since(before), std::vector<std::string>{});
    }
}

// Alert deliveries still waiting on a webhook host that accepts and never
// answers when the App goes: the App ends them itself, each one not made is
// named in the diagnostics log (alert and host, never the address's secret
// path; the one the host had whole apart, as sent), and the delivery thread
// is gone with the App.
TEST(Shutdown, DeliveriesLeftWhenTheAppGoesAreEndedAndLogged) {
    ASSERT_TRUE(data::set_extra_trusted_roots(test::TestCertificates::shared().ca_file()));
    test::TestServer host{test::TestCertificates::shared()};
    host.route("/hook/s3cret-path", test::Reply{.status = 200, .delay = std::chrono::minutes(10)});
    const base::DetachMark before = base::detach_mark();
    {
        testing_util::AppHarness h;
        engine::AlertRuntime& rt = h.app->alerts.runtime;
        ASSERT_TRUE(rt.notifier) << "the window delivers alerts";
        for (const std::int64_t id : {11, 12, 13}) {
            engine::DeliveryJob job;
            job.title = "Orvantis: A" + std::to_string(id);
            job.message = "crossed";
            job.webhook = host.url("/hook/s3cret-path");
            job.notify = false;
            job.sound = false;
            job.alert_id = id;
            rt.notifier->send(std::move(job));
        }
        ASSERT_TRUE(host.wait_for_requests(1, std::chrono::seconds(60)));
        ::testing::internal::CaptureStderr();
        h.app.reset();
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(base::running_detached_threads_since(before), std::vector<std::string>{});
        const std::string target = "webhook to 127.0.0.1:" + std::to_string(host.port());
        // The first had reached the host, which may have it: it is told apart.
        EXPECT_NE(log.find("2 alert deliveries were not made before delivery stopped:\n"
                           "  alert 12 (\"Orvantis: A12\"): " +
                           target +
                           "\n"
                           "  alert 13 (\"Orvantis: A13\"): " +
                           target +
                           "\n"
                           "1 alert delivery was sent but not answered before delivery stopped; the host may have it:\n"
                           "  alert 11 (\"Orvantis: A11\"): " +
                           target + " (sent; no reply before the stop)\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
        EXPECT_EQ(log.find("Some workers were still running"), std::string::npos) << log;
    }
    data::set_extra_trusted_roots({});
}

// The same for e-mail: a server that took the first message whole and never
// answered its end may have it, and is told apart as sent; the second, still
// waiting behind it for the same server, was never sent. The password never
// reaches the log.
TEST(Shutdown, AnEmailTheServerTookWholeWhenTheAppGoesIsLoggedAsSent) {
    ASSERT_TRUE(data::set_extra_trusted_roots(test::TestCertificates::shared().ca_file()));
    std::atomic<bool> taken{false};
    test::FakeSmtp server(
        "220 fake ESMTP",
        [&](const std::string& c) -> std::string {
            if (c.starts_with("<end of data>")) taken = true;
            if (taken) return std::string();
            if (c.starts_with("EHLO")) return "250-fake\r\n250-STARTTLS\r\n250 AUTH PLAIN LOGIN";
            if (c == "STARTTLS") return "220 go ahead";
            if (c == "AUTH PLAIN") return "334 ";
            if (c == "DATA") return "354 go on";
            if (c.starts_with("AUTH PLAIN ") || c.find(' ') == std::string::npos) return "235 welcome";
            return "250 ok";
        },
        test::FakeSmtp::Tls::StartTls);
    platform::MemoryCredentialStore keychain;
    ASSERT_TRUE(core::set_secret(keychain, core::secret_entry::email_smtp_password, "hunter2"));
    const base::DetachMark before = base::detach_mark();
    {
        testing_util::AppHarness h;
        engine::AlertRuntime& rt = h.app->alerts.runtime;
        ASSERT_TRUE(rt.notifier) << "the window delivers alerts";
        // The window's delivery as it starts, reading the password from this keychain.
        ASSERT_TRUE(engine::finish_delivery(rt, test::kHangDeadline));
        engine::DeliverySetup setup = engine::system_delivery_setup();
        setup.secrets = &keychain;
        engine::start_alert_delivery(rt, std::move(setup));
        for (const std::int64_t id : {21, 22}) {
            engine::DeliveryJob job;
            job.title = "Orvantis: A" + std::to_string(id);
            job.message = "crossed";
            job.email = engine::EmailSettings{"127.0.0.1", server.port(), "me@example.org", "you@example.org"};
            job.notify = false;
            job.sound = false;
            job.alert_id = id;
            rt.notifier->send(std::move(job));
        }
        ASSERT_TRUE(test::wait_until([&] { return taken.load(); }))
            << "the server never took the first message: " << [&] {
                   std::string all;
                   for (const std::string& c : server.commands()) all += c + " | ";
                   return all;
               }();
        ::testing::internal::CaptureStderr();
        h.app.reset();
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(base::running_detached_threads_since(before), std::vector<std::string>{});
        EXPECT_NE(log.find("1 alert delivery was not made before delivery stopped:\n"
                           "  alert 22 (\"Orvantis: A22\"): email to 127.0.0.1\n"
                           "1 alert delivery was sent but not answered before delivery stopped; the host may have it:\n"
                           "  alert 21 (\"Orvantis: A21\"): email to 127.0.0.1 (sent; no reply before the stop)\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
    }
    data::set_extra_trusted_roots({});
}

}  // namespace
}  // namespace orv::app
