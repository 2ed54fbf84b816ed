/*
 * Assembles provider credentials from two places: plain settings read from the workspace and
 * secrets read from the credential store. load_provider_settings runs first, and its list is
 * handed to load_provider_secrets, which fills a group only when all its required parts are
 * present.
 */
#include "data/provider_secrets.hpp"

#include "base/json_read.hpp"
#include "base/text.hpp"
#include "core/secrets.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"

#include <cstdlib>

namespace orv::data {

namespace {

// The first entry with the key wins. An absent key gives nullopt, which compares unequal to any
// text, so the tests against "1" below come out false.
std::optional<std::string> setting(const ProviderSettings& s, std::string_view key) {
    for (const auto& [k, v] : s)
        if (k == key) return v;
    return std::nullopt;
}

// Counts as stored only when the store returns a non-empty text.
std::optional<std::string> stored(platform::CredentialStore& store, std::string_view entry) {
    auto v = core::get_secret(store, entry);
    if (!v || v->empty()) return std::nullopt;
    return v;
}

}  // namespace

ProviderSettings load_provider_settings(core::Workspace& ws) {
    ProviderSettings out;
    for (std::string_view key :
         {std::string_view("alpaca_sip"), std::string_view("oanda_account"), std::string_view("oanda_live"),
          std::string_view("ibkr_url"), core::setting_key::tastytrade_profile}) {
        auto v = core::get_setting(ws, key);
        // The outer layer is empty when the read failed, the inner one when there is no value;
        // both must hold before the double dereference.
        if (v && *v) out.emplace_back(std::string(key), **v);
    }
    return out;
}

std::optional<ProviderCredentials::Tastytrade> parse_tastytrade_oauth(std::string_view text, bool sandbox) {
    // An array of two strings, then only spaces, tabs, CR and LF.
    auto pair = base::json::from_json<std::vector<std::string>>(text);
    if (!pair || pair->size() != 2) return std::nullopt;
    // Trimming serves only the blank test; the strings are returned with their spaces intact.
    if (base::trim((*pair)[0]).empty() || base::trim((*pair)[1]).empty()) return std::nullopt;
    return ProviderCredentials::Tastytrade{(*pair)[0], (*pair)[1], sandbox};
}

ProviderCredentials load_provider_secrets(const ProviderSettings& settings, platform::CredentialStore& store) {
    ProviderCredentials c;
    // Only presence counts: the variable set to "0" also returns the empty credentials.
    if (std::getenv("ORVANTIS_HEADLESS")) return c;
    namespace e = core::secret_entry;
    auto key_id = stored(store, e::alpaca_key_id);
    auto secret = stored(store, e::alpaca_secret);
    if (key_id && secret)
        c.alpaca = ProviderCredentials::Alpaca{*key_id, *secret, setting(settings, "alpaca_sip") == "1"};
    auto account = setting(settings, "oanda_account");
    // The token alone is not enough, an account must be set too.
    if (auto token = stored(store, e::oanda_token); token && account && !account->empty())
        c.oanda = ProviderCredentials::Oanda{*token, *account, setting(settings, "oanda_live") == "1"};
    c.upstox_token = stored(store, e::upstox_token);
    if (auto url = setting(settings, "ibkr_url"); url && !url->empty()) c.ibkr_url = *url;
    auto profile = setting(settings, core::setting_key::tastytrade_profile);
    // Any other profile, or none, leaves tastytrade absent without reading either of its entries.
    if (profile == "sandbox" || profile == "production") {
        bool sandbox = profile == "sandbox";
        if (auto text = stored(store, sandbox ? e::tastytrade_sandbox_oauth : e::tastytrade_production_oauth))
            c.tastytrade = parse_tastytrade_oauth(*text, sandbox);
    }
    return c;
}

}  // namespace orv::data
