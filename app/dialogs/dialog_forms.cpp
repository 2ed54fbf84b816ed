// The frames of the dialogs whose forms belong to other parts of the program:
// paper accounts, alerts, data providers and custom indices. The host gives
// them their width, title, scroll area, error line and the account name check.
#include "app/app.hpp"
#include "app/dialogs/dialog_bodies.hpp"
#include "app/dialogs/dialog_ui.hpp"
#include "app/ui/input.hpp"
#include "base/text.hpp"

#include <imgui.h>

#include <algorithm>

namespace orv::app {

namespace {

constexpr std::string_view kNameTaken = "There's already an account with this name.";
constexpr std::string_view kProvidersIntro =
    "Crypto (Binance, Bybit, OKX, Coinbase, Kraken) and Yahoo need nothing. Add a key to use a source that needs an "
    "account. Keys stay in your system keychain.";
constexpr std::string_view kCapitalTip = "Profit and loss made so far is kept";
constexpr std::string_view kCommissionTip = "Of each fill's value";
constexpr std::string_view kSlippageTip = "Against market, stop and trailing fills; limits fill at their price";
constexpr std::string_view kLeverageTip = "1\u00d7 is cash only. Below half the margin in use, every position is closed";

float form_scroll_height() { return std::max(200.0f, ImGui::GetMainViewport()->Size.y - 190.0f); }

void tip(std::string_view text) {
    hover_text(Response{.id = ImGui::GetItemID(), .hovered = ImGui::IsItemHovered()}, text);
}

bool cancel_row(DialogEnv& env) {
    push_right(dialog_button_width(env, "Cancel"));
    return dialog_button(env, ActionKind::Secondary, true, "Cancel");
}

}  // namespace

bool paper_account_name_taken(std::string_view name, bool is_new, std::string_view active_name,
                              std::span<const std::string> other_names) {
    const std::string_view n = base::trim(name);
    if (is_new && n == active_name) return true;
    return std::ranges::find(other_names, n) != other_names.end();
}

bool paper_account_body(PaperAccountForm& s, App&, DialogEnv& env) {
    form_label(env, "Name");
    bool enter = false;
    text_field("paper-name", "", s.name, -1.0f, false, &enter);
    if (enter) s.submit = true;
    form_label(env, "Starting capital");
    drag_double("paper-initial", s.account.initial, 100.0, 1.0, 1e15, 2);
    if (!s.is_new) tip(kCapitalTip);
    form_label(env, "Currency");
    dialog_text(env, {FontFamily::Proportional, 13.0f}, env.palette[kStrongText], s.account.currency);
    form_label(env, "Commission");
    drag_double("paper-commission", s.account.commission_pct, 0.01, 0.0, 100.0, 4, " %");
    tip(kCommissionTip);
    form_label(env, "Slippage");
    drag_double("paper-slippage", s.account.slippage_pct, 0.01, 0.0, 10.0, 4, " %");
    tip(kSlippageTip);
    form_label(env, "Leverage");
    drag_double("paper-leverage", s.account.leverage, 0.1, 1.0, 100.0, 2, "\u00d7");
    tip(kLeverageTip);
    // The paper trading accounts keep no other names yet: only emptiness is checked.
    const bool taken = paper_account_name_taken(s.name, s.is_new, {}, {}) && !base::trim(s.name).empty();
    if (taken) {
        dialog_space(4.0f);
        dialog_text(env, {FontFamily::Proportional, 12.0f}, env.palette[kWarning], kNameTaken);
    }
    dialog_space(14.0f);
    return cancel_row(env);
}

bool alert_body(AlertDialogFrame& s, App&, DialogEnv& env) {
    ImGui::BeginChild("##alert-form", {0.0f, std::min(form_scroll_height(), 200.0f)});
    ImGui::EndChild();
    if (!s.error.empty()) {
        dialog_space(4.0f);
        dialog_text(env, {FontFamily::Proportional, 13.0f}, env.palette[kDown], s.error, true);
    }
    dialog_space(10.0f);
    return cancel_row(env);
}

bool data_providers_body(ProviderDialogFrame& s, App&, DialogEnv& env) {
    dialog_text(env, {FontFamily::Proportional, 11.5f}, env.palette[kFaintText], kProvidersIntro, true);
    ImGui::BeginChild("##provider-form", {0.0f, std::min(form_scroll_height(), 200.0f)});
    ImGui::EndChild();
    if (!s.status.empty()) {
        dialog_space(4.0f);
        dialog_text(env, {FontFamily::Proportional, 13.0f}, env.palette[kDown], s.status, true);
    }
    dialog_space(10.0f);
    return cancel_row(env);
}

bool index_body(IndexDialogFrame& s, App&, DialogEnv& env) {
    bool close = false;
    dialog_header(env, s.existing ? "Edit index" : "New index", close);
    return close;
}

}  // namespace orv::app
