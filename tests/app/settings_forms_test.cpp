// The settings window's saves without a window: the provider form (all or
// nothing), the gateway address, the e-mail and Telegram settings, the alert
// switches with their start-at-login entry, folders, numbers and the cache line.
#include "app/transfer/export_page.hpp"
#include "app/format.hpp"
#include "app/settings/background_alerts.hpp"
#include "app/settings/delivery_form.hpp"
#include "app/settings/general_settings.hpp"
#include "app/settings/provider_form.hpp"
#include "app/settings/settings_fields.hpp"
#include "app/shell/settings_frame.hpp"
#include "app/settings/shortcuts_page.hpp"
#include "core/secrets.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "data/http.hpp"
#include "platform/credentials.hpp"
#include "tests/support/fake_smtp.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_tls.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

namespace orv::app {
namespace {

// Fills the settings forms as a user would, saves them into a throwaway workspace and an in-memory
// credential store, and reads both back. Most tests follow one path: load a form, set its fields,
// call the save, then compare the message, the stored values and what is left in the form. Secrets
// and plain settings live in different places, so a refused save is checked for leftovers in them.
// The test e-mail also runs a fake mail server and a sending thread, and the number styles are
// state shared by the whole process.
struct FormsFixture {
    test::TempDir dir;
    // Must stay below dir: members are initialised in order of declaration, and the workspace is
    // loaded from that folder.
    core::Workspace ws = *core::load_workspace(dir.path());
    platform::MemoryCredentialStore store;

    std::optional<std::string> secret(std::string_view entry) { return core::get_secret(store, entry); }
    std::string setting(std::string_view key) {
        auto v = core::get_setting(ws, key);
        return v && *v ? **v : std::string("<none>");
    }
};

// A store that refuses the n-th write (counting from 1) and keeps the rest.
class FailingStore final : public platform::CredentialStore {
public:
    explicit FailingStore(int fail_at) : fail_at_(fail_at) {}
    std::expected<std::optional<std::string>, std::string> read(std::string_view s, std::string_view e) override {
        return inner.read(s, e);
    }
    std::expected<void, std::string> write(std::string_view s, std::string_view e, std::string_view t) override {
        // The counter also moves on the refused write, so exactly one write fails and later ones
        // succeed. That lets a save put old values back after the failure.
        if (++writes_ == fail_at_) return std::unexpected(std::string("the keyring is locked"));
        return inner.write(s, e, t);
    }
    // Removals are neither counted nor refused, so undoing a newly added entry doesn't shift the
    // count.
    std::expected<void, std::string> remove(std::string_view s, std::string_view e) override {
        return inner.remove(s, e);
    }
    platform::MemoryCredentialStore inner;

private:
    int fail_at_;
    int writes_ = 0;
};

TEST(ProviderSave, StoresSecretsAndSettingsAndYieldsTheHubsCredentials) {
    FormsFixture f;
    ProviderForm form = provider_settings_form(f.ws, f.store, true);
    EXPECT_EQ(form.gateway_url, kDefaultGatewayUrl);
    // Pasted keys often carry spaces; the stored and returned key id is the trimmed "PKABC".
    form.alpaca_key_id = "  PKABC ";
    form.alpaca_secret = "sec";
    form.sip = true;
    auto saved = save_provider_settings(store_write_for_tests(), form, f.ws, f.store, true);
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_TRUE(saved->alpaca);
    EXPECT_EQ(saved->alpaca->key_id, "PKABC");
    EXPECT_TRUE(saved->alpaca->sip);
    EXPECT_EQ(f.secret("alpaca-key-id"), "PKABC");
    EXPECT_EQ(f.setting("alpaca_sip"), "1");
    EXPECT_EQ(f.setting("ibkr_url"), "");
    // A fresh form only knows that keys are stored.
    const ProviderForm again = provider_settings_form(f.ws, f.store, true);
    EXPECT_TRUE(again.key_id_stored);
    EXPECT_TRUE(again.secret_stored);
    // Stored keys are reported by flags only and are not copied back into the text fields.
    EXPECT_TRUE(again.alpaca_key_id.empty());
    // With the last argument false the form reports no stored key, although the store holds one.
    EXPECT_FALSE(provider_settings_form(f.ws, f.store, false).key_id_stored);
}

TEST(ProviderSave, AFailedSecretPutsBackWhatTheSaveHadStored) {
    // Write 1 is the old key id, stored before; write 2 the new key id, write 3 the secret, which fails.
    FailingStore store(3);
    test::TempDir dir;
    core::Workspace ws = *core::load_workspace(dir.path());
    ASSERT_TRUE(core::set_secret(store, "alpaca-key-id", "OLDID"));
    // An older plain setting, there to show that a failed secret leaves the settings untouched
    // too.
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), ws, "oanda_account", "101-1"));
    ProviderForm form = provider_settings_form(ws, store, true);
    form.alpaca_key_id = "NEWID";
    form.alpaca_secret = "NEWSECRET";
    form.oanda_account = "202-2";
    // Write 2 replaces OLDID with NEWID, write 3 is refused, and the old id then has to be written
    // back, which the store accepts.
    auto saved = save_provider_settings(store_write_for_tests(), form, ws, store, true);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Couldn't save to your keychain: the keyring is locked");
    EXPECT_EQ(core::get_secret(store, "alpaca-key-id"), "OLDID");
    // This entry did not exist before the save, so it must be missing afterwards and not empty.
    EXPECT_EQ(core::get_secret(store, "alpaca-secret"), std::nullopt);
    // The first star unwraps the read's success, the second the value that may be missing.
    EXPECT_EQ(**core::get_setting(ws, "oanda_account"), "101-1");
    // The typed text stays so the user can try again.
    EXPECT_EQ(form.alpaca_key_id, "NEWID");
}

