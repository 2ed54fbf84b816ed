// Building the provider credentials from the plain settings and the
// credential store, as the hub does at start and the settings do on save.
#pragma once

#include "data/credentials.hpp"
#include "platform/credentials.hpp"

#include <string>
#include <utility>
#include <vector>

namespace orv::core {
struct Workspace;
}

namespace orv::data {

using ProviderSettings = std::vector<std::pair<std::string, std::string>>;

// alpaca_sip, oanda_account, oanda_live, ibkr_url and tastytrade_profile as
// stored (absent keys are left out; a read failure leaves the key out too).
ProviderSettings load_provider_settings(core::Workspace& ws);

// With ORVANTIS_HEADLESS set, every group is absent and the store is not touched.
ProviderCredentials load_provider_secrets(const ProviderSettings& settings, platform::CredentialStore& store);

// The tastytrade OAuth pair as stored: a JSON array of exactly two non-blank strings.
std::optional<ProviderCredentials::Tastytrade> parse_tastytrade_oauth(std::string_view stored, bool sandbox);

}  // namespace orv::data
