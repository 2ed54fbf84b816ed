// The General page: folders, theme, font, symbol logos, large numbers, the
// price cache, alerts while the window is closed and where alerts are sent.
// Every change takes effect and is saved at once.
#pragma once

namespace orv::app {

class App;
struct PanelEnv;
class WidgetUi;

void general_settings_page(App& app, PanelEnv& env, WidgetUi& ui);

}  // namespace orv::app