TEST(ProviderSave, RefusalsStoreNothing) {
    struct Case {
        const char* name;
        // Passed as the last argument of the save; false stands for a run that may not store
        // provider keys.
        bool regular;
        bool gateway;
        std::string url;
        TastytradeEnvironment env;
        std::string client, refresh;
        std::string message;
    };
    const std::string gateway_message = std::string(kGatewayUrlHint) + std::string(kDefaultGatewayUrl);
    // The scheme is matched in lower case only, and plain http is refused for a host other than
    // this machine. In the OAuth row the refresh token is a single space, which counts as blank,
    // so just one of the two fields is filled.
    const Case cases[] = {
        {"demo or headless", false, false, "", TastytradeEnvironment::Disabled, "", "",
         std::string(kProvidersNeedDesktop)},
        {"httpx scheme", true, true, "httpx://localhost:5000", TastytradeEnvironment::Disabled, "", "",
         gateway_message},
        {"capital scheme", true, true, "HTTPS://localhost:5000", TastytradeEnvironment::Disabled, "", "",
         gateway_message},
        {"plain http off this machine", true, true, "http://example.com:5000", TastytradeEnvironment::Disabled, "", "",
         gateway_message},
        {"no host", true, true, "https://", TastytradeEnvironment::Disabled, "", "", gateway_message},
        {"one OAuth field", true, false, "", TastytradeEnvironment::Sandbox, "secret", " ",
         std::string(kTastytradeBoth)},
        {"new environment without a stored pair", true, false, "", TastytradeEnvironment::Production, "", "",
         std::string(kTastytradeBoth)},
    };
    for (const Case& c : cases) {
        // A fresh workspace and store per row, so that nothing kept by one row can hide or cause a
        // failure in the next.
        FormsFixture f;
        ProviderForm form = provider_settings_form(f.ws, f.store, true);
        form.use_gateway = c.gateway;
        form.gateway_url = c.url;
        form.tastytrade = c.env;
        form.tasty_client_secret = c.client;
        form.tasty_refresh_token = c.refresh;
        // A valid token in a field unrelated to the refusal. If a save stored fields as it went,
        // before checking them all, this one would be found in the store below.
        form.upstox_token = "tok";
        auto saved = save_provider_settings(store_write_for_tests(), form, f.ws, f.store, c.regular);
        ASSERT_FALSE(saved) << c.name;
        EXPECT_EQ(saved.error(), c.message) << c.name;
        EXPECT_EQ(f.secret("upstox-token"), std::nullopt) << c.name;
        EXPECT_EQ(f.setting("alpaca_sip"), "<none>") << c.name;
    }
}

