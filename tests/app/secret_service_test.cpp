// The provider keys in a real Secret Service, as a user's desktop has it:
// Debian's gnome-keyring daemon on a private session bus (dbus-run-session)
// with a fresh keyring unlocked by a test password; and the message a save
// gives when no Secret Service answers. Each runs in a child copy of this
// test program, so the bus and the store are chosen afresh.
#include "app/settings/provider_form.hpp"
#include "core/secrets.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "platform/child_process.hpp"
#include "platform/credentials.hpp"
#include "platform/process.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace orv::app {
namespace {

constexpr const char* kInner = "ORVANTIS_TEST_KEYRING_INNER";

// Runs one test of this program in a child, under `wrapper` when given; the child's output.
platform::FinishedRun run_inner(const std::string& test, const std::vector<std::string>& wrapper,
                                std::vector<std::pair<std::string, std::string>> env) {
    platform::ChildCommand c;
    const std::string self = platform::current_executable();
    std::vector<std::string> argv = wrapper;
    argv.push_back(self);
    argv.push_back("--gtest_filter=" + test);
    c.program = argv.front();
    c.args.assign(argv.begin() + 1, argv.end());
    env.emplace_back(kInner, "1");
    c.set_env = std::move(env);
    // The run of one case is whole: a shard of the outer run's is not its own.
    c.unset_env = {"ORVANTIS_HEADLESS", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"};
    c.err = platform::StreamSetting::Pipe;
    auto run = platform::run_with_limit(c, "", test::kHangDeadline * 2, 1 << 20);
    EXPECT_TRUE(run) << (run ? "" : run.error());
    return run ? *run : platform::FinishedRun{};
}

bool inner() { return std::getenv(kInner) != nullptr; }

TEST(SecretServiceDesktop, ProviderKeysLiveInTheUsersKeyring) {
    test::TempDir home;
    std::filesystem::create_directories(home / "data");
    std::filesystem::create_directories(home / "run");
    ::chmod((home / "run").c_str(), 0700);
    auto run = run_inner("SecretServiceInner.KeyringRoundTrip", {"dbus-run-session", "--"},
                         {{"HOME", home.path().string()},
                          {"XDG_DATA_HOME", (home / "data").string()},
                          {"XDG_RUNTIME_DIR", (home / "run").string()},
                          {"ORVANTIS_TEST_KEYRING_HOME", home.path().string()}});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

TEST(SecretServiceDesktop, WithoutASecretServiceASaveSaysSoAndStoresNothing) {
    test::TempDir home;
    auto run = run_inner("SecretServiceInner.NoService", {},
                         {{"HOME", home.path().string()},
                          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "no-bus").string()},
                          {"ORVANTIS_TEST_KEYRING_HOME", home.path().string()}});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

TEST(SecretServiceInner, KeyringRoundTrip) {
    if (!inner()) GTEST_SKIP() << "runs inside SecretServiceDesktop";
    const std::filesystem::path home = std::getenv("ORVANTIS_TEST_KEYRING_HOME");
    platform::ChildCommand daemon{"gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"}};
    daemon.in = platform::StreamSetting::Pipe;
    daemon.out = platform::StreamSetting::Null;
    auto keyring = platform::ChildProcess::start(daemon);
    ASSERT_TRUE(keyring) << keyring.error();
    {
        auto in = keyring->take_stdin();
        ASSERT_TRUE(platform::write_all(in.get(), "test-password"));
    }  // closing stdin ends the password
    // Nothing may ask for the Secret Service before this daemon holds its name:
    // the bus would start a second, locked keyring for the asker.
    ASSERT_TRUE(test::wait_until(
        [] {
            platform::ChildCommand ask{
                "dbus-send",
                {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"}};
            auto answer = platform::run_with_limit(ask, "", test::kHangDeadline, 4096);
            return answer && answer->out.find("boolean true") != std::string::npos;
        },
        test::kHangDeadline, std::chrono::milliseconds(100)))
        << "the keyring daemon never took its name on the bus";
    std::unique_ptr<platform::CredentialStore> store;
    ASSERT_TRUE(test::wait_until(
        [&] {
            store = platform::open_system_credential_store();
            return store->write("orvantis", "orvantis-probe-write", "x").has_value();
        },
        test::kHangDeadline, std::chrono::milliseconds(100)))
        << "the keyring never answered";
    ASSERT_TRUE(store->remove("orvantis", "orvantis-probe-write"));

    core::Workspace ws = *core::load_workspace(home / "workspace");
    ProviderForm form = provider_settings_form(ws, *store, true);
    EXPECT_FALSE(form.key_id_stored);
    form.alpaca_key_id = "PKFIRST";
    form.alpaca_secret = "first-secret";
    auto saved = save_provider_settings(store_write_for_tests(), form, ws, *store, true);
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_TRUE(saved->alpaca);
    EXPECT_EQ(saved->alpaca->secret, "first-secret");
    EXPECT_EQ(core::get_secret(*store, "alpaca-key-id"), "PKFIRST");
    // Replacing.
    form = provider_settings_form(ws, *store, true);
    EXPECT_TRUE(form.key_id_stored);
    form.alpaca_secret = "second-secret";
    saved = save_provider_settings(store_write_for_tests(), form, ws, *store, true);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->alpaca->key_id, "PKFIRST");
    EXPECT_EQ(core::get_secret(*store, "alpaca-secret"), "second-secret");
    // Deleting.
    ASSERT_TRUE(store->remove(core::secret_service_name, "alpaca-secret"));
    ASSERT_TRUE(store->remove(core::secret_service_name, "alpaca-secret"));  // a missing entry is already gone
    EXPECT_EQ(core::get_secret(*store, "alpaca-secret"), std::nullopt);
    EXPECT_FALSE(provider_settings_form(ws, *store, true).secret_stored);
    keyring->terminate();
}

TEST(SecretServiceInner, NoService) {
    if (!inner()) GTEST_SKIP() << "runs inside SecretServiceDesktop";
    const std::filesystem::path home = std::getenv("ORVANTIS_TEST_KEYRING_HOME");
    auto store = platform::open_system_credential_store();
    core::Workspace ws = *core::load_workspace(home / "workspace");
    ProviderForm form = provider_settings_form(ws, *store, true);
    form.upstox_token = "tok";
    form.oanda_account = "101-1";
    auto saved = save_provider_settings(store_write_for_tests(), form, ws, *store, true);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("Couldn't save to your keychain: Couldn't access platform secure storage: "))
        << saved.error();
    EXPECT_EQ(core::get_setting(ws, "oanda_account")->value_or("<none>"), "<none>");
}

}  // namespace
}  // namespace orv::app
