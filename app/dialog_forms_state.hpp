// The dialogs whose forms belong to other parts of the program (alerts, data
// providers, custom indices, paper accounts): what the dialog host reads of
// them while it frames them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/indices/index_form.hpp"
#include "app/settings/settings_state.hpp"

namespace orv::app {

struct AlertDialog;

struct AlertDialogFrame {
    std::optional<std::uint64_t> alert_id;  // set while an existing alert is edited
    std::string error;
    std::shared_ptr<AlertDialog> form;  // the alerts module's form (app/alerts)
};

// The data-provider form as a dialog of its own; the message of a failed
// save is the form's.
struct ProviderDialogFrame {
    ProviderForm form;
};

struct IndexDialogFrame {
    bool existing = false;
    IndexForm form;
};

// The values of a paper account that its dialog edits.
struct PaperAccountValues {
    std::string name;
    double initial = 100000.0;
    std::string currency = "USD";
    double commission_pct = 0.0;
    double slippage_pct = 0.0;
    double leverage = 1.0;
};

struct PaperAccountForm {
    std::string name{};
    PaperAccountValues account{};
    bool is_new = true;
    bool currency_locked = false;
    bool submit = false;
};

}  // namespace orv::app
