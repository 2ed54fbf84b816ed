// The frames of the dialogs whose forms belong to other parts of the program:
// paper accounts and data providers. The host gives them their width, title,
// scroll area, error line and the account name check.
#include "app/shell/dialog_bodies.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/ui/input.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/paper/paper_state.hpp"
#include "app/settings/providers_page.hpp"
#include "app/widgets/widget_ui.hpp"
#include "base/text.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <array>
#include <string>
#include <vector>

namespace orv::app {

namespace {

constexpr std::string_view kNameTaken = "There's already an account with this name.";
constexpr std::string_view kCapitalTip = "Profit and loss made so far is kept";
constexpr std::string_view kCommissionTip = "Of each fill's value";
constexpr std::string_view kSlippageTip = "Against market, stop and trailing fills; limits fill at their price";
constexpr std::string_view kEachSymbolsOwn = "Each symbol's own";
constexpr std::string_view kCurrencyTip = "Profit and loss in other currencies is converted at live rates";
constexpr std::string_view kCurrencyLockedTip = "Reset the account to change its currency";
constexpr std::string_view kLeverageTip =
    "1\u00d7 is cash only. Below half the margin in use, every position is closed";

// The height of the provider form's rows as last laid out.
struct ProviderFormRows {
    float height = 0.0f;
};

void tip(std::string_view text) {
    hover_text(Response{.id = ImGui::GetItemID(), .hovered = ImGui::IsItemHovered()}, text);
}

}  // namespace

bool paper_account_name_taken(std::string_view name, bool is_new, std::string_view active_name,
                              std::span<const std::string> other_names) {
    const std::string_view n = base::trim(name);
    if (is_new && n == active_name) return true;
    return std::ranges::find(other_names, n) != other_names.end();
}

PaperAccountChoice paper_account_body(PaperAccountForm& s, const PaperState& paper, DialogEnv& env) {
    // Checked as it stands, before the rows, so a refusal shows under its
    // field. The lines that appear as the user types (the capital's refusal,
    // a name taken) have their room kept, empty while nothing is refused:
    // they move neither the rows below nor the buttons.
    const auto checked = check_paper_account(s.account);
    auto refusal_under = [&](PaperAccountField field, bool kept) {
        const bool refused = !checked && checked.error().field == field;
        if (!refused && !kept) return;
        dialog_space(4.0f);
        dialog_text(env, {FontFamily::Proportional, 12.0f}, env.palette[kWarning],
                    refused ? std::string_view(checked.error().text) : std::string_view(" "));
    };
    form_label(env, "Name");
    bool enter = false;
    dialog_text_field("paper-name", "", s.name, -1.0f, false, &enter);
    form_label(env, "Starting capital");
    // A typed capital stays as typed, so a refused one is seen and explained.
    drag_double(env, "paper-initial", s.account.initial, 100.0, kPaperCapitalBounds.min, kPaperCapitalBounds.max, 2, {},
                0.0f, {}, TypedValue::AsTyped);
    if (!s.is_new) tip(kCapitalTip);
    refusal_under(PaperAccountField::Capital, true);
    form_label(env, "Currency");
    {
        // An account that has traded keeps its currency, also when it traded
        // while this dialog was open.
        const bool locked = !s.is_new && (s.currency_locked || paper_currency_locked(paper.active));
        std::vector<std::string> entries;
        std::optional<std::size_t> current;
        for (std::size_t i = 0; i < std::size(kPaperCurrencies); ++i) {
            entries.emplace_back(i == 0 ? kEachSymbolsOwn : kPaperCurrencies[i]);
            if (kPaperCurrencies[i] == s.account.currency) current = i;
        }
        if (locked) ImGui::BeginDisabled();
        const std::string face = s.account.currency.empty() ? std::string(kEachSymbolsOwn) : s.account.currency;
        if (const auto chosen = drop_down(env, "paper-currency", 170.0f, face, entries, current))
            s.account.currency = std::string(kPaperCurrencies[*chosen]);
        if (locked) ImGui::EndDisabled();
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            const std::string_view text = locked ? kCurrencyLockedTip : kCurrencyTip;
            ImGui::SetTooltip("%.*s", int(text.size()), text.data());
        }
    }
    refusal_under(PaperAccountField::Currency, false);
    form_label(env, "Commission");
    drag_double(env, "paper-commission", s.account.commission_pct, 0.01, kPaperCommissionBounds.min,
                kPaperCommissionBounds.max, 4, " %");
    tip(kCommissionTip);
    form_label(env, "Slippage");
    drag_double(env, "paper-slippage", s.account.slippage_pct, 0.01, kPaperSlippageBounds.min, kPaperSlippageBounds.max,
                4, " %");
    tip(kSlippageTip);
    form_label(env, "Leverage");
    drag_double(env, "paper-leverage", s.account.leverage, 0.1, kPaperLeverageBounds.min, kPaperLeverageBounds.max, 2,
                "\u00d7");
    tip(kLeverageTip);
    std::vector<std::string> others;
    for (const engine::Account& a : paper.others) others.push_back(a.name);
    const std::string_view trimmed = base::trim(s.name);
    const bool taken = !trimmed.empty() && paper_account_name_taken(s.name, s.is_new, paper.active.name, others);
    dialog_space(4.0f);
    dialog_text(env, {FontFamily::Proportional, 12.0f}, env.palette[kWarning], taken ? kNameTaken : " ");
    dialog_space(10.0f);
    // Taken again as it stands after this frame's typing; a number field that
    // refuses its text holds Enter back as it does the button.
    const bool may_submit =
        !trimmed.empty() && !taken && check_paper_account(s.account).has_value() && !number_refused(env.ui);
    const std::string_view submit = s.is_new ? "Create" : "Save";
    push_right(160.0f);
    if (dialog_button(env, ActionKind::Secondary, true, "Cancel")) return PaperAccountChoice::Cancel;
    same_line();
    if ((dialog_button(env, ActionKind::Primary, may_submit, submit) || (enter && may_submit)) && may_submit) {
        s.account.name = std::string(trimmed);
        return PaperAccountChoice::Submit;
    }
    return PaperAccountChoice::None;
}

