// Where alerts are sent beyond this computer: the Telegram bot and the e-mail
// account every alert shares, each with its own Save, and the test e-mail.
#pragma once

#include "core/store_write.hpp"

#include <optional>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct DeliveryForm;
struct PanelEnv;
class WidgetUi;

// What the section reads and keeps: its form (loaded on first show), the
// workspace the settings are saved in, and whether the credential store stays
// untouched (demo).
struct DeliverySectionContext {
    std::optional<DeliveryForm>& form;
    core::Workspace& workspace;
    bool demo_mode = false;
};

void alert_delivery_section(core::StoreWrite can_write, const DeliverySectionContext& cx, PanelEnv& env, WidgetUi& ui);

}  // namespace orv::app
