// The alert dialog: what the active chart offers to watch, the form, and the
// steps that turn the form into a stored alert.
#pragma once

#include "app/alerts/alert_dialog_state.hpp"
#include "core/store_write.hpp"
#include "engine/alerts/alert_check.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core {
struct Workspace;
}
namespace orv::engine {
struct AlertRuntime;
}

namespace orv::app {

struct Chart;
struct ChartScript;
struct DialogEnv;
struct HubEventsState;

// What the dialog reads and writes besides its form: the active chart and its
// scripts (what there is to watch), its latest price, the workspace (the
// delivery settings; where alerts are stored) and the alerts. Bringing an
// alert's symbol record up to date and deleting a stored alert belong to the
// window's alerts; the caller fills them in.
struct AlertDialogContext {
    const Chart& chart;
    const std::vector<ChartScript>& scripts;
    const HubEventsState& hub_state;
    core::Workspace& workspace;
    engine::AlertRuntime& alerts;
    std::function<void(engine::Alert& alert)> refresh_spec;
    // True when the alert went (or was never stored).
    std::function<bool(core::StoreWrite can_write, std::int64_t id)> remove_alert;
};

using engine::kEnterPrice;
using engine::kEnterValue;
inline constexpr std::string_view kCreateAlertTip = "Create alert (Alt+A)";
// The tip of a greyed delivery choice: the Telegram and e-mail forms are on this page.
inline constexpr std::string_view kChannelNotSetUp = "Set it up in Settings \u203a General";

// The price first, then each study's plots (and a script's alert calls),
// then the chart's lines, in the chart's order.
std::vector<AlertSource> alert_sources(const Chart& chart, std::span<const ChartScript> scripts,
                                       std::string_view symbol_id, double price);
// The entry an existing alert's condition picks; none when its subject is gone.
std::optional<std::size_t> matching_source(std::span<const AlertSource> sources, const engine::Condition& c);

// "1,234.5" is 1234.5; none for text that is no number.
std::optional<double> parse_alert_value(std::string_view text);
// 8 decimals with the trailing zeros and point removed; empty when not finite.
std::string alert_value_text(double v);

// Steps 1 to 4 of saving: the alert the form describes, or the message why not.
std::expected<engine::Alert, std::string> alert_from_dialog(const AlertDialog& d, std::int64_t now_ms);

// The dialog for a new alert (none) or a copy of a stored one, which the
// caller opens. With `watch`, a new alert starts on that source.
AlertDialogFrame alert_dialog_frame(const AlertDialogContext& cx, std::optional<engine::Alert> edit,
                                    std::optional<engine::Condition> watch = {});
// The dialog for a new alert watching a plot of a chart study.
AlertDialogFrame study_alert_dialog_frame(const AlertDialogContext& cx, std::uint64_t study_id);
// ... a drawing's line, or the price at a level.
AlertDialogFrame drawing_alert_dialog_frame(const AlertDialogContext& cx, std::uint64_t drawing_id);
AlertDialogFrame price_alert_dialog_frame(const AlertDialogContext& cx, double level);

// Saves the dialog's alert; false (with the message in `d.error`) when it was not stored.
bool save_alert_dialog(core::StoreWrite can_write, const AlertDialogContext& cx, AlertDialog& d);

// The host's body of the dialog: form, error line, buttons. True when it closed.
bool alert_dialog_body(core::StoreWrite can_write, AlertDialogFrame& frame, const AlertDialogContext& cx,
                       DialogEnv& env);

}  // namespace orv::app
