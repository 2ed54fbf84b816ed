// The dialogs whose forms belong to other parts of the program (alerts, data
// providers, custom indices, paper accounts): what the dialog host reads of
// them while it frames them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/indices/index_form.hpp"

namespace orv::app {

struct AlertDialogFrame {
    std::optional<std::uint64_t> alert_id;  // set while an existing alert is edited
    std::string error;
};

struct ProviderDialogFrame {
    std::string status;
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
    std::string name;
    PaperAccountValues account;
    bool is_new = true;
    bool currency_locked = false;
    bool submit = false;
};

}  // namespace orv::app
