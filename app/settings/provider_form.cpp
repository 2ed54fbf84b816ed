/*
 * Loads the data provider settings into a form and saves the form back. Plain values live in the
 * workspace database and secrets in the credential store, so a save has to keep two stores in
 * step. save_provider_settings therefore checks the input first, opens a transaction for the plain
 * values, writes the secrets through a SecretBatch, commits, and then keeps the batch. The form
 * learns whether a secret is stored, not what it is, and a successful save returns the credentials
 * as loaded again from both stores.
 */
#include "app/settings/provider_form.hpp"

#include "app/settings/secret_batch.hpp"

#include "core/settings.hpp"
#include "base/text.hpp"
#include "core/db.hpp"
#include "core/secrets.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "data/http.hpp"
#include "data/provider_secrets.hpp"

#include "data/json.hpp"

#include <vector>

namespace orv::app {

namespace {

namespace entry = core::secret_entry;

// A text that is neither known word, including an empty one from a missing setting, means
// disabled. tastytrade_profile_text is the reverse and must use the same words.
TastytradeEnvironment environment_of(std::string_view profile) {
    if (profile == "sandbox") return TastytradeEnvironment::Sandbox;
    if (profile == "production") return TastytradeEnvironment::Production;
    return TastytradeEnvironment::Disabled;
}

// Disabled also lands on the production entry, so callers have to rule it out first, as the save
// does.
std::string_view oauth_entry(TastytradeEnvironment env) {
    return env == TastytradeEnvironment::Sandbox ? entry::tastytrade_sandbox_oauth : entry::tastytrade_production_oauth;
}

}  // namespace

std::string_view tastytrade_profile_text(TastytradeEnvironment env) {
    switch (env) {
        case TastytradeEnvironment::Production: return "production";
        case TastytradeEnvironment::Sandbox: return "sandbox";
        case TastytradeEnvironment::Disabled: break;
    }
    return "";
}

ProviderForm provider_settings_form(core::Workspace& ws, platform::CredentialStore& store, bool read_store) {
    ProviderForm f;
    f.oanda_account = read_setting(ws, "oanda_account").value_or("");
    const std::string url = read_setting(ws, "ibkr_url").value_or("");
    // There is no stored switch for the gateway: a non-empty address means on. Saving with the
    // switch off stores an empty one, and the form then offers the default address again.
    f.use_gateway = !url.empty();
    f.gateway_url = url.empty() ? std::string(kDefaultGatewayUrl) : url;
    f.sip = read_setting(ws, "alpaca_sip").value_or("") == "1";
    f.oanda_live = read_setting(ws, "oanda_live").value_or("") == "1";
    f.tastytrade = environment_of(read_setting(ws, core::setting_key::tastytrade_profile).value_or(""));
    // With read_store false the credential store isn't touched and the four flags keep the form's
    // initial values.
    if (read_store) {
        f.key_id_stored = core::get_secret(store, entry::alpaca_key_id).has_value();
        f.secret_stored = core::get_secret(store, entry::alpaca_secret).has_value();
        f.oanda_token_stored = core::get_secret(store, entry::oanda_token).has_value();
        f.upstox_token_stored = core::get_secret(store, entry::upstox_token).has_value();
    }
    return f;
}

std::expected<data::ProviderCredentials, std::string> save_provider_settings(core::StoreWrite can_write,
                                                                             ProviderForm& form, core::Workspace& ws,
                                                                             platform::CredentialStore& store,
                                                                             bool regular) {
    if (!regular) return std::unexpected(std::string(kProvidersNeedDesktop));

    // Everything is checked before anything is written.
    std::string url;
    if (form.use_gateway) {
        url = std::string(base::trim(form.gateway_url));
        if (!data::gateway_url_acceptable(url))
            return std::unexpected(std::string(kGatewayUrlHint) + std::string(kDefaultGatewayUrl));
    }
    std::vector<std::pair<std::string_view, std::string>> secrets;
    const std::string_view profile = tastytrade_profile_text(form.tastytrade);
    const std::string client = std::string(base::trim(form.tasty_client_secret));
    const std::string refresh = std::string(base::trim(form.tasty_refresh_token));
    const bool same_profile = read_setting(ws, core::setting_key::tastytrade_profile).value_or("") == profile;
    // The pair is left alone when the environment is disabled, or unchanged with both fields
    // blank. Otherwise two filled fields make a new pair and one alone is refused. Both blank is
    // accepted just if the newly chosen environment already has a stored pair that parses, as when
    // switching back to one set up earlier.
    if (!(same_profile && client.empty() && refresh.empty()) && form.tastytrade != TastytradeEnvironment::Disabled) {
        if (!client.empty() && !refresh.empty()) {
            std::string pair;
            try {
                // Both parts go into one entry as a JSON array, so one can't be replaced without
                // the other. dump throws on text that isn't valid UTF-8, which the catch turns
                // into a message.
                pair = nlohmann::json::array({client, refresh}).dump();
            } catch (const nlohmann::json::exception&) {
                return std::unexpected(std::string(kTastytradePrepare));
            }
            secrets.emplace_back(oauth_entry(form.tastytrade), std::move(pair));
        } else if (!client.empty() || !refresh.empty()) {
            return std::unexpected(std::string(kTastytradeBoth));
        } else {
            auto text = core::get_secret(store, oauth_entry(form.tastytrade));
            if (!text || !data::parse_tastytrade_oauth(*text, form.tastytrade == TastytradeEnvironment::Sandbox))
                return std::unexpected(std::string(kTastytradeBoth));
        }
    }
    // Taken before the loop below adds more entries: at this point the list holds the pair or
    // nothing. It later tells whether index 0 is the pair.
    const bool pair_first = !secrets.empty();
    for (auto [name, text] :
         {std::pair{entry::alpaca_key_id, &form.alpaca_key_id}, std::pair{entry::alpaca_secret, &form.alpaca_secret},
          std::pair{entry::oanda_token, &form.oanda_token}, std::pair{entry::upstox_token, &form.upstox_token}}) {
        // A blank field means keep what is stored, so clearing a field doesn't delete its secret.
        const std::string_view t = base::trim(*text);
        if (!t.empty()) secrets.emplace_back(name, std::string(t));
    }

    // The settings go in one transaction that commits only after every secret is stored.
    auto tx = core::Transaction::begin(ws.db(can_write));
    // An early return from here on leaves the transaction uncommitted.
    if (!tx) return std::unexpected(std::string(kSettingsFailed) + tx.error().text());
    const std::pair<std::string_view, std::string> plain[] = {
        {"alpaca_sip", form.sip ? "1" : "0"},
        {"oanda_account", std::string(base::trim(form.oanda_account))},
        {"oanda_live", form.oanda_live ? "1" : "0"},
        {"ibkr_url", url},
        {core::setting_key::tastytrade_profile, std::string(profile)},
    };
    for (const auto& [key, value] : plain)
        if (auto w = core::put_setting(can_write, ws, key, value); !w)
            return std::unexpected(std::string(kSettingsFailed) + w.error().text());

    // Once the batch exists, each failure passes its message through batch.refused, and keep is
    // called just after the commit. A new exit added in between must do the same.
    SecretBatch batch(store, ws.dir);
    for (std::size_t i = 0; i < secrets.size(); ++i) {
        if (auto w = batch.write(secrets[i].first, secrets[i].second); !w) {
            // The pair has its own message, and it can be told by position because it is put in
            // first.
            if (i == 0 && pair_first) return std::unexpected(batch.refused(std::string(kTastytradeKeychain)));
            return std::unexpected(batch.refused(core::keychain_save_error_text(w.error())));
        }
    }
    if (auto c = tx->commit(); !c)
        return std::unexpected(batch.refused(std::string(kSettingsFailed) + c.error().text()));
    batch.keep();
    // Raised after both stores have accepted the save, so a refused one leaves the revision as it
    // was.
    ++ws.revision;

    // Updates the flags from what was written in this save; a secret left blank keeps the flag it
    // had.
    for (const auto& [name, text] : secrets) {
        if (name == entry::alpaca_key_id) form.key_id_stored = true;
        if (name == entry::alpaca_secret) form.secret_stored = true;
        if (name == entry::oanda_token) form.oanda_token_stored = true;
        if (name == entry::upstox_token) form.upstox_token_stored = true;
    }
    // With both fields blank and the profile now stored, saving again leaves the pair alone and
    // doesn't write it a second time.
    form.tasty_client_secret.clear();
    form.tasty_refresh_token.clear();
    return data::load_provider_secrets(data::load_provider_settings(ws), store);
}

}  // namespace orv::app
