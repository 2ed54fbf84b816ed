// The Data providers page: the account-based sources' keys and choices, and
// the Save that stores them and hands the running data hub the new keys.
#pragma once

namespace orv::app {

class App;
struct PanelEnv;
class WidgetUi;

struct ProviderForm;

void providers_settings_page(App& app, PanelEnv& env, WidgetUi& ui);
// Saves the form; on success the running data hub takes the new keys at once.
void save_provider_form(App& app, ProviderForm& form);

}  // namespace orv::app
