/*
 * Lays out the Telegram and e-mail fields and connects their buttons to the saves in the delivery
 * form code. The form lives in the caller's optional and is loaded on the first call only, so
 * typed text, messages and the saved marks last from one drawing to the next. The fields write
 * straight into that form, and each Save button runs its save at once and leaves either an error
 * sentence or a saved mark behind.
 */
#include "app/settings/delivery_page.hpp"

#include "app/window/desktop.hpp"
#include "app/window/window.hpp"
#include "app/settings/delivery_form.hpp"
#include "app/widgets/form_rows.hpp"
#include "app/settings/settings_fields.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/widgets/buttons.hpp"
#include "app/widgets/labels.hpp"
#include "platform/credentials.hpp"

#include <algorithm>

namespace orv::app {

namespace {

constexpr std::string_view kAppPasswordNote =
    "Gmail, Outlook and most providers need an app password: make one in your account's security settings.";

// Labels take 36 percent of the width within fixed limits: a width of 400 gives 144, 200 gives the
// lower limit of 110 and 600 the upper one of 170.
float label_width(WidgetUi& ui) { return std::clamp(ui.available_width() * 0.36f, 110.0f, 170.0f); }

void field_row(WidgetUi& ui, const ThemePalette& p, float lw, std::string_view label, const RowControls& field) {
    ui_fixed_row(ui, p, lw, label, field);
}

void save_row(WidgetUi& ui, const ThemePalette& p, std::string_view id, std::string& message, bool& saved,
              const std::function<std::optional<std::string>()>& save) {
    ui.begin_row(32.0f);
    if (action_button(ui, p, id, ActionKind::Primary, true, "", "Save").clicked) {
        // `save` returns a text only on failure. Each branch resets the other's result, so an old
        // error never stays beside a new saved mark.
        if (auto why = save()) {
            message = std::move(*why);
            saved = false;
        } else {
            message.clear();
            saved = true;
        }
    }
    // The error is tested first and wins if both are set.
    if (!message.empty()) small_text(ui, p[kDown], message);
    else if (saved) small_text(ui, p[kFaintText], kFormSaved);
    ui.end_row();
}

}  // namespace

void alert_delivery_section(core::StoreWrite can_write, const DeliverySectionContext& cx, PanelEnv& env, WidgetUi& ui) {
    const ThemePalette& p = env.palette;
    auto& form = cx.form;
    // This governs only what the first load asks of the credential store; the flag is not passed
    // on to the saves below.
    const bool read_store = !cx.demo_mode && !headless();
    platform::CredentialStore& store = platform::system_credential_store();
    // Later calls skip the load, which would otherwise overwrite unsaved typing. Emptying the
    // caller's optional makes the next call read the settings again.
    if (!form) form = load_delivery_form(cx.workspace, store, read_store);
    DeliveryForm& f = *form;
    const float lw = label_width(ui);

    group_heading(ui, p[kStrongText], "Telegram");
    ui.add_space(4.0f);
    field_row(ui, p, lw, "Telegram bot token", [&](WidgetUi& row) {
        // A newly typed token is not stored yet, so the saved mark from the previous save has to
        // go.
        if (secret_field(row, "tg-token", f.telegram_token, f.telegram_token_saved, "Make a bot with @BotFather"))
            f.telegram_saved = false;
    });
    field_row(ui, p, lw, "Telegram chat id", [&](WidgetUi& row) {
        plain_field(row, "tg-chat", "Your chat id (ask @userinfobot)", f.telegram_chat_id);
    });
    ui.add_space(6.0f);
    // The lambda holds references to locals, which is fine because `save_row` calls it before
    // returning and does not keep it.
    save_row(ui, p, "tg-save", f.telegram_message, f.telegram_saved,
             [&] { return save_telegram_settings(can_write, f, cx.workspace, store); });

    ui.add_space(12.0f);
    group_heading(ui, p[kStrongText], "Email");
    ui.add_space(4.0f);
    field_row(ui, p, lw, "SMTP server",
              [&](WidgetUi& row) { plain_field(row, "smtp-host", "smtp.gmail.com", f.host); });
    field_row(ui, p, lw, "Port", [&](WidgetUi& row) { plain_field(row, "smtp-port", "587", f.port); });
    field_row(ui, p, lw, "Your address",
              [&](WidgetUi& row) { plain_field(row, "smtp-user", "you@example.com", f.user); });
    field_row(ui, p, lw, "Send to", [&](WidgetUi& row) { plain_field(row, "smtp-to", "you@example.com", f.to); });
    field_row(ui, p, lw, "Password", [&](WidgetUi& row) {
        if (secret_field(row, "smtp-password", f.password, f.password_saved, "An app password, not your login"))
            f.email_saved = false;
    });
    ui.add_space(6.0f);
    save_row(ui, p, "smtp-save", f.email_message, f.email_saved,
             [&] { return save_alert_delivery_settings(can_write, f, cx.workspace, store); });
    ui.add_space(6.0f);
    ui.begin_row(32.0f);
    if (action_button(ui, p, "smtp-test", ActionKind::Primary, true, "", "Send a test email").clicked)
        send_test_email(can_write, f, cx.workspace, store, &wake_window);
    // The text is fetched anew on each drawing because the sending thread may have replaced it; an
    // empty one draws nothing.
    if (const std::string status = f.test_status->get(); !status.empty()) small_text(ui, p[kFaintText], status);
    ui.end_row();
    wrapped_note(ui, p[kFaintText], kAppPasswordNote);
}

}  // namespace orv::app