TEST(ProviderSave, GatewayAddressesAsTheClientReadsThem) {
    const std::pair<std::string_view, bool> cases[] = {
        {"https://localhost:5000", true},
        {"https://gateway.example.com", true},
        {"http://127.0.0.1:5000", true},
        {"http://[::1]:5000", true},
        {"http://localhost:5000/v1", true},
        {"http://10.0.0.2:5000", false},
        {"httpx://localhost", false},
        {"Https://localhost", false},
        {"https://", false},
        {"https//localhost", false},
        {"ftp://localhost", false},
        {"", false},
        {"https://local host", false},
    };
    for (auto [url, ok] : cases) EXPECT_EQ(data::gateway_url_acceptable(url), ok) << url;
}

TEST(ProviderSave, TastytradePairIsKeptPerEnvironment) {
    FormsFixture f;
    ProviderForm form = provider_settings_form(f.ws, f.store, true);
    form.tastytrade = TastytradeEnvironment::Sandbox;
    form.tasty_client_secret = " cs ";
    form.tasty_refresh_token = "rt";
    auto saved = save_provider_settings(store_write_for_tests(), form, f.ws, f.store, true);
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_TRUE(saved->tastytrade);
    EXPECT_TRUE(saved->tastytrade->sandbox);
    // Both values are trimmed and kept as one JSON array in one entry, so a pair can't be half
    // replaced. The entry's name holds the environment.
    EXPECT_EQ(f.secret("tastytrade-sandbox-oauth"), R"(["cs","rt"])");
    // A successful save empties the typed secrets in the caller's form, which is why the next save
    // counts as blank.
    EXPECT_TRUE(form.tasty_client_secret.empty());
    // The same environment with blank fields keeps the pair and saves the rest.
    form.oanda_account = "101-9";
    ASSERT_TRUE(save_provider_settings(store_write_for_tests(), form, f.ws, f.store, true));
    EXPECT_EQ(f.secret("tastytrade-sandbox-oauth"), R"(["cs","rt"])");
    EXPECT_EQ(f.setting("oanda_account"), "101-9");
    // Production with nothing typed needs a stored Production pair.
    form.tastytrade = TastytradeEnvironment::Production;
    // The stored Sandbox pair doesn't serve for Production. The refusal comes before the settings
    // are written, so the profile stays "sandbox".
    EXPECT_FALSE(save_provider_settings(store_write_for_tests(), form, f.ws, f.store, true));
    EXPECT_EQ(f.setting("tastytrade_profile"), "sandbox");
}

