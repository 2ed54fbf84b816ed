// The data-provider form without the window: how it is filled from the two
// stores, and how a save stores it (every value or none) and yields the
// credentials the data hub then works with.
#pragma once

#include "app/settings/settings_state.hpp"
#include "data/credentials.hpp"
#include "core/store_write.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace orv::core {
struct Workspace;
}
namespace orv::platform {
class CredentialStore;
}

namespace orv::app {

inline constexpr std::string_view kDefaultGatewayUrl = "https://localhost:5000";
inline constexpr std::string_view kProvidersNeedDesktop =
    "Provider settings can only be saved in a regular desktop session.";
inline constexpr std::string_view kGatewayUrlHint = "The gateway URL should look like ";
inline constexpr std::string_view kTastytradeBoth =
    "Enter both the tastytrade OAuth client secret and refresh token for this environment.";
inline constexpr std::string_view kTastytradePrepare = "Couldn't prepare the tastytrade credential pair.";
inline constexpr std::string_view kTastytradeKeychain =
    "Couldn't save the tastytrade credential pair to your keychain.";
inline constexpr std::string_view kSettingsFailed = "Couldn't save: ";

// `read_store`: false in demo mode and headless runs, where no stored flag is set.
ProviderForm provider_settings_form(core::Workspace& ws, platform::CredentialStore& store, bool read_store);

// Checks and stores the form. Either every secret and setting is stored, or
// what was stored before the failing step is put back as it was. `regular`:
// not demo mode and not headless. Success empties the two OAuth fields.
std::expected<data::ProviderCredentials, std::string> save_provider_settings(core::StoreWrite can_write,
                                                                             ProviderForm& form, core::Workspace& ws,
                                                                             platform::CredentialStore& store,
                                                                             bool regular);

std::string_view tastytrade_profile_text(TastytradeEnvironment env);

}  // namespace orv::app
