#include "base/diag.hpp"
#include "base/thread.hpp"
#include "core/secrets.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "engine/alerts/alert_delivery.hpp"
#include "engine/alerts/alert_doc.hpp"
#include "platform/credentials.hpp"
#include "platform/notify.hpp"
#include "tests/support/fake_smtp.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/silent_ports.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_server.hpp"
#include "tests/support/test_tls.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orv::engine {
namespace {

using namespace std::chrono_literals;

// The newest trace line that begins with `prefix`, or "".
std::string last_note(std::string_view prefix) {
    const auto lines = base::recent_actions();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (auto at = it->find(prefix); at != std::string::npos) return it->substr(at);
    return {};
}

std::size_t notes_count() { return base::recent_actions().size(); }

// One job through the delivery the program runs (a worker for each place it
// goes to); every place has handled it when this returns.
void deliver(const DeliveryJob& job, const DeliverySetup& setup) {
    auto [tx, rx] = base::make_channel<DeliveryJob>();
    ASSERT_TRUE(tx.send(job));
    tx = {};
    alert_notifier(std::move(rx), setup);
}

// Whether a trace line after the newest `marker` line holds `text`.
bool noted_since(std::string_view marker, std::string_view text) {
    const auto lines = base::recent_actions();
    for (auto it = lines.rbegin(); it != lines.rend() && it->find(marker) == std::string::npos; ++it)
        if (it->find(text) != std::string::npos) return true;
    return false;
}

struct Shown {
    std::mutex m;
    std::vector<platform::DesktopNotification> list;
    int fail_first = 0;  // this many attempts fail before one succeeds
    void add(const platform::DesktopNotification& n) {
        std::lock_guard lock(m);
        list.push_back(n);
    }
};

class Delivery : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data::set_extra_trusted_roots(test::TestCertificates::shared().ca_file()));
        setup.secrets = &store;
        setup.notify = [this](const platform::DesktopNotification& n) -> std::expected<void, std::string> {
            shown.add(n);
            std::lock_guard lock(shown.m);
            if (shown.fail_first > 0) {
                --shown.fail_first;
                return std::unexpected(std::string("no service"));
            }
            return {};
        };
        data::HttpAgentConfig config;
        config.request_timeout = 2s;  // a peer that never answers ends the request quickly here
        setup.http = data::HttpAgent(config);
        setup.telegram_base = server.base_url();
    }
    void TearDown() override { data::set_extra_trusted_roots({}); }

    static DeliveryJob quiet_job() {
        DeliveryJob job;
        job.title = "Orvantis: BTC";
        job.message = "crossed";
        job.notify = false;
        job.sound = false;
        return job;
    }

    test::TestServer server{test::TestCertificates::shared()};
    platform::MemoryCredentialStore store;
    Shown shown;
    DeliverySetup setup;
};