TEST(EmailSave, ChecksThenStoresPasswordAndSettings) {
    struct Case {
        std::string host, port, user, to, password;
        // Whether a password is in the store before the form is loaded. Only then may the password
        // field be left blank.
        bool stored;
        std::optional<std::string_view> message;
        std::string stored_port;
    };
    // The port is stored as typed apart from outer spaces: "587 " becomes "587", but "+587" keeps
    // its sign. Ports 0 and 65536 lie just outside the allowed range, and a lone sign is no
    // number. A blank recipient counts as missing.
    const Case cases[] = {
        {"smtp.example.com", "+587", "me@example.com", "you@example.com", "pw", false, std::nullopt, "+587"},
        {"smtp.example.com", "587 ", "me@example.com", "you@example.com", "pw", false, std::nullopt, "587"},
        {"smtp.example.com", "465", "me@example.com", "you@example.com", "", true, std::nullopt, "465"},
        {"", "587", "me@example.com", "you@example.com", "pw", false, kEmailFillIn, "<none>"},
        {"smtp.example.com", "587", "me@example.com", " ", "pw", false, kEmailFillIn, "<none>"},
        {"smtp.example.com", "0", "me@example.com", "you@example.com", "pw", false, kEmailPort, "<none>"},
        {"smtp.example.com", "65536", "me@example.com", "you@example.com", "pw", false, kEmailPort, "<none>"},
        {"smtp.example.com", "5x7", "me@example.com", "you@example.com", "pw", false, kEmailPort, "<none>"},
        {"smtp.example.com", "-", "me@example.com", "you@example.com", "pw", false, kEmailPort, "<none>"},
        {"smtp.example.com", "+", "me@example.com", "you@example.com", "pw", false, kEmailPort, "<none>"},
        {"smtp.example.com", "587", "me@example.com", "you@example.com", "", false, kEmailPasswordMissing, "<none>"},
    };
    for (const Case& c : cases) {
        FormsFixture f;
        if (c.stored) {
            ASSERT_TRUE(core::set_secret(f.store, "email-smtp-password", "old"));
        }
        DeliveryForm form = load_delivery_form(f.ws, f.store, true);
        EXPECT_EQ(form.password_saved, c.stored);
        form.host = c.host;
        form.port = c.port;
        form.user = c.user;
        form.to = c.to;
        form.password = c.password;
        const auto message = save_alert_delivery_settings(store_write_for_tests(), form, f.ws, f.store);
        // No message at all means success; an empty optional is not the same as an empty text.
        EXPECT_EQ(message, c.message ? std::optional<std::string>(*c.message) : std::nullopt) << c.port;
        EXPECT_EQ(f.setting("email_smtp_port"), c.stored_port) << c.port;
        if (!c.message) {
            EXPECT_TRUE(form.password.empty());
            EXPECT_TRUE(form.password_saved);
            // A blank field keeps the old password, and a typed one replaces it.
            EXPECT_EQ(f.secret("email-smtp-password"), c.password.empty() ? "old" : c.password);
        }
    }
}

TEST(EmailSave, AKeychainRefusalIsSaidAndStoresNoSetting) {
    FormsFixture f;
    // The store now refuses, which stands in for a locked keychain; loading the form must still
    // work.
    f.store.fail_with("the keyring is locked");
    DeliveryForm form = load_delivery_form(f.ws, f.store, true);
    form.host = "smtp.example.com";
    form.user = "me@example.com";
    form.to = "you@example.com";
    form.password = "pw";
    EXPECT_EQ(save_alert_delivery_settings(store_write_for_tests(), form, f.ws, f.store),
              std::string(kEmailPasswordFailed) + "the keyring is locked");
    // The host was filled in correctly, so its absence shows that a refused password holds back
    // the plain settings.
    EXPECT_EQ(f.setting("email_smtp_host"), "<none>");
    // The typed password stays in the form for another try, unlike after a success.
    EXPECT_EQ(form.password, "pw");
}

TEST(TelegramSave, TokenThenChatId) {
    FormsFixture f;
    DeliveryForm form = load_delivery_form(f.ws, f.store, true);
    // Nothing is typed and nothing is stored, so the token is asked for before the chat id.
    EXPECT_EQ(save_telegram_settings(store_write_for_tests(), form, f.ws, f.store), std::string(kTelegramTokenMissing));
    form.telegram_token = " 123:abc ";
    // This call returns an error and still stores the token: the two steps are not all or nothing.
    // The field is emptied, and the next call finds the token in the store.
    EXPECT_EQ(save_telegram_settings(store_write_for_tests(), form, f.ws, f.store), std::string(kTelegramChatMissing));
    EXPECT_EQ(f.secret("telegram-bot-token"), "123:abc");
    EXPECT_TRUE(form.telegram_token.empty());
    form.telegram_chat_id = " 42 ";
    // Passes with a blank token field because the token was stored by the call before.
    EXPECT_EQ(save_telegram_settings(store_write_for_tests(), form, f.ws, f.store), std::nullopt);
    EXPECT_EQ(f.setting("telegram_chat_id"), "42");
}

