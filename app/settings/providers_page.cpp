/*
 * Draws the provider form and turns a click on Save into stored settings and a message to the data
 * hub. The page loads the form on its first call, draws the body, which edits the form in place,
 * and then handles the button, so a save's outcome shows in the same pass. All state between calls
 * sits in the caller's form: `message` holds the last failure and `saved` drives the note beside
 * the button.
 */
#include "app/settings/providers_page.hpp"

#include "data/hub_messages.hpp"
#include "app/window/desktop.hpp"
#include "app/widgets/form_rows.hpp"
#include "app/settings/provider_form.hpp"
#include "app/settings/settings_fields.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/widgets/buttons.hpp"
#include "app/widgets/choices.hpp"
#include "app/widgets/labels.hpp"
#include "platform/credentials.hpp"

#include <algorithm>

namespace orv::app {

namespace {

void section(WidgetUi& ui, const ThemePalette& p, std::string_view title, std::string_view help) {
    provider_heading(ui, p, title);
    wrapped_note(ui, p[kFaintText], help);
}

}  // namespace

void provider_settings_page(ProviderForm& f, WidgetUi& ui, const ThemePalette& p) {
    // The label column takes 36% of the width, held between 110 and 170: 400 wide gives 144, 250
    // gives 110 instead of 90, 600 gives 170 instead of 216. Every row gets this one value, so the
    // fields line up across sections.
    const float lw = std::clamp(ui.available_width() * 0.36f, 110.0f, 170.0f);
    section(ui, p, "Alpaca \u00b7 US stocks", "Free real-time prices (IEX). Keys: Alpaca dashboard > API keys.");
    ui_fixed_row(ui, p, lw, "Key ID",
                 [&](WidgetUi& r) { secret_field(r, "alpaca-key", f.alpaca_key_id, f.key_id_stored, "PK\u2026"); });
    ui_fixed_row(ui, p, lw, "Secret key",
                 [&](WidgetUi& r) { secret_field(r, "alpaca-secret", f.alpaca_secret, f.secret_stored, ""); });
    ui_fixed_row(ui, p, lw, "Feed", [&](WidgetUi& r) {
        const ChangeResponse c = check_box(r, p, f.sip, "My plan includes SIP");
        hover_text(c, "SIP: prices from all US exchanges, not just IEX");
    });
    section(ui, p, "OANDA \u00b7 forex and CFDs",
            "Token: OANDA > My Services > Manage API Access. Use symbols like OANDA:EURUSD.");
    ui_fixed_row(ui, p, lw, "API token",
                 [&](WidgetUi& r) { secret_field(r, "oanda-token", f.oanda_token, f.oanda_token_stored, ""); });
    ui_fixed_row(ui, p, lw, "Account ID",
                 [&](WidgetUi& r) { plain_field(r, "oanda-account", "101-\u2026", f.oanda_account); });
    ui_fixed_row(ui, p, lw, "Account", [&](WidgetUi& r) {
        choice_option(r, p, f.oanda_live, false, "Practice");
        choice_option(r, p, f.oanda_live, true, "Live");
    });
    section(
        ui, p, "Upstox \u00b7 NSE and BSE",
        "Real-time Indian prices with an Upstox account. Make an app at the Upstox developer apps page and paste its "
        "access token (it lasts until the next morning).");
    ui_fixed_row(ui, p, lw, "Access token",
                 [&](WidgetUi& r) { secret_field(r, "upstox-token", f.upstox_token, f.upstox_token_stored, ""); });
    section(ui, p, "Interactive Brokers",
            "Run IBKR's Client Portal gateway and log in; then use symbols like IBKR:AAPL. Needs IBKR market-data "
            "subscriptions.");
    ui_fixed_row(ui, p, lw, "Use the gateway", [&](WidgetUi& r) { check_box(r, p, f.use_gateway, {}, "use-gateway"); });
    // Tested after the check box is drawn, so ticking it shows the row in the same pass. Unticking
    // only hides the row; the typed URL stays in the form.
    if (f.use_gateway)
        ui_fixed_row(ui, p, lw, "Gateway URL", [&](WidgetUi& r) { plain_field(r, "gateway-url", "", f.gateway_url); });
    section(ui, p, "tastytrade \u00b7 US stocks",
            "Makes Tastytrade the default for intraday U.S. stock and ETF charts. Use read-scope OAuth credentials.");
    // Copied before the options are drawn, because they write the new choice straight into the
    // form.
    const TastytradeEnvironment before = f.tastytrade;
    ui_fixed_row(ui, p, lw, "Environment", [&](WidgetUi& r) {
        choice_option(r, p, f.tastytrade, TastytradeEnvironment::Disabled, "Disabled");
        choice_option(r, p, f.tastytrade, TastytradeEnvironment::Production, "Production");
        choice_option(r, p, f.tastytrade, TastytradeEnvironment::Sandbox, "Sandbox");
    });
    // A typed secret and token belong to one environment. Without this, text entered under
    // Production would still be in the fields after a switch to Sandbox and be saved as the
    // sandbox pair.
    if (f.tastytrade != before) {
        f.tasty_client_secret.clear();
        f.tasty_refresh_token.clear();
        f.saved = false;
    }
    if (f.tastytrade != TastytradeEnvironment::Disabled) {
        small_text(ui, p[kFaintText], "Leave both fields blank to keep the saved pair for this environment.");
        // Prefixes the field ids, so each environment's two fields have ids of their own.
        const std::string env(tastytrade_profile_text(f.tastytrade));
        ui_fixed_row(ui, p, lw, "OAuth client secret", [&](WidgetUi& r) {
            // These two fields clear `saved` themselves, since the page's before-and-after
            // comparison covers only the four other secrets.
            if (secret_field(r, env + "-client", f.tasty_client_secret, false, "")) f.saved = false;
        });
        ui_fixed_row(ui, p, lw, "Refresh token", [&](WidgetUi& r) {
            if (secret_field(r, env + "-refresh", f.tasty_refresh_token, false, "")) f.saved = false;
        });
    }
}

// The hub is sent credentials only once the store step has succeeded; on failure it keeps working
// with what it had. With no hub running the save still counts, and nothing is sent.
void save_provider_form(core::StoreWrite can_write, const ProviderSaveContext& cx, ProviderForm& f) {
    const bool regular = !cx.demo_mode && !headless();
    auto saved = save_provider_settings(can_write, f, cx.workspace, platform::system_credential_store(), regular);
    if (!saved) {
        f.message = std::move(saved.error());
        f.saved = false;
        return;
    }
    f.message.clear();
    f.saved = true;
    // Moves the credentials out of `saved`, so this has to stay its last use.
    if (cx.hub) cx.hub->requests.send(data::req::SetCredentials{std::move(*saved)});
}

void providers_settings_page(core::StoreWrite can_write, std::optional<ProviderForm>& form,
                             const ProviderSaveContext& cx, PanelEnv& env, WidgetUi& ui) {
    const ThemePalette& p = env.palette;
    const bool regular = !cx.demo_mode && !headless();
    // An empty optional is what triggers loading: later calls keep the user's unsaved edits, and
    // resetting it makes the next call read the stores again.
    if (!form) form = provider_settings_form(cx.workspace, platform::system_credential_store(), regular);
    ProviderForm& f = *form;
    wrapped_note(ui, p[kFaintText], kProvidersNote);
    // Full copies, not views, because the body edits these strings in place. The comparison runs
    // before the button, so an edit and a successful save in one pass still end with `saved` true.
    const std::string before[] = {f.alpaca_key_id, f.alpaca_secret, f.oanda_token, f.upstox_token};
    provider_settings_page(f, ui, p);
    if (before[0] != f.alpaca_key_id || before[1] != f.alpaca_secret || before[2] != f.oanda_token ||
        before[3] != f.upstox_token)
        f.saved = false;
    ui.add_space(12.0f);
    ui.begin_row(32.0f);
    if (action_button(ui, p, "provider-save", ActionKind::Primary, true, "", "Save").clicked)
        save_provider_form(can_write, cx, f);
    if (f.message.empty() && f.saved) small_text(ui, p[kFaintText], kFormSaved);
    ui.end_row();
    // A failure can be long (the keyring's own words): it wraps under the button.
    if (!f.message.empty()) {
        ui.add_space(4.0f);
        wrapped_note(ui, p[kDown], f.message);
    }
}

}  // namespace orv::app
