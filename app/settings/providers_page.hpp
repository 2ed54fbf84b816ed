// The Data providers page: the account-based sources' keys and choices, and
// the Save that stores them and hands the running data hub the new keys.
#pragma once

#include <string_view>

namespace orv::app {

inline constexpr std::string_view kProvidersNote =
    "Crypto (Binance, Bybit, OKX, Coinbase, Kraken) and Yahoo need nothing. Add a key to use a source that needs an "
    "account. Keys stay in your system keychain.";

class App;
struct PanelEnv;
struct ThemePalette;
class WidgetUi;

struct ProviderForm;

// The form's body: the five providers' sections, with one label column.
void provider_settings_page(ProviderForm& form, WidgetUi& ui, const ThemePalette& palette);

void providers_settings_page(App& app, PanelEnv& env, WidgetUi& ui);
// Saves the form; on success the running data hub takes the new keys at once.
void save_provider_form(App& app, ProviderForm& form);

}  // namespace orv::app
