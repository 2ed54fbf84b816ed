// The alert delivery saves when a store refuses: every write of the workspace
// in turn, then the keychain. The user is told, and the account saved before
// stays whole in both stores (never new settings beside an old password, nor
// the other way round); once both work again the same form saves.
#include "app/settings/delivery_form.hpp"
#include "app/settings/secret_batch.hpp"
#include "base/regular_file.hpp"
#include "core/secrets.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "platform/credentials.hpp"
#include "tests/support/failing_writes.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/store_write.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orv::app {
namespace {

constexpr std::string_view kKeychainLocked = "the keyring is locked";

// A keychain that reads but refuses every write while `refuse` is set.
class RefusingKeychain final : public platform::CredentialStore {
public:
    std::expected<std::optional<std::string>, std::string> read(std::string_view s, std::string_view e) override {
        return inner.read(s, e);
    }
    std::expected<void, std::string> write(std::string_view s, std::string_view e, std::string_view t) override {
        if (refuse) return std::unexpected(std::string(kKeychainLocked));
        return inner.write(s, e, t);
    }
    std::expected<void, std::string> remove(std::string_view s, std::string_view e) override {
        if (refuse) return std::unexpected(std::string(kKeychainLocked));
        return inner.remove(s, e);
    }
    platform::MemoryCredentialStore inner;
    bool refuse = false;
};

// What both stores hold for one channel: its settings and its secret.
struct AccountInStores {
    std::map<std::string, std::string> settings;
    std::optional<std::string> secret;
    bool operator==(const AccountInStores&) const = default;
};

void PrintTo(const AccountInStores& s, std::ostream* os) {
    for (const auto& [key, value] : s.settings) *os << key << "=" << value << " ";
    *os << "secret=" << s.secret.value_or("<none>");
}

struct DeliveryChannel {
    const char* name;
    std::string_view secret_entry;
    std::vector<std::string_view> keys;
    // Fills the form with the account `n` (the secret typed or left blank) and saves it as the Save button does.
    std::function<std::optional<std::string>(DeliveryForm&, core::Workspace&, platform::CredentialStore&, int, bool)>
        save;
    std::string_view settings_failed, secret_failed;
};

std::optional<std::string> save_email_account(DeliveryForm& f, core::Workspace& ws, platform::CredentialStore& store,
                                              int n, bool typed) {
    const std::string k = std::to_string(n);
    f.host = "smtp" + k + ".example.com";
    f.port = std::to_string(580 + n);
    f.user = "me" + k + "@example.com";
    f.to = "you" + k + "@example.com";
    f.password = typed ? "password " + k : "";
    return save_alert_delivery_settings(store_write_for_tests(), f, ws, store);
}

std::optional<std::string> save_telegram_account(DeliveryForm& f, core::Workspace& ws, platform::CredentialStore& store,
                                                 int n, bool typed) {
    f.telegram_chat_id = std::to_string(4200 + n);
    f.telegram_token = typed ? std::to_string(n) + ":token" : "";
    return save_telegram_settings(store_write_for_tests(), f, ws, store);
}

const DeliveryChannel kDeliveryChannels[] = {
    {"email",
     core::secret_entry::email_smtp_password,
     {core::setting_key::email_smtp_host, core::setting_key::email_smtp_port, core::setting_key::email_smtp_user,
      core::setting_key::email_to},
     save_email_account,
     kEmailSettingsFailed,
     kEmailPasswordFailed},
    {"telegram",
     core::secret_entry::telegram_bot_token,
     {core::setting_key::telegram_chat_id},
     save_telegram_account,
     kTelegramChatFailed,
     kTelegramTokenFailed},
};

AccountInStores held_in_stores(const DeliveryChannel& c, core::Workspace& ws, platform::CredentialStore& store) {
    AccountInStores s;
    for (std::string_view key : c.keys) {
        auto v = core::get_setting(ws, key);
        s.settings[std::string(key)] = v && *v ? **v : "<none>";
    }
    s.secret = core::get_secret(store, c.secret_entry);
    return s;
}

TEST(DeliveryWrites, ARefusedSaveIsToldAndLeavesTheSavedAccountInBothStores) {
    for (const DeliveryChannel& c : kDeliveryChannels) {
        // Account 1 saved before; account 2 typed, its secret too or not.
        for (const bool typed : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (typed ? ", secret typed" : ", secret kept"));
            ::orv::test::TempDir dir;
            auto opened = core::load_workspace(dir.path());
            ASSERT_TRUE(opened);
            core::Workspace& ws = *opened;
            RefusingKeychain store;
            const auto save_account = [&](int n) {
                DeliveryForm form = load_delivery_form(ws, store, true);
                return c.save(form, ws, store, n, true);
            };
            ASSERT_EQ(save_account(1), std::nullopt);
            const AccountInStores before = held_in_stores(c, ws, store);
            ASSERT_TRUE(before.secret);

            DeliveryForm form = load_delivery_form(ws, store, true);
            const int writes = ::orv::test::writes_made(ws.db(store_write_for_tests()),
                                                        [&] { (void)c.save(form, ws, store, 2, typed); });
            ASSERT_GT(writes, 0);
            ASSERT_EQ(save_account(1), std::nullopt);
            // Each write of the workspace refused in turn, then the keychain's.
            for (int n = 1; n <= writes + (typed ? 1 : 0); ++n) {
                SCOPED_TRACE(n <= writes ? "workspace write " + std::to_string(n) : std::string("keychain write"));
                form = load_delivery_form(ws, store, true);
                if (n <= writes) ASSERT_TRUE(::orv::test::fail_nth_write(ws.db(store_write_for_tests()), n));
                else store.refuse = true;
                const auto told = c.save(form, ws, store, 2, typed);
                ::orv::test::stop_failing_writes(ws.db(store_write_for_tests()));
                store.refuse = false;
                ASSERT_TRUE(told);
                if (n <= writes) {
                    EXPECT_TRUE(told->starts_with(c.settings_failed)) << *told;
                    EXPECT_NE(told->find(::orv::test::kPlantedWriteFailure), std::string::npos) << *told;
                } else {
                    EXPECT_EQ(*told, std::string(c.secret_failed) + std::string(kKeychainLocked));
                }
                EXPECT_EQ(held_in_stores(c, ws, store), before);
                // The typed secret stays in its field, to save again.
                EXPECT_EQ(form.password.empty() && form.telegram_token.empty(), !typed);
            }
            // Both stores work again: the same save goes through, as the next start reads it.
            form = load_delivery_form(ws, store, true);
            ASSERT_EQ(c.save(form, ws, store, 2, typed), std::nullopt);
            const AccountInStores after = held_in_stores(c, ws, store);
            EXPECT_NE(after.settings, before.settings);
            EXPECT_EQ(after.secret != before.secret, typed);
            const DeliveryForm next = load_delivery_form(ws, store, true);
            EXPECT_TRUE(next.password_saved || next.telegram_token_saved);
        }
    }
}