TEST(DeliveryText, ContentTypeByMessage) {
    const std::string deep127 = std::string(127, '[') + std::string(127, ']');
    const std::string deep128 = std::string(128, '[') + std::string(128, ']');
    const struct {
        std::string message;
        std::string_view type;
    } cases[] = {
        {R"({"text": "hi"})", "application/json"},
        {"42", "application/json"},
        {"null", "application/json"},
        {R"("quoted")", "application/json"},
        {" \t{\"a\":[1,2]}\r\n", "application/json"},
        {R"({"a":1} more)", "text/plain; charset=utf-8"},
        {"hello", "text/plain; charset=utf-8"},
        {"", "text/plain; charset=utf-8"},
        {deep127, "application/json"},
        {deep128, "text/plain; charset=utf-8"},
        {std::string(100'000, '['), "text/plain; charset=utf-8"},
    };
    for (const auto& c : cases) EXPECT_EQ(webhook_content_type(c.message), c.type) << c.message.substr(0, 40);
}

TEST(DeliveryText, WebhookAddressesMustBeSecure) {
    EXPECT_FALSE(webhook_address_problem(""));
    EXPECT_FALSE(webhook_address_problem("   \n"));
    EXPECT_FALSE(webhook_address_problem(" https://hooks.example/abc "));
    for (std::string_view bad : {"http://hooks.example/abc", "httpx://a", "ftp://a/b", "https://", "hooks.example"})
        EXPECT_EQ(webhook_address_problem(bad).value_or(""), "The webhook URL should start with https://") << bad;
}

TEST(DeliveryText, MasksAndForms) {
    EXPECT_EQ(mask_secret("a TOKEN b TOKENTOKEN", "TOKEN"), "a \u2026 b \u2026\u2026");
    EXPECT_EQ(mask_secret("nothing", ""), "nothing");
    EXPECT_EQ(form_encode("Orvantis: BTC\ncrossed"), "Orvantis%3A+BTC%0Acrossed");
    EXPECT_EQ(form_encode("!()*-._~aZ9"), "!()*-._~aZ9");
    EXPECT_EQ(form_encode("\xc3\xa9&="), "%C3%A9%26%3D");
}

TEST_F(Delivery, WebhookPostsTheMessageWithItsContentType) {
    server.route("/hook", test::Reply::text("ok"));
    DeliveryJob job = quiet_job();
    job.webhook = "  " + server.url("/hook") + "\n";
    job.message = R"({"text": "hi"})";
    deliver(job, setup);
    job.message = "";
    deliver(job, setup);
    const auto got = server.requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].header("Content-Type"), "application/json");
    EXPECT_EQ(got[0].body, R"({"text": "hi"})");
    EXPECT_EQ(got[1].header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(got[1].body, "");
}

TEST_F(Delivery, PlainWebAddressesFromImportedRowsSendNothing) {
    test::TestServer plain;
    plain.set_default(test::Reply::text("ok"));
    DeliveryJob job = quiet_job();
    job.webhook = plain.url("/secret-path-123");
    deliver(job, setup);
    EXPECT_EQ(plain.request_count(), 0u);
    const std::string line = last_note("webhook to ");
    EXPECT_EQ(line, "webhook to 127.0.0.1:" + std::to_string(plain.port()) +
                        " failed: The webhook URL should start with https://");
}

TEST_F(Delivery, FailedWebhookLinesNeverCarryTheAddressOrItsUser) {
    server.route("/T0PSECRET", test::Reply::status_only(500));
    DeliveryJob job = quiet_job();
    job.webhook = "https://me:pa55@127.0.0.1:" + std::to_string(server.port()) + "/T0PSECRET";
    deliver(job, setup);
    const std::string line = last_note("webhook to ");
    EXPECT_TRUE(line.starts_with("webhook to 127.0.0.1:" + std::to_string(server.port()) + " failed: ")) << line;
    EXPECT_EQ(line.find("T0PSECRET"), std::string::npos) << line;
    EXPECT_EQ(line.find("pa55"), std::string::npos) << line;

    // A client error text that quotes the address (an unusable one here) is masked too.
    job.webhook = "https://hooks.invalid\x01/T0PSECRET";
    deliver(job, setup);
    const std::string second = last_note("webhook to ");
    EXPECT_EQ(second.find("T0PSECRET"), std::string::npos) << second;
}

TEST_F(Delivery, TelegramSendsTheFormAndMasksTheToken) {
    ASSERT_TRUE(core::set_secret(store, core::secret_entry::telegram_bot_token, "123:SECRET"));
    server.route("/bot123:SECRET/sendMessage", test::Reply::json("{\"ok\":true}"));
    DeliveryJob job = quiet_job();
    job.telegram_chat_id = " 42 ";
    deliver(job, setup);
    auto got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(got[0].body, "chat_id=+42+&text=Orvantis%3A+BTC%0Acrossed");

    // The failure text names the request address: the token never shows.
    setup.telegram_base = "https://127.0.0.1:" + std::to_string(test::closed_port());
    deliver(job, setup);
    const std::string line = last_note("telegram failed: ");
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

TEST_F(Delivery, MissingSecretsAreNotedAndTheOtherStepsStillRun) {
    const std::string marker = "missing secrets " + std::to_string(server.port());
    base::note_action(marker);
    server.route("/hook", test::Reply::text("ok"));
    DeliveryJob job = quiet_job();
    job.telegram_chat_id = "42";
    job.email = EmailSettings{"smtp.example", 587, "me@example.org", "you@example.org"};
    job.webhook = server.url("/hook");
    deliver(job, setup);
    EXPECT_EQ(server.request_count(), 1u);
    // Each place has a worker of its own, so the two notes come in either order.
    EXPECT_TRUE(noted_since(marker, "telegram: no bot token in the keychain"));
    EXPECT_TRUE(noted_since(marker, "email: no password in the keychain"));
}

// The fault this guards: a firing whose webhook answered 500 read in the
// log as a plain firing, the failure only in the diagnostics. Each way a
// firing goes out is stored with it, under way at first, then as it went:
// delivered, refused in its words, or not made and why; in the runtime's log
// and in the stored row, which a later load reads.
TEST_F(Delivery, EachWayOfAFiringIsStoredWithItAsItWent) {
    ASSERT_TRUE(core::set_secret(store, core::secret_entry::email_smtp_password, "hunter2"));
    setup.send_email = [](const EmailSettings&, std::string_view, std::string_view,
                          std::string_view) -> std::expected<void, std::string> {
        return std::unexpected(std::string("permanent error (535): bad login"));
    };
    const std::string hook = "webhook to 127.0.0.1:" + std::to_string(server.port());
    const struct {
        const char* name;
        test::Reply reply;
        bool notify, telegram, email;
        std::vector<DeliveryOutcome> want;
    } cases[] = {
        {"a webhook that answers 500",
         test::Reply::text("boom", 500),
         false,
         false,
         false,
         {{hook, DeliveryState::Refused, "the server answered with status 500"}}},
        {"a webhook that takes it",
         test::Reply::text("ok"),
         false,
         false,
         false,
         {{hook, DeliveryState::Delivered, ""}}},
        {"every way",
         test::Reply::status_only(204),
         true,
         true,
         true,
         {{"desktop notification", DeliveryState::Delivered, ""},
          {hook, DeliveryState::Delivered, ""},
          {"telegram", DeliveryState::NotMade, "no bot token in the keychain"},
          {"email to smtp.example", DeliveryState::Refused, "permanent error (535): bad login"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        auto opened = core::load_workspace(dir.path());
        ASSERT_TRUE(opened);
        core::Workspace& ws = *opened;
        ASSERT_TRUE(core::put_setting(store_write_for_tests(), ws, core::setting_key::telegram_chat_id, "42"));
        for (auto [key, value] : {std::pair{core::setting_key::email_smtp_host, "smtp.example"},
                                  {core::setting_key::email_smtp_user, "me@example.org"},
                                  {core::setting_key::email_to, "you@example.org"}})
            ASSERT_TRUE(core::put_setting(store_write_for_tests(), ws, key, value));
        server.route("/hook", c.reply);
        AlertRuntime rt;
        Alert a;
        a.symbol = "NASDAQ:AAPL";
        a.condition = condition::Price{AlertOp::GreaterThan, 1.0};
        a.webhook = server.url("/hook");
        a.notify = c.notify;
        a.sound = false;
        a.telegram = c.telegram;
        a.email = c.email;
        ASSERT_TRUE(alert_to_json(store_write_for_tests(), rt, ws, a));
        start_alert_delivery(rt, setup);
        const Fired fired = alert_fire(store_write_for_tests(), rt, ws, 0, 2.0, {}, 1'000);
        std::vector<DeliveryOutcome> sending;
        for (const DeliveryOutcome& d : c.want) sending.push_back({d.channel});
        EXPECT_EQ(fired.deliveries, sending) << "the firing names its ways, under way";
        ASSERT_TRUE(test::wait_until([&] {
            (void)take_delivery_reports(store_write_for_tests(), rt, ws);
            return std::ranges::none_of(rt.log.front().deliveries,
                                        [](const DeliveryOutcome& d) { return d.state == DeliveryState::Sending; });
        })) << "the delivery never told how it went";
        EXPECT_EQ(rt.log.front().deliveries, c.want);
        ASSERT_TRUE(finish_delivery(rt, 60s));
        const AlertRuntime again = load_alert_runtime(store_write_for_tests(), ws, {});
        ASSERT_EQ(again.log.size(), 1u);
        EXPECT_EQ(again.log.front().deliveries, c.want) << "the stored row holds it";
        server.clear_requests();
    }
}

// What a firing still under way when its process ended reads as at the next
// load: nothing told how it went, and it says so rather than "sending".
TEST(DeliveryOutcomes, AWayStillUnderWayWhenTheProcessEndedSaysSoAtTheNextLoad) {
    test::TempDir dir;
    auto opened = core::load_workspace(dir.path());
    ASSERT_TRUE(opened);
    Fired f{7, "AAPL", "NASDAQ:AAPL", 100, "up"};
    f.deliveries = {{"webhook to hooks.example", DeliveryState::Sending, ""},
                    {"telegram", DeliveryState::Delivered, ""}};
    ASSERT_TRUE(core::append_alert_log(store_write_for_tests(), *opened, 7, 100, fired_json(f)));
    const AlertRuntime rt = load_alert_runtime(store_write_for_tests(), *opened, {});
    ASSERT_EQ(rt.log.size(), 1u);
    EXPECT_EQ(rt.log.front().deliveries,
              (std::vector<DeliveryOutcome>{
                  {"webhook to hooks.example", DeliveryState::NotMade, std::string(kDeliveryOutcomeLost)},
                  {"telegram", DeliveryState::Delivered, ""}}));
}

TEST_F(Delivery, EmailFailuresMaskThePassword) {
    ASSERT_TRUE(core::set_secret(store, core::secret_entry::email_smtp_password, "hunter2"));
    setup.send_email = [](const EmailSettings&, std::string_view password, std::string_view,
                          std::string_view) -> std::expected<void, std::string> {
        return std::unexpected("permanent error (535): bad login " + std::string(password) + " / " +
                               std::string(password));
    };
    DeliveryJob job = quiet_job();
    job.email = EmailSettings{"smtp.example", 587, "me@example.org", "you@example.org"};
    deliver(job, setup);
    EXPECT_EQ(last_note("email to "), "email to smtp.example failed: permanent error (535): bad login \u2026 / \u2026");
}

TEST_F(Delivery, NotificationTriesItsOwnIdentityThenTheDefault) {
    DeliveryJob job = quiet_job();
    job.notify = true;
    job.sound = true;
    shown.fail_first = 1;
    const std::size_t before = notes_count();
    const std::string before_last = last_note("");
    deliver(job, setup);
    ASSERT_EQ(shown.list.size(), 2u);
    EXPECT_TRUE(shown.list[0].identity);
    EXPECT_FALSE(shown.list[1].identity);
    EXPECT_EQ(shown.list[1].app_name, "Orvantis");
    EXPECT_EQ(shown.list[1].sound.value_or(""), "message-new-instant");
    EXPECT_TRUE(notes_count() == before && last_note("") == before_last) << "a second attempt that works notes nothing";

    shown.fail_first = 2;
    job.sound = false;
    deliver(job, setup);
    ASSERT_EQ(shown.list.size(), 4u);
    EXPECT_FALSE(shown.list[3].sound);
    EXPECT_EQ(last_note("desktop notification failed: "), "desktop notification failed: no service");

    job.notify = false;  // sound alone shows nothing
    job.sound = true;
    deliver(job, setup);
    EXPECT_EQ(shown.list.size(), 4u);
}

TEST_F(Delivery, APeerThatNeverAnswersHoldsBackNoLaterJob) {
    server.route("/hang", test::Reply{.status = 200, .delay = 120s});
    server.route("/fine", test::Reply::text("ok"));
    AlertRuntime rt;
    start_alert_delivery(rt, setup);
    DeliveryJob hung = quiet_job();
    hung.webhook = server.url("/hang");
    DeliveryJob fine = quiet_job();
    fine.webhook = server.url("/fine");
    rt.notifier->send(hung);
    rt.notifier->send(fine);
    rt.notifier->send(fine);
    // The queued jobs are all handled before the worker lets go.
    ASSERT_TRUE(finish_delivery(rt, 60s)) << "the worker must end within its request limits";
    auto got = server.requests();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].path(), "/fine");
    EXPECT_EQ(got[2].path(), "/fine");
    EXPECT_NE(last_note("webhook to ").find("no answer within the time limit"), std::string::npos);
}

TEST_F(Delivery, OnlyA2xxReplyDeliversAndAnOversizedReplySaysSo) {
    data::HttpAgentConfig config;
    config.request_timeout = 30s;
    config.max_body_bytes = 1000;
    setup.http = data::HttpAgent(config);
    const struct {
        const char* name;
        test::Reply reply;
        std::string note;  // empty: delivered
    } cases[] = {
        {"ok", test::Reply::text("ok"), ""},
        {"no content", test::Reply::status_only(204), ""},
        {"redirect", test::Reply::text("moved", 302).with_header("Location", "https://example.org/"),
         "the server answered with status 302 (a redirect, not followed)"},
        {"not modified", test::Reply::status_only(304),
         "the server answered with status 304 (a redirect, not followed)"},
        {"over the cap", test::Reply::text(std::string(5000, 'x')), "the reply was larger than the 1000 bytes read"},
        {"over the cap, chunked",
         [] {
             test::Reply r = test::Reply::text(std::string(5000, 'x'));
             r.chunked = true;
             r.chunk_size = 700;
             return r;
         }(),
         "the reply was larger than the 1000 bytes read"},
        {"server error", test::Reply::status_only(500), "the server answered with status 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestServer hook{test::TestCertificates::shared()};
        hook.route("/hook", c.reply);
        DeliveryJob job = quiet_job();
        job.webhook = hook.url("/hook");
        const std::string prefix = "webhook to 127.0.0.1:" + std::to_string(hook.port()) + " failed: ";
        deliver(job, setup);
        EXPECT_EQ(hook.request_count(), 1u);
        const std::string line = last_note(prefix);
        EXPECT_EQ(line.empty() ? "" : line.substr(prefix.size()), c.note);
    }
}

// A webhook host that takes the request and never answers until the test lets it.
struct SilentHost {
    test::TestServer server{test::TestCertificates::shared()};
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    SilentHost() {
        server.set_handler([gate = opened](const test::RecordedRequest&) -> std::optional<test::Reply> {
            (void)gate.wait_for(std::chrono::minutes(2));
            return test::Reply::text("late");
        });
    }
    ~SilentHost() { release(); }
    void release() {
        if (!released) open.set_value();
        released = true;
    }
    std::string failed_prefix() const { return "webhook to 127.0.0.1:" + std::to_string(server.port()) + " failed"; }
    bool released = false;
};

TEST_F(Delivery, ASilentHostHoldsBackNeitherOtherPlacesNorNotifications) {
    data::HttpAgentConfig config;
    config.request_timeout = 120s;  // the delivery's own limit applies
    setup.http = data::HttpAgent(config);
    SilentHost silent;
    server.route("/fine", test::Reply::text("ok"));
    AlertRuntime rt;
    start_alert_delivery(rt, setup);
    DeliveryJob first = quiet_job();
    first.webhook = silent.server.url("/hook");
    DeliveryJob later = quiet_job();
    later.title = "later";
    later.notify = true;
    later.webhook = server.url("/fine");
    const std::string marker = "test: a silent host from " + silent.server.base_url();
    base::note_action(marker);
    rt.notifier->send(first);
    ASSERT_TRUE(silent.server.wait_for_requests(1, 60s));
    rt.notifier->send(later);
    ASSERT_TRUE(server.wait_for_requests(1, 60s));
    // Delivered while the silent host still holds its request: nothing of it was noted yet.
    EXPECT_FALSE(noted_since(marker, silent.failed_prefix()));
    {
        std::lock_guard lock(shown.m);
        ASSERT_EQ(shown.list.size(), 1u);
        EXPECT_EQ(shown.list[0].summary, "later");
    }
    silent.release();
    ASSERT_TRUE(finish_delivery(rt, 60s));
    EXPECT_EQ(silent.server.request_count(), 1u);
}

TEST_F(Delivery, ASilentHostsBacklogIsBoundedWithANote) {
    data::HttpAgentConfig config;
    config.request_timeout = 120s;
    setup.http = data::HttpAgent(config);
    SilentHost silent;
    AlertRuntime rt;
    start_alert_delivery(rt, setup);
    DeliveryJob job = quiet_job();
    job.webhook = silent.server.url("/hook");
    rt.notifier->send(job);
    ASSERT_TRUE(silent.server.wait_for_requests(1, 60s));
    for (std::size_t i = 0; i < kDeliveryQueuePerTarget + 1; ++i) rt.notifier->send(job);
    const std::string dropped = "webhook to 127.0.0.1:" + std::to_string(silent.server.port()) +
                                " dropped an alert: 64 deliveries are already waiting";
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (last_note(dropped).empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(last_note(dropped), dropped);
    silent.release();
    ASSERT_TRUE(finish_delivery(rt, 120s));
    EXPECT_EQ(silent.server.request_count(), 1 + kDeliveryQueuePerTarget);
}

// Finishing gives the queued deliveries their time; then the one in flight is
// cancelled, the queued ones are not started, and the diagnostics log names
// each one not made: which alert, to which place, never the secret path of
// the address. The worker has ended when the finish returns.
TEST_F(Delivery, FinishingCancelsWhatIsLeftAfterItsLimitAndLogsIt) {
    data::HttpAgentConfig slow;
    slow.request_timeout = 120s;  // only the finish ends the request
    setup.http = data::HttpAgent(slow);
    SilentHost silent;
    const base::DetachMark before = base::detach_mark();
    AlertRuntime rt;
    start_alert_delivery(rt, setup);
    DeliveryJob job = quiet_job();
    job.webhook = silent.server.url("/hook/s3cret-path");
    job.telegram_chat_id = "42";  // Telegram answers: only the silent host's deliveries are left
    server.route("/bot123:SECRET/sendMessage", test::Reply::json("{\"ok\":true}"));
    ASSERT_TRUE(core::set_secret(store, core::secret_entry::telegram_bot_token, "123:SECRET"));
    for (const std::int64_t id : {7, 8, 9}) {
        job.alert_id = id;
        job.title = "Orvantis: A" + std::to_string(id);
        rt.notifier->send(job);
    }
    ASSERT_TRUE(silent.server.wait_for_requests(1, 60s));
    ASSERT_TRUE(server.wait_for_requests(3, 60s));
    const std::string marker = "test: finishing with a silent host";
    base::note_action(marker);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(finish_delivery(rt, 100ms));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(base::running_detached_threads_since(before), std::vector<std::string>{}) << "the worker has ended";
    const std::string target = "webhook to 127.0.0.1:" + std::to_string(silent.server.port());
    EXPECT_NE(log.find("==== ALERTS \u00b7 "), std::string::npos) << log;
    // The host had the request under way whole: that one is told apart, as
    // one it may have taken, from the two that never left.
    EXPECT_NE(log.find("2 alert deliveries were not made before delivery stopped:\n"
                       "  alert 8 (\"Orvantis: A8\"): " +
                       target +
                       "\n"
                       "  alert 9 (\"Orvantis: A9\"): " +
                       target +
                       "\n"
                       "1 alert delivery was sent but not answered before delivery stopped; the host may have it:\n"
                       "  alert 7 (\"Orvantis: A7\"): " +
                       target + " (sent; no reply before the stop)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
    EXPECT_EQ(log.find("SECRET"), std::string::npos) << log;
    EXPECT_EQ(silent.server.request_count(), 1u) << "the queued ones were not started";
    EXPECT_FALSE(noted_since(marker, silent.failed_prefix())) << "a cancelled delivery is logged, not noted as failed";
}

// Within the limit nothing is given up and nothing is logged.
TEST_F(Delivery, FinishingWithinTheLimitLogsNothing) {
    server.route("/fine", test::Reply::text("ok"));
    AlertRuntime rt;
    start_alert_delivery(rt, setup);
    DeliveryJob job = quiet_job();
    job.webhook = server.url("/fine");
    rt.notifier->send(job);
    rt.notifier->send(job);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(finish_delivery(rt, 60s));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("==== ALERTS"), std::string::npos) << log;
    EXPECT_EQ(server.request_count(), 2u);
}

// The server's words never reach the note, only its status: a refusal may
// quote the bot token or the webhook's secret path whole, in part, altered
// or spread over its reason, headers and body.
TEST_F(Delivery, ARefusalIsToldByItsStatusAloneWhateverItQuotes) {
    const std::string token = "123456:AAH-secret_bot_token";
    const std::string path = "/hooks/T0K3N-path-secret";
    ASSERT_TRUE(core::set_secret(store, core::secret_entry::telegram_bot_token, token));
    const struct {
        const char* what;
        test::Reply reply;
        std::string note;  // after "<place> failed: "
    } cases[] = {
        {"the token minus its last character in the body",
         test::Reply::json("{\"ok\":false,\"description\":\"bad bot " + token.substr(0, token.size() - 1) + "\"}", 401),
         "the server answered with status 401"},
        {"the token in the reason phrase",
         [&] {
             test::Reply r = test::Reply::status_only(403);
             r.reason = "Forbidden " + token.substr(2);
             return r;
         }(),
         "the server answered with status 403"},
        {"the path in a header", test::Reply::text("no", 404).with_header("X-Echo", path.substr(1)),
         "the server answered with status 404"},
        {"a redirect to the token", test::Reply::text("moved", 301).with_header("Location", "https://x/" + token),
         "the server answered with status 301 (a redirect, not followed)"},
        {"pieces over several lines", test::Reply::text(token.substr(0, 8) + "\n" + token.substr(8) + "\n" + path, 500),
         "the server answered with status 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestServer peer{test::TestCertificates::shared()};
        peer.set_default(c.reply);
        setup.telegram_base = peer.base_url();
        DeliveryJob job = quiet_job();
        job.webhook = peer.url(path);
        job.telegram_chat_id = "42";
        deliver(job, setup);
        EXPECT_EQ(peer.request_count(), 2u);
        EXPECT_EQ(last_note("telegram failed: "), "telegram failed: " + c.note);
        const std::string hook = "webhook to 127.0.0.1:" + std::to_string(peer.port()) + " failed: ";
        EXPECT_EQ(last_note(hook), hook + c.note);
    }
}

// A port that takes connections and never says a word: a TLS handshake or an
// SMTP greeting waited for there never comes.
// Whatever a delivery waits for when a finish gives up on it (a handshake, a
// reply, the rest of a body, an SMTP greeting or answer, a notification
// service), the request in flight is cancelled and each delivery not made is
// logged with its alert and place; only a notification service that hangs
// cannot be cancelled, and it and the ones behind it are still named.
TEST_F(Delivery, AFinishCancelsWhatEveryKindOfPlaceHoldsUp) {
    data::HttpAgentConfig slow;
    slow.request_timeout = 600s;  // only the finish ends a request
    slow.connect_timeout = 600s;
    setup.http = data::HttpAgent(slow);
    ASSERT_TRUE(core::set_secret(store, core::secret_entry::telegram_bot_token, "123:SECRET"));
    ASSERT_TRUE(core::set_secret(store, core::secret_entry::email_smtp_password, "hunter2"));
    test::MutePeer mute;
    ASSERT_NE(mute.port(), 0);
    SilentHost silent;
    test::TestServer stalls(test::TestCertificates::shared());
    {
        test::Reply head_only = test::Reply::text(std::string(1000, 'x'));
        head_only.body_delay = std::chrono::minutes(10);
        stalls.set_default(head_only);
    }
    test::FakeSmtp silent_after_greeting("220 fake ESMTP", [](const std::string&) { return std::string(); });
    std::promise<void> notify_release;
    std::shared_future<void> notify_gate = notify_release.get_future().share();
    auto notify_entered = std::make_shared<std::atomic<bool>>(false);
    std::size_t mute_before = 0;  // connections the mute port took before the case
    const std::string mute_host = "127.0.0.1:" + std::to_string(mute.port());

    struct Case {
        const char* what;
        std::function<void(DeliveryJob&)> aim;
        std::function<bool()> under_way;  // the first delivery has reached its place
        std::string target;
        bool cancellable = true;
        bool sent = false;  // the first delivery's request had all gone out to its place
    };
    const Case cases[] = {
        {"webhook: TLS never answered", [&](DeliveryJob& j) { j.webhook = "https://" + mute_host + "/hook/s3cret"; },
         [&] { return mute.accepted() > mute_before; }, "webhook to " + mute_host},
        {"webhook: no answer to the request", [&](DeliveryJob& j) { j.webhook = silent.server.url("/hook/s3cret"); },
         [&] { return silent.server.request_count() >= 1; },
         "webhook to 127.0.0.1:" + std::to_string(silent.server.port()), true, true},
        {"webhook: a large message, no answer to it",
         [&](DeliveryJob& j) {
             j.webhook = silent.server.url("/hook/s3cret");
             j.message = std::string(1 << 20, 'm');
         },
         [&] { return silent.server.request_count() >= 1; },
         "webhook to 127.0.0.1:" + std::to_string(silent.server.port()), true, true},
        {"webhook: the headers, then a body that stalls",
         [&](DeliveryJob& j) { j.webhook = stalls.url("/hook/s3cret"); }, [&] { return stalls.request_count() >= 1; },
         "webhook to 127.0.0.1:" + std::to_string(stalls.port()), true, true},
        {"telegram: TLS never answered", [&](DeliveryJob& j) { j.telegram_chat_id = "42"; },
         [&] { return mute.accepted() > mute_before; }, "telegram"},
        {"telegram: no answer to the request", [&](DeliveryJob& j) { j.telegram_chat_id = "42"; },
         [&] { return silent.server.request_count() >= 1; }, "telegram", true, true},
        {"email: no greeting",
         [&](DeliveryJob& j) {
             j.email = EmailSettings{"127.0.0.1", mute.port(), "me@example.org", "you@example.org"};
         },
         [&] { return mute.accepted() > mute_before; }, "email to 127.0.0.1"},
        {"email: no answer after the greeting",
         [&](DeliveryJob& j) {
             j.email = EmailSettings{"127.0.0.1", silent_after_greeting.port(), "me@example.org", "you@example.org"};
         },
         [&] { return !silent_after_greeting.commands().empty(); }, "email to 127.0.0.1"},
        {"a notification service that hangs", [&](DeliveryJob& j) { j.notify = true; },
         [&] { return notify_entered->load(); }, "desktop notification", false},
    };
    const base::DetachMark cases_start = base::detach_mark();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const base::DetachMark before = base::detach_mark();
        DeliverySetup here = setup;
        here.telegram_base = c.sent ? silent.server.base_url() : "https://" + mute_host;
        silent.server.clear_requests();
        here.notify = [notify_gate,
                       notify_entered](const platform::DesktopNotification&) -> std::expected<void, std::string> {
            notify_entered->store(true);
            (void)notify_gate.wait_for(std::chrono::minutes(5));
            return {};
        };
        mute_before = mute.accepted();
        AlertRuntime rt;
        start_alert_delivery(rt, here);
        for (const std::int64_t id : {1, 2, 3}) {
            DeliveryJob job = quiet_job();
            c.aim(job);
            job.alert_id = id;
            job.title = "Orvantis: A" + std::to_string(id);
            rt.notifier->send(job);
        }
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!c.under_way() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(c.under_way()) << "the first delivery never reached its place";
        ::testing::internal::CaptureStderr();
        // Generous for letting go: the check is that the request is cancelled, not how soon.
        EXPECT_FALSE(finish_delivery(rt, 100ms, c.cancellable ? 120s : 1s));
        const std::string log = ::testing::internal::GetCapturedStderr();
        if (c.sent) {
            // The host may have taken the first: it is told apart from the two never sent.
            EXPECT_NE(log.find("2 alert deliveries were not made before delivery stopped:\n"
                               "  alert 2 (\"Orvantis: A2\"): " +
                               c.target +
                               "\n"
                               "  alert 3 (\"Orvantis: A3\"): " +
                               c.target +
                               "\n"
                               "1 alert delivery was sent but not answered before delivery stopped; the host may "
                               "have it:\n"
                               "  alert 1 (\"Orvantis: A1\"): " +
                               c.target + " (sent; no reply before the stop)\n"),
                      std::string::npos)
                << log;
        } else {
            const std::string first_end =
                c.cancellable ? " (cancelled while under way)" : " (under way, could not be cancelled)";
            EXPECT_NE(log.find("3 alert deliveries were not made before delivery stopped:\n"
                               "  alert 1 (\"Orvantis: A1\"): " +
                               c.target + first_end +
                               "\n"
                               "  alert 2 (\"Orvantis: A2\"): " +
                               c.target +
                               "\n"
                               "  alert 3 (\"Orvantis: A3\"): " +
                               c.target + "\n"),
                      std::string::npos)
                << log;
            EXPECT_EQ(log.find("(sent; no reply before the stop)"), std::string::npos) << log;
        }
        for (const char* secret : {"s3cret", "SECRET", "hunter2"})
            EXPECT_EQ(log.find(secret), std::string::npos) << log;
        if (c.cancellable) {
            EXPECT_EQ(base::running_detached_threads_since(before), std::vector<std::string>{})
                << "the worker has ended";
        }
    }
    // The worker held up by the notification service ends once it lets go.
    notify_release.set_value();
    EXPECT_TRUE(base::wait_for_detached_threads_since(cases_start, 120s))
        << "the worker never ended after the service let go";
}

}  // namespace
}  // namespace orv::engine