TEST(TestEmail, MasksThePasswordInEveryErrorText) {
    EXPECT_EQ(mask_secret("login pw failed for pw", "pw"), "login \u2026 failed for \u2026");
    // An empty secret needs its own case, since an empty search text matches at every position.
    EXPECT_EQ(mask_secret("nothing here", ""), "nothing here");
    // Matches are taken from the left without overlap: "aaaa" holds "aa" twice, at 0 and 2, and so
    // becomes two marks.
    EXPECT_EQ(mask_secret("aaaa", "aa"), "\u2026\u2026");
}

TEST(TestEmail, MissingFieldsAreSaidWithoutStartingASend) {
    FormsFixture f;
    DeliveryForm form = load_delivery_form(f.ws, f.store, true);
    // The check happens before any thread is started, so the status can be read right after the
    // call, and the empty callback is enough.
    send_test_email(store_write_for_tests(), form, f.ws, f.store, {});
    EXPECT_EQ(form.test_status->get(), kEmailFillIn);
}

TEST(TestEmail, SendsOnItsOwnThreadAndMasksThePasswordInTheOutcome) {
    struct Case {
        std::string auth_reply;
        std::string mail_reply;
        std::string status;
    };
    // A sign-in refusal is told without the server's words, and so is a later
    // one that repeats the password.
    const Case cases[] = {
        {"235 welcome", "250 ok", std::string(kTestSent)},
        {"535 5.7.8 wrong password s3cret-pw", "250 ok", "permanent error (535): the server refused the sign-in"},
        {"235 welcome", "550 5.7.1 not from s3cret-pw", "permanent error (550): the server refused the sender"},
    };
    for (const Case& c : cases) {
        // The server's answers are scripted by command, and the two replies under test, to the
        // sign-in and to MAIL, come from the row.
        test::FakeSmtp server(
            "220 fake ESMTP",
            [&](const std::string& command) -> std::string {
                // Clients greet again once the connection is encrypted, so this reply serves both
                // greetings.
                if (command.starts_with("EHLO")) return "250-fake\r\n250-STARTTLS\r\n250 AUTH PLAIN LOGIN";
                if (command == "STARTTLS") return "220 go ahead";
                if (command == "AUTH PLAIN") return "334 ";
                // The credentials come either on the AUTH line itself or, after the 334 prompt, as
                // a line of base64. Such a line has no space in it, so a command without a space
                // is taken for one. DATA and QUIT have none either and must be left out here, or
                // they would get the sign-in reply.
                if (command.starts_with("AUTH PLAIN ") ||
                    (command.find(' ') == std::string::npos && command != "DATA" && command != "QUIT"))
                    return c.auth_reply;
                if (command == "DATA") return "354 go on";
                if (command == "QUIT") return "221 bye";
                if (command.starts_with("MAIL")) return c.mail_reply;
                // Covers what is left, such as the recipient.
                return "250 ok";
            },
            test::FakeSmtp::Tls::StartTls);
        FormsFixture f;
        DeliveryForm form = load_delivery_form(f.ws, f.store, true);
        form.host = "127.0.0.1";
        form.port = std::to_string(server.port());
        form.user = "me@example.org";
        form.to = "you@example.org";
        form.password = "s3cret-pw";
        // Shared with the thread, which may outlive a test that gave up on it.
        auto repainted = std::make_shared<std::atomic<bool>>(false);
        engine::SmtpOptions options;
        // The fake server's certificate is signed by the test's own authority, which the sender
        // would not accept without this file.
        options.extra_ca_file = test::TestCertificates::shared().ca_file().string();
        // Returns while the send is still running. The callback holds the flag by value, as a
        // shared pointer, so it stays valid even if this loop has moved on.
        send_test_email(
            store_write_for_tests(), form, f.ws, f.store, [repainted] { *repainted = true; }, options);
        // The callback comes after the outcome is set, so the status must not be compared before
        // the flag is seen.
        ASSERT_TRUE(test::wait_until([&] { return repainted->load(); })) << "the test e-mail never finished";
        EXPECT_EQ(form.test_status->get(), c.status);
    }
}

