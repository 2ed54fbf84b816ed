// The paper account dialog's form: the values of an account it edits and
// what the dialog keeps while it is open.
#pragma once

#include <string>

namespace orv::app {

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