// A keychain that stores the save's new secret, then makes the settings'
// commit fail and refuses every write and removal after it: the put-back of
// the refused save fails in turn.
class KeychainThatFailsThePutBack final : public platform::CredentialStore {
public:
    KeychainThatFailsThePutBack(core::Workspace& ws, std::string_view entry) : ws_(ws), entry_(entry) {}
    std::expected<std::optional<std::string>, std::string> read(std::string_view s, std::string_view e) override {
        return inner.read(s, e);
    }
    std::expected<void, std::string> write(std::string_view s, std::string_view e, std::string_view t) override {
        if (refuse) return std::unexpected(std::string(kKeychainLocked));
        if (armed && e == entry_) {
            armed = false;
            refuse = true;
            sqlite3_commit_hook(
                ws_.db(store_write_for_tests()).handle(), [](void*) { return 1; }, nullptr);
        }
        return inner.write(s, e, t);
    }
    std::expected<void, std::string> remove(std::string_view s, std::string_view e) override {
        if (refuse) return std::unexpected(std::string(kKeychainLocked));
        return inner.remove(s, e);
    }
    // The keychain and the workspace work again.
    void mend() {
        refuse = false;
        sqlite3_commit_hook(ws_.db(store_write_for_tests()).handle(), nullptr, nullptr);
    }
    platform::MemoryCredentialStore inner;
    bool armed = false, refuse = false;

private:
    core::Workspace& ws_;
    std::string entry_;
};

