// The open alert dialog: the record being made or edited, what the active
// chart offers to watch, and the form's own fields.
#pragma once

#include "engine/alerts/alert.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::app {

// One entry of the "Watch" list.
struct AlertSource {
    engine::Condition condition;
    std::string label;
    // For a plot, the level "Value" starts from when the entry is chosen: the
    // plot's last value at the decimals the legend shows (the price entry
    // starts from its condition's price).
    std::optional<double> start = std::nullopt;
    friend bool operator==(const AlertSource&, const AlertSource&) = default;
};

struct AlertDialog {
    engine::Alert alert;
    std::vector<AlertSource> sources;
    std::size_t selected = 0;
    engine::AlertOp op = engine::AlertOp::Crossing;
    double value = 0.0;
    std::optional<std::string> value_text;  // made from `value` at the first draw
    bool value_typed = false;               // until the user types, a price that arrives late fills `value`
    bool compare_with_price = false;
    bool expires_on = false;
    std::int64_t expiry_days = 30;
    std::string name_hint;  // the ticker of the current symbol
    std::string error;      // the last save's failure
    // The delivery targets that are set up; the choices of the others are greyed.
    bool telegram_ready = false;
    bool email_ready = false;
    float form_height = 420.0f;  // the form's height in the last frame, for its scroll area
    // Where "Create" or "Save" was drawn last (x0, y0, x1, y1): scripted tests press it.
    std::optional<std::array<float, 4>> primary_button;
};

// The alert dialog as the dialog host holds it: the form stays with its owner
// through the shared pointer.
struct AlertDialogFrame {
    std::optional<std::uint64_t> alert_id;  // set while an existing alert is edited
    std::string error;
    std::shared_ptr<AlertDialog> form;
};

}  // namespace orv::app
