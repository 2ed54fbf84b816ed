// The Data providers page: the account-based sources' keys and choices, and
// the Save that stores them and hands the running data hub the new keys.
#pragma once

#include "core/store_write.hpp"

#include <optional>
#include <string_view>

namespace orv::core {
struct Workspace;
}
namespace orv::data {
struct HubHandles;
}

namespace orv::app {

inline constexpr std::string_view kProvidersNote =
    "Crypto (Binance, Bybit, OKX, Coinbase, Kraken) and Yahoo need nothing. Add a key to use a source that needs an "
    "account. Keys stay in your system keychain.";

struct PanelEnv;
struct ThemePalette;
class WidgetUi;

struct ProviderForm;

// The form's body: the five providers' sections, with one label column.
void provider_settings_page(ProviderForm& form, WidgetUi& ui, const ThemePalette& palette);

// Where a Save puts the keys: the workspace, the system keychain unless in
// demo, and the running data hub when there is one.
struct ProviderSaveContext {
    core::Workspace& workspace;
    std::optional<data::HubHandles>& hub;
    bool demo_mode = false;
};

// The page with its form, loaded on first show.
void providers_settings_page(core::StoreWrite can_write, std::optional<ProviderForm>& form,
                             const ProviderSaveContext& cx, PanelEnv& env, WidgetUi& ui);
// Saves the form; on success the running data hub takes the new keys at once.
void save_provider_form(core::StoreWrite can_write, const ProviderSaveContext& cx, ProviderForm& form);

}  // namespace orv::app