// The fault this guards: when putting the old secret back failed after a
// refused save, nothing was said and the keychain kept the new secret beside
// the old settings for good. The save tells it, a record in the workspace
// folder (naming the entry, never holding a secret) keeps the put-back, and
// the next start makes it, whether the entry held a secret before or none.
TEST(DeliveryWrites, APutBackTheKeychainRefusesIsToldAndMadeAtTheNextStart) {
    for (const DeliveryChannel& c : kDeliveryChannels) {
        for (const bool held_one : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (held_one ? ", a secret saved before" : ", none saved before"));
            ::orv::test::TempDir dir;
            auto opened = core::load_workspace(dir.path());
            ASSERT_TRUE(opened);
            core::Workspace& ws = *opened;
            KeychainThatFailsThePutBack store(ws, c.secret_entry);
            if (held_one) {
                DeliveryForm first = load_delivery_form(ws, store, true);
                ASSERT_EQ(c.save(first, ws, store, 1, true), std::nullopt);
            }
            const AccountInStores before = held_in_stores(c, ws, store);
            ASSERT_EQ(before.secret.has_value(), held_one);

            store.armed = true;
            DeliveryForm form = load_delivery_form(ws, store, true);
            const auto told = c.save(form, ws, store, 2, true);
            ASSERT_TRUE(told);
            EXPECT_TRUE(told->starts_with(c.settings_failed)) << *told;
            EXPECT_NE(told->find(fmt::format(fmt::runtime(kSecretPutBackFailed), c.secret_entry, kKeychainLocked)),
                      std::string::npos)
                << *told;
            // What the user was told: the new secret beside the settings as they were.
            AccountInStores now = held_in_stores(c, ws, store);
            EXPECT_EQ(now.settings, before.settings);
            ASSERT_TRUE(now.secret);
            EXPECT_NE(now.secret, before.secret);

            const std::filesystem::path record = dir.path() / kSecretPutBackRecord;
            auto text = base::read_own_file(dir.path(), record, 1 << 16);
            ASSERT_TRUE(text) << "no record of the put-back to do";
            EXPECT_NE(text->find(c.secret_entry), std::string::npos) << *text;
            EXPECT_EQ(text->find(*now.secret), std::string::npos) << "the record holds the new secret";
            if (before.secret) {
                EXPECT_EQ(text->find(*before.secret), std::string::npos) << "the record holds the old secret";
            }

            // A start while the keychain still refuses: told again, and kept.
            const auto still = retry_secret_put_backs(store, dir.path());
            ASSERT_TRUE(still);
            EXPECT_EQ(*still, fmt::format(fmt::runtime(kSecretPutBackFailed), c.secret_entry, kKeychainLocked));
            EXPECT_TRUE(std::filesystem::exists(record));

            // The next start once it works: the keychain holds what it held, and nothing is left.
            store.mend();
            EXPECT_EQ(retry_secret_put_backs(store, dir.path()), std::nullopt);
            EXPECT_EQ(held_in_stores(c, ws, store), before);
            EXPECT_FALSE(std::filesystem::exists(record));
            for (std::string_view entry : core::secret_entry::all) {
                auto copy = store.inner.read(core::secret_service_name, std::string(entry) + ".put-back");
                ASSERT_TRUE(copy);
                EXPECT_FALSE(*copy) << "a copy of " << entry << " stays in the keychain";
            }
            // And the same save now goes through.
            form = load_delivery_form(ws, store, true);
            ASSERT_EQ(c.save(form, ws, store, 2, true), std::nullopt);
            EXPECT_NE(held_in_stores(c, ws, store), before);
        }
    }
}

// The record names entries only: one planted in the workspace folder (by
// another user who can write there) moves nothing in the keychain, whatever
// it names, since what to put back is only what a refused save copied aside.
TEST(DeliveryWrites, APlantedPutBackRecordMovesNothingInTheKeychain) {
    ::orv::test::TempDir dir;
    platform::MemoryCredentialStore store;
    ASSERT_TRUE(core::set_secret(store, core::secret_entry::email_smtp_password, "mine"));
    ASSERT_TRUE(core::set_secret(store, core::secret_entry::telegram_bot_token, "1:token"));
    const std::string planted =
        R"({"put_back":[{"entry":"email-smtp-password","do":"restore"},{"entry":"telegram-bot-token","do":"remove"},)"
        R"({"entry":"telegram-bot-token","do":"forget"},{"entry":"../../elsewhere","do":"restore"}]})";
    ASSERT_TRUE(base::write_own_file(dir.path(), dir.path() / kSecretPutBackRecord, planted));
    EXPECT_EQ(retry_secret_put_backs(store, dir.path()), std::nullopt);
    EXPECT_EQ(core::get_secret(store, core::secret_entry::email_smtp_password), "mine");
    EXPECT_EQ(core::get_secret(store, core::secret_entry::telegram_bot_token), "1:token");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / kSecretPutBackRecord));
}

}  // namespace
}  // namespace orv::app