TEST(BackgroundAlerts, ModesWriteTheSwitchesAndTheLoginEntryOnlyWhenItChanges) {
    struct Case {
        // The two settings before the change; an empty optional means the key was never written.
        std::optional<std::string> background, at_login;
        BackgroundMode shown;
        BackgroundMode chosen;
        std::optional<bool> entry_call;  // what the entry was asked for, if anything
        bool entry_fails;
        std::string background_after, at_login_after;
        BackgroundMode shown_after;
    };
    using M = BackgroundMode;
    // Unwritten keys read as checking on and start at login off. "off" wins over a login switch
    // that is on, so the second row shows Pause. In the last row the login entry fails: checking
    // is still turned on, but the login switch stays unwritten, and the mode shown falls back to
    // KeepChecking.
    const Case cases[] = {
        {std::nullopt, std::nullopt, M::KeepChecking, M::Pause, std::nullopt, false, "off", "<none>", M::Pause},
        {std::string("off"), std::string("on"), M::Pause, M::KeepChecking, false, false, "on", "off", M::KeepChecking},
        {std::nullopt, std::nullopt, M::KeepChecking, M::KeepCheckingAfterRestart, true, false, "on", "on",
         M::KeepCheckingAfterRestart},
        {std::nullopt, std::string("on"), M::KeepCheckingAfterRestart, M::Pause, false, false, "off", "off", M::Pause},
        {std::string("off"), std::nullopt, M::Pause, M::KeepCheckingAfterRestart, true, true, "on", "<none>",
         M::KeepChecking},
    };
    for (const Case& c : cases) {
        FormsFixture f;
        if (c.background) {
            ASSERT_TRUE(core::put_setting(store_write_for_tests(), f.ws, "alerts_background", *c.background));
        }
        if (c.at_login) {
            ASSERT_TRUE(core::put_setting(store_write_for_tests(), f.ws, "alerts_at_login", *c.at_login));
        }
        AlertSwitches s = read_alert_switches(f.ws);
        EXPECT_EQ(shown_background_mode(s), c.shown);
        // Stays empty if the entry is not touched, as in the first row, where start at login is
        // off before and after.
        std::optional<bool> asked;
        auto line = apply_background_mode(store_write_for_tests(), f.ws, s, c.chosen,
                                          [&](bool wanted) -> std::expected<void, std::string> {
                                              asked = wanted;
                                              if (c.entry_fails)
                                                  return std::unexpected(std::string("read-only folder"));
                                              return {};
                                          });
        EXPECT_EQ(asked, c.entry_call);
        // A line comes back exactly when the entry was called: empty text on success, the reason
        // on failure. No line means there was nothing to do.
        EXPECT_EQ(line.has_value(), c.entry_call.has_value());
        if (c.entry_fails) {
            EXPECT_EQ(line, std::string(kLoginFailed) + "read-only folder");
        }
        EXPECT_EQ(f.setting("alerts_background"), c.background_after);
        EXPECT_EQ(f.setting("alerts_at_login"), c.at_login_after);
        // The switches passed in are updated by the call, so the page shows the new mode without
        // reading the settings again.
        EXPECT_EQ(shown_background_mode(s), c.shown_after);
    }
}

TEST(BackgroundAlerts, AfterARestartWritesTheDesktopsAutostartEntryAndRemovesIt) {
    FormsFixture f;
    test::TempDir config;
    // Points the autostart folder into a temporary one; otherwise the test would write to the real
    // login entries of whoever runs it.
    const ::orv::test::EnvScope config_home("XDG_CONFIG_HOME", config.path().string());
    const auto entry = config / "autostart" / "orvantis-alerts.desktop";
    AlertSwitches s = read_alert_switches(f.ws);
    const SetAtLogin desktop = desktop_login_entry(f.dir.path());
    EXPECT_EQ(
        apply_background_mode(store_write_for_tests(), f.ws, s, BackgroundMode::KeepCheckingAfterRestart, desktop), "");
    EXPECT_TRUE(std::filesystem::exists(entry));
    std::ifstream in(entry);
    // The extra brackets round the first iterator matter: without them the line would be parsed as
    // the declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("--daemon"), std::string::npos) << text;
    EXPECT_NE(text.find("--data-dir"), std::string::npos) << text;  // a test workspace is never the default one
    EXPECT_EQ(f.setting("alerts_at_login"), "on");
    // Leaving the after-restart mode must delete the file as well as switch the setting off.
    EXPECT_EQ(apply_background_mode(store_write_for_tests(), f.ws, s, BackgroundMode::Pause, desktop), "");
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(f.setting("alerts_at_login"), "off");
}

