/*
 * Checks how stored secrets and plain settings combine into provider credentials, using an
 * in-memory store in place of a system one. The first test loads three times while it completes
 * the groups step by step, so later expectations build on earlier writes. The second runs the
 * parser for the tastytrade pair on its own.
 */
#include "data/provider_secrets.hpp"

#include "core/secrets.hpp"
#include "tests/support/process_state.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orv::data {
namespace {

void put(platform::MemoryCredentialStore& s, std::string_view entry, std::string_view v) {
    ASSERT_TRUE(s.write(core::secret_service_name, entry, v));
}

TEST(ProviderSecrets, GroupsArePresentOnlyWhenComplete) {
    const ::orv::test::EnvScope headless("ORVANTIS_HEADLESS", std::nullopt);
    platform::MemoryCredentialStore store;
    put(store, "alpaca-key-id", "KEY");
    put(store, "oanda-token", "TOK");
    put(store, "upstox-token", "UP");
    put(store, "tastytrade-sandbox-oauth", R"(["secret", "refresh"]  )");
    ProviderSettings settings{{"alpaca_sip", "true"},
                              {"oanda_account", ""},
                              {"ibkr_url", "https://127.0.0.1:5000"},
                              {"tastytrade_profile", "sandbox"}};
    auto c = load_provider_secrets(settings, store);
    EXPECT_FALSE(c.alpaca);  // key id without the secret
    EXPECT_FALSE(c.oanda);   // token with an empty account
    EXPECT_EQ(c.upstox_token, "UP");
    EXPECT_EQ(c.ibkr_url, "https://127.0.0.1:5000");
    ASSERT_TRUE(c.tastytrade);
    EXPECT_TRUE(c.tastytrade->sandbox);
    EXPECT_EQ(c.tastytrade->refresh_token, "refresh");

    put(store, "alpaca-secret", "SEC");
    // The settings are addressed by position, so entry 1 must remain oanda_account.
    settings[1].second = "ACC";
    auto d = load_provider_secrets(settings, store);
    ASSERT_TRUE(d.alpaca);
    EXPECT_FALSE(d.alpaca->sip);  // only exactly "1" turns SIP on
    ASSERT_TRUE(d.oanda);
    EXPECT_FALSE(d.oanda->live);

    // An empty value still counts as set: with the variable present, even a filled store yields no
    // credentials.
    headless.set("");
    EXPECT_EQ(load_provider_secrets(settings, store), ProviderCredentials{});
}

TEST(ProviderSecrets, TastytradePairForm) {
    // The text must be a JSON array of exactly two strings. Whitespace may follow it but other
    // text may not, and a string of only spaces counts as missing.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {R"(["a","b"])", true}, {"[\"a\",\"b\"]\r\n\t ", true}, {R"(["a","   "])", false}, {R"(["a","b"] x)", false},
        {R"(["a"])", false},    {R"(["a","b","c"])", false},    {R"({"a":"b"})", false},   {"", false},
    };
    for (auto& c : cases) EXPECT_EQ(parse_tastytrade_oauth(c.text, false).has_value(), c.ok) << c.text;
}

}  // namespace
}  // namespace orv::data
