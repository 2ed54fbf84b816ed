/*
 * Exercises saving, reading and removing secrets by entry name through a credential store, mostly
 * one held in memory. Saving an empty value removes the entry, and reading gives nothing for a
 * missing entry, an empty one or a failing store alike. Saving does report its failures, as text
 * that can be put in front of the user. The last two tests open the system's store in an
 * environment that has none and expect that same kind of error.
 */
#include "core/secrets.hpp"
#include "tests/support/process_state.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace orv::core {
namespace {

using platform::MemoryCredentialStore;

TEST(Secrets, SaveReadAndRemove) {
    MemoryCredentialStore store;
    EXPECT_TRUE(set_secret(store, secret_entry::oanda_token, "").has_value());  // never stored: still success
    // The star unwraps the store's result, which leaves an empty optional: a missing entry is no
    // error.
    EXPECT_EQ(*store.read("orvantis", "oanda-token"), std::nullopt);

    ASSERT_TRUE(set_secret(store, secret_entry::oanda_token, "tok-1").has_value());
    EXPECT_EQ(get_secret(store, "oanda-token"), "tok-1");
    EXPECT_EQ(*store.read("orvantis", "oanda-token"), "tok-1");  // under the service name "orvantis"
    ASSERT_TRUE(set_secret(store, "oanda-token", "tok-2").has_value());
    EXPECT_EQ(get_secret(store, "oanda-token"), "tok-2");

    ASSERT_TRUE(set_secret(store, "oanda-token", "").has_value());
    EXPECT_EQ(get_secret(store, "oanda-token"), std::nullopt);
    // Asks the store itself, because get_secret would answer the same for an entry left behind
    // with an empty value.
    EXPECT_EQ(*store.read("orvantis", "oanda-token"), std::nullopt);
}

TEST(Secrets, EmptyEntryAndFailuresReadAsNothing) {
    MemoryCredentialStore store;
    // Written straight to the store, since set_secret would remove the entry instead of keeping it
    // empty.
    ASSERT_TRUE(store.write("orvantis", "alpaca-secret", "").has_value());
    EXPECT_EQ(get_secret(store, "alpaca-secret"), std::nullopt);
    ASSERT_TRUE(store.write("orvantis", "alpaca-key-id", "id").has_value());
    // The failure stays on for later calls until it is cleared with nullopt.
    store.fail_with(platform::platform_failure_text("boom"));
    EXPECT_EQ(get_secret(store, "alpaca-key-id"), std::nullopt);
}

TEST(Secrets, FailedWriteKeepsTheOldSecretAndIsWorded) {
    MemoryCredentialStore store;
    ASSERT_TRUE(set_secret(store, "upstox-token", "old").has_value());
    store.fail_with(platform::platform_failure_text("the keyring is locked"));
    auto r = set_secret(store, "upstox-token", "new");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Platform secure storage failure: the keyring is locked");
    EXPECT_EQ(keychain_save_error_text(r.error()),
              "Couldn't save to your keychain: Platform secure storage failure: the keyring is locked");
    // Without this the read below would give nothing, whatever the store holds.
    store.fail_with(std::nullopt);
    EXPECT_EQ(get_secret(store, "upstox-token"), "old");
}

TEST(Secrets, LengthLimitInUtf16Units) {
    const std::string too_long_text =
        "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";
    struct Case {
        std::string secret;
        bool ok;
    };
    // The limit of 2560 counts bytes of UTF-16, which is 1280 units of two bytes. So 1280 euro
    // signs fit although they take 3840 bytes in UTF-8, and 640 clefs fill the limit exactly; one
    // more "a" makes 1281 units. Counting UTF-8 bytes would refuse the euros, and counting
    // characters would let the last case through.
    const std::string euro = "\xE2\x82\xAC";      // one unit, three bytes
    const std::string clef = "\xF0\x9D\x84\x9E";  // two units
    std::string euros, clefs, clefs_over;
    for (int i = 0; i < 1'280; ++i) euros += euro;
    for (int i = 0; i < 640; ++i) clefs += clef;
    clefs_over = clefs + "a";
    const Case cases[] = {
        {std::string(1'280, 'a'), true},
        {std::string(1'281, 'a'), false},
        {euros, true},
        {euros + "a", false},
        {clefs, true},
        {clefs_over, false},
    };
    for (const auto& c : cases) {
        // A new store for each case, or a secret accepted earlier would still be found after a
        // refusal.
        MemoryCredentialStore store;
        auto r = set_secret(store, "telegram-bot-token", c.secret);
        EXPECT_EQ(r.has_value(), c.ok) << c.secret.size();
        if (!c.ok) {
            EXPECT_EQ(r.error(), too_long_text);
            EXPECT_EQ(get_secret(store, "telegram-bot-token"), std::nullopt);
        } else {
            EXPECT_EQ(get_secret(store, "telegram-bot-token"), c.secret);
        }
    }
}

TEST(Secrets, HeadlessMachineHasNoStoreAndNeverSaves) {
    // The environment is changed only while the store is opened; the store returned keeps refusing
    // afterwards.
    auto store = [] {
        const ::orv::test::EnvScope headless("ORVANTIS_HEADLESS", "1");
        return platform::open_system_credential_store();
    }();
    auto r = set_secret(*store, "email-smtp-password", "hunter2");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Couldn't access platform secure storage: no credential store in headless mode");
    EXPECT_EQ(get_secret(*store, "email-smtp-password"), std::nullopt);
    // Removal fails too, whereas removing a missing entry from a working store succeeds.
    EXPECT_FALSE(set_secret(*store, "email-smtp-password", "").has_value());
}

TEST(Secrets, MachineWithoutSessionBusHasNoStore) {
    auto store = [] {
        // Both variables have to go, because the session bus can be found by its address or by a
        // socket in the runtime folder.
        const ::orv::test::EnvScope bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        const ::orv::test::EnvScope runtime("XDG_RUNTIME_DIR", std::nullopt);
        return platform::open_system_credential_store();
    }();
    auto r = set_secret(*store, "alpaca-secret", "s");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Couldn't access platform secure storage: no session bus is running");
}

}  // namespace
}  // namespace orv::core