TEST(BackgroundAlerts, LoginCommandNamesOnlyAnotherWorkspace) {
    // The two paths differ by a trailing slash only and count as the same folder, so no --data-dir
    // is added.
    EXPECT_EQ(login_command("/usr/bin/orvantis", "/home/a/.local/share/orvantis", "/home/a/.local/share/orvantis/"),
              (std::vector<std::string>{"/usr/bin/orvantis", "--daemon"}));
    // The command is a list of arguments, so a path with a space, a percent sign and quotes stays
    // one unescaped item; any quoting is left to whoever writes the list out.
    EXPECT_EQ(login_command("/usr/bin/orvantis", "/data/100% \"mine\"", "/home/a/.local/share/orvantis"),
              (std::vector<std::string>{"/usr/bin/orvantis", "--daemon", "--data-dir", "/data/100% \"mine\""}));
}

TEST(GeneralPage, PriceCacheLine) {
    // A megabyte is 1,000,000 bytes here, and an exact half goes to the even number: 2.5 becomes 2
    // but 3.5 becomes 4.
    const std::pair<std::uint64_t, std::string_view> cases[] = {
        {12'345'678, "12 MB of prices on this computer"}, {1'499'999, "1 MB of prices on this computer"},
        {2'500'000, "2 MB of prices on this computer"},   {3'500'000, "4 MB of prices on this computer"},
        {0, "0 MB of prices on this computer"},
    };
    for (auto [bytes, text] : cases) EXPECT_EQ(price_cache_text(bytes, false), text) << bytes;
    // While clearing, the byte count is ignored.
    EXPECT_EQ(price_cache_text(5, true), "Clearing\u2026");
    test::TempDir dir;
    EXPECT_EQ(price_cache_bytes(dir / "missing"), 0u);
    // Each stream is a temporary that closes at the end of its statement, so the bytes are on disk
    // before the sizes are summed.
    std::ofstream(dir / "bars.db") << std::string(1000, 'x');
    std::ofstream(dir / "bars.db-wal") << std::string(10, 'x');
    std::ofstream(dir / "bars.db-journal") << std::string(7, 'x');
    // 1000 for the database and 10 for its -wal file; the 7 bytes of the -journal file are not
    // counted.
    EXPECT_EQ(price_cache_bytes(dir.path()), 1010u);
}

TEST(GeneralPage, NumberStyleIsWrittenWithAllThreeMarkets) {
    // The styles are held for the whole process, so the test starts by going back to the defaults,
    // whatever ran before it.
    load_number_styles("");
    EXPECT_EQ(number_style_setting(), R"({"crypto":"intl","india":"indian","us":"intl"})");
    set_number_style(MarketGroup::Crypto, true);
    EXPECT_EQ(number_style_setting(), R"({"crypto":"indian","india":"indian","us":"intl"})");
    // Feeding the written text back in checks that the saved form can be read again.
    load_number_styles(number_style_setting());
    EXPECT_TRUE(display_flag(MarketGroup::Crypto));
    // Puts the defaults back, so that later tests in this process don't format crypto prices in
    // the Indian style.
    load_number_styles("");
}

