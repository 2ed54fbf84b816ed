// Where alerts are sent beyond this computer: the Telegram bot and the e-mail
// account every alert shares, each with its own Save, and the test e-mail.
#pragma once

namespace orv::app {

class App;
struct PanelEnv;
class WidgetUi;

void alert_delivery_section(App& app, PanelEnv& env, WidgetUi& ui);

}  // namespace orv::app
