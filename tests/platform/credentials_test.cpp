/*
 * Checks that the in-memory store keys its secrets by service as well as name, and that an
 * unavailable store answers each operation with the same reason.
 */
#include "platform/credentials.hpp"

#include <gtest/gtest.h>

namespace orv::platform {
namespace {

TEST(Credentials, MemoryStoreKeepsServicesApart) {
    MemoryCredentialStore store;
    ASSERT_TRUE(store.write("orvantis", "token", "a").has_value());
    ASSERT_TRUE(store.write("other", "token", "b").has_value());
    EXPECT_EQ(*store.read("orvantis", "token"), "a");
    EXPECT_EQ(*store.read("other", "token"), "b");
    ASSERT_TRUE(store.remove("orvantis", "token").has_value());
    // Removing a secret that is already gone succeeds.
    ASSERT_TRUE(store.remove("orvantis", "token").has_value());
    // A missing secret is a successful read holding nullopt, not an error; only the outer result
    // is unwrapped here.
    EXPECT_EQ(*store.read("orvantis", "token"), std::nullopt);
    EXPECT_EQ(*store.read("other", "token"), "b");
}

TEST(Credentials, UnavailableStoreRefusesEverything) {
    auto store = make_unavailable_credential_store("no session bus is running");
    const std::string text = "Couldn't access platform secure storage: no session bus is running";
    EXPECT_EQ(store->read("orvantis", "x").error(), text);
    EXPECT_EQ(store->write("orvantis", "x", "secret").error(), text);
    EXPECT_EQ(store->remove("orvantis", "x").error(), text);
}

}  // namespace
}  // namespace orv::platform