bool data_providers_body(core::StoreWrite can_write, ProviderDialogFrame& s, const ProviderSaveContext& cx,
                         DialogEnv& env) {
    ProviderForm& f = s.form;
    dialog_text(env, {FontFamily::Proportional, 11.5f}, env.palette[kFaintText], kProvidersNote, true);
    // As tall as the form while the window has room for it under the
    // dialog's top; beyond that it scrolls.
    const WidgetId rows_id = widget_id("provider-form-rows");
    const ProviderFormRows* rows = env.ui.memory().find<ProviderFormRows>(rows_id);
    const float most = dialog_part_height(env, "provider-form", rows ? rows->height : FLT_MAX, 200.0f);
    ImGui::SetNextWindowSizeConstraints({0.0f, 0.0f}, {FLT_MAX, most});
    ImGui::BeginChild("##provider-form", {0.0f, 0.0f}, ImGuiChildFlags_AutoResizeY, ImGuiWindowFlags_NavFlattened);
    const Rect laid = place_widget(env, "provider-form", [&](WidgetUi& w) {
        const float top = w.cursor().y;
        provider_settings_page(f, w, env.palette);
        return Rect{{w.cursor().x, top}, {w.cursor().x + w.available_width(), w.cursor().y}};
    });
    env.ui.memory().put(rows_id, ProviderFormRows{laid.height()});
    ImGui::EndChild();
    if (!f.message.empty()) {
        dialog_space(4.0f);
        dialog_text(env, {FontFamily::Proportional, 13.0f}, env.palette[kDown], f.message, true);
    }
    dialog_space(10.0f);
    // Cancel, then Save at the right edge, as in every other dialog.
    push_right(dialog_button_width(env, "Cancel") + 8.0f + dialog_button_width(env, "Save"));
    if (dialog_button(env, ActionKind::Secondary, true, "Cancel")) return true;
    same_line();
    if (dialog_button(env, ActionKind::Primary, true, "Save")) {
        save_provider_form(can_write, cx, f);
        if (f.message.empty()) return true;
    }
    return false;
}

}  // namespace orv::app