TEST(GeneralPage, FolderChoicesAndTheirDefaults) {
    FormsFixture f;
    core::FolderOverrides o;
    store_folder_choice(store_write_for_tests(), f.ws, o, FolderKind::Scripts, f.dir / "elsewhere");
    EXPECT_EQ(o.scripts, f.dir / "elsewhere");
    EXPECT_EQ(f.setting("scripts_dir"), (f.dir / "elsewhere").string());
    // Choosing the default folder, even with a trailing slash, is no override: the choice is
    // cleared and the setting stored as empty text.
    store_folder_choice(store_write_for_tests(), f.ws, o, FolderKind::Scripts, f.dir / "scripts/");
    EXPECT_FALSE(o.scripts);
    EXPECT_EQ(f.setting("scripts_dir"), "");
    store_folder_choice(store_write_for_tests(), f.ws, o, FolderKind::Snapshots, f.dir / "shots");
    EXPECT_EQ(current_folder(f.dir.path(), o, FolderKind::Snapshots), f.dir / "shots");
    // No path means going back to the default, here the snapshots folder inside the workspace.
    store_folder_choice(store_write_for_tests(), f.ws, o, FolderKind::Snapshots, std::nullopt);
    EXPECT_EQ(current_folder(f.dir.path(), o, FolderKind::Snapshots), f.dir / "snapshots");
    EXPECT_EQ(home_relative_path("/home/a/x", "/home/a"), "~/x");
    // The home folder must match up to a separator; /home/ab merely starts with the same letters
    // as /home/a.
    EXPECT_EQ(home_relative_path("/home/ab/x", "/home/a"), "/home/ab/x");
}

TEST(GeneralPage, LongPathsKeepAThirdBeforeTheEllipsis) {
    auto width = [](std::string_view t) { return float(t.size()); };  // one point per byte
    EXPECT_EQ(shorten_middle("short", 10.0f, width), "short");
    const std::string shown = shorten_middle("abcdefghijklmnopqrstuvwxyz", 12.0f, width);
    EXPECT_EQ(shown, "abc\u2026uvwxyz");  // 9 characters kept in 12 bytes: 3 before, 6 after
    // The ellipsis is 3 bytes wide here and doesn't fit in 1 either, but it is still returned, so
    // the result isn't blank.
    EXPECT_EQ(shorten_middle("abcdef", 1.0f, width), "\u2026");
}

TEST(ShortcutsPage, GroupsAndKeyCaps) {
    const auto groups = shortcut_groups();
    ASSERT_EQ(groups.size(), 4u);
    // These counts are fixed on purpose to the list as it stands; adding or removing a shortcut
    // means changing them here too.
    EXPECT_EQ(groups[0].rows.size(), 18u);
    EXPECT_EQ(groups[2].title, "Drawing tools");
    EXPECT_EQ(groups[2].rows.size(), 90u);
    EXPECT_EQ(groups[2].rows.front().description, "Cross");
    EXPECT_EQ(groups[2].rows.back().description, "Zoom in");
    EXPECT_EQ(shortcut_caps("Ctrl Alt H"), (std::vector<std::string>{"Ctrl", "Alt", "H"}));
    EXPECT_EQ(shortcut_caps("1 2 3").size(), 3u);
    // Spaces part the keys in the lines above, but a described mouse action stays whole as one
    // cap.
    EXPECT_EQ(shortcut_caps("Double-click chart or axis"), (std::vector<std::string>{"Double-click chart or axis"}));
}

TEST(SecretField, TheHintSaysWhenTheKeychainHoldsOne) {
    // Once a secret is stored, the field's own hint gives way to this text.
    EXPECT_EQ(secret_hint(true, "An app password, not your login"), "Saved in your keychain (paste to replace)");
    EXPECT_EQ(secret_hint(false, "An app password, not your login"), "An app password, not your login");
    EXPECT_EQ(secret_hint(false, ""), "");
}

TEST(ExportSide, UnsavedScriptWarning) {
    // Zero gives no line at all rather than an empty one; one and two differ in the verb and the
    // pronoun as well as in the noun.
    EXPECT_EQ(unsaved_scripts_warning(0), std::nullopt);
    EXPECT_EQ(unsaved_scripts_warning(1), "1 script has unsaved changes. Save it to include them.");
    EXPECT_EQ(unsaved_scripts_warning(2), "2 scripts have unsaved changes. Save them to include them.");
}

}  // namespace
}  // namespace orv::app
