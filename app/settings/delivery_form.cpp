/*
 * Loads, checks and saves the Telegram and e-mail settings, with plain values going to the
 * workspace and the token and password to the credential store. Both saves check the trimmed
 * fields before writing, then write settings inside an open transaction, then the secret through a
 * `SecretBatch`, then commit, and only then keep the secret and clear its box. `send_test_email`
 * runs the e-mail save first and sends with what it reads back, on a detached thread that reports
 * through the form's shared status.
 */
#include "app/settings/delivery_form.hpp"

#include "app/settings/secret_batch.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "core/db.hpp"
#include "core/secrets.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "engine/alerts/alert_email.hpp"

namespace orv::app {

namespace {

namespace entry = core::secret_entry;

}  // namespace

DeliveryForm load_delivery_form(core::Workspace& ws, platform::CredentialStore& store, bool read_store) {
    DeliveryForm f;
    // Only the fact that a secret exists goes into the form, never the secret itself. With
    // `read_store` false the `&&` stops before the credential store is asked at all.
    f.telegram_token_saved = read_store && core::get_secret(store, entry::telegram_bot_token);
    f.telegram_chat_id = read_setting(ws, core::setting_key::telegram_chat_id).value_or("");
    f.password_saved = read_store && core::get_secret(store, entry::email_smtp_password);
    f.host = read_setting(ws, core::setting_key::email_smtp_host).value_or("");
    f.port = read_setting(ws, core::setting_key::email_smtp_port).value_or("");
    // A port that is missing and one stored as empty text both end up as the default.
    if (f.port.empty()) f.port = "587";
    f.user = read_setting(ws, core::setting_key::email_smtp_user).value_or("");
    f.to = read_setting(ws, core::setting_key::email_to).value_or("");
    return f;
}

std::optional<std::string> save_alert_delivery_settings(core::StoreWrite can_write, DeliveryForm& form,
                                                        core::Workspace& ws, platform::CredentialStore& store) {
    // The checks and the writes use trimmed copies; the text in the form stays as typed.
    const std::string host(base::trim(form.host)), port(base::trim(form.port)), user(base::trim(form.user)),
        to(base::trim(form.to));
    if (host.empty() || user.empty() || to.empty()) return std::string(kEmailFillIn);
    if (!engine::smtp_port_of(port)) return std::string(kEmailPort);
    const std::string password(base::trim(form.password));
    // An empty box is fine once a password is saved: the stored one then stays in use and is not
    // written again.
    if (password.empty() && !form.password_saved) return std::string(kEmailPasswordMissing);
    namespace key_of = core::setting_key;
    // The four settings and the password are one account: all of them are
    // saved or none. The password is stored while the settings' transaction
    // is open and put back when it does not commit.
    auto tx = core::Transaction::begin(ws.db(can_write));
    if (!tx) return std::string(kEmailSettingsFailed) + tx.error().text();
    // A failed write returns here with the transaction uncommitted and before the credential store
    // has been touched, so there is no secret to put back yet.
    for (auto [key, value] : {std::pair<std::string_view, const std::string*>{key_of::email_smtp_host, &host},
                              {key_of::email_smtp_port, &port},
                              {key_of::email_smtp_user, &user},
                              {key_of::email_to, &to}})
        if (auto w = core::put_setting(can_write, ws, key, *value); !w)
            return std::string(kEmailSettingsFailed) + w.error().text();
    SecretBatch secrets(store, ws.dir);
    if (!password.empty())
        if (auto w = secrets.write(entry::email_smtp_password, password); !w)
            return secrets.refused(std::string(kEmailPasswordFailed) + w.error());
    // The commit comes after the password write, so a store that refuses the password can still
    // stop the settings from being saved.
    if (auto c = tx->commit(); !c) return secrets.refused(std::string(kEmailSettingsFailed) + c.error().text());
    // Reached only after a successful commit; the failures above leave through `refused` instead.
    secrets.keep();
    if (!password.empty()) {
        // The flag lets the next save pass with an empty box, and clearing the box drops the plain
        // text from the form.
        form.password_saved = true;
        form.password.clear();
    }
    return std::nullopt;
}

std::optional<std::string> save_telegram_settings(core::StoreWrite can_write, DeliveryForm& form, core::Workspace& ws,
                                                  platform::CredentialStore& store) {
    const std::string token(base::trim(form.telegram_token)), chat(base::trim(form.telegram_chat_id));
    if (token.empty() && !form.telegram_token_saved) return std::string(kTelegramTokenMissing);
    const auto token_stored = [&] {
        form.telegram_token_saved = true;
        form.telegram_token.clear();
    };
    if (chat.empty()) {
        // The token is kept on its own: the chat id is found with the bot.
        if (!token.empty()) {
            // No transaction is open on this path, so the token is written directly and not
            // through a batch.
            if (auto w = core::set_secret(store, entry::telegram_bot_token, token); !w)
                return std::string(kTelegramTokenFailed) + w.error();
            token_stored();
        }
        // The sentence is returned even when the token was just stored, so the caller sees a
        // failed save while the token box is already cleared and marked as saved.
        return std::string(kTelegramChatMissing);
    }
    // The chat id and the token are saved together or not at all, as the e-mail account is.
    auto tx = core::Transaction::begin(ws.db(can_write));
    if (!tx) return std::string(kTelegramChatFailed) + tx.error().text();
    if (auto w = core::put_setting(can_write, ws, core::setting_key::telegram_chat_id, chat); !w)
        return std::string(kTelegramChatFailed) + w.error().text();
    SecretBatch secrets(store, ws.dir);
    if (!token.empty())
        if (auto w = secrets.write(entry::telegram_bot_token, token); !w)
            return secrets.refused(std::string(kTelegramTokenFailed) + w.error());
    if (auto c = tx->commit(); !c) return secrets.refused(std::string(kTelegramChatFailed) + c.error().text());
    secrets.keep();
    if (!token.empty()) token_stored();
    return std::nullopt;
}

std::string mask_secret(std::string text, std::string_view secret) {
    // An empty secret is found at every position, so without this return the loop would insert
    // masks without end.
    if (secret.empty()) return text;
    static constexpr std::string_view kMask = "\u2026";
    // The search resumes behind the inserted mask, so the mask is never searched itself. With the
    // secret "abc", "x abc y abc" becomes "x … y …".
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kMask.size()))
        text.replace(at, secret.size(), kMask);
    return text;
}

void send_test_email(core::StoreWrite can_write, DeliveryForm& form, core::Workspace& ws,
                     platform::CredentialStore& store, std::function<void()> repaint, engine::SmtpOptions options) {
    if (auto why = save_alert_delivery_settings(can_write, form, ws, store))
        return form.test_status->set(std::move(*why));
    auto settings = engine::email_settings(ws);
    auto password = core::get_secret(store, entry::email_smtp_password);
    if (!settings || !password || password->empty()) return form.test_status->set(std::string(kTestFillIn));
    // Set before the thread starts; set afterwards, it could overwrite an outcome that had already
    // arrived.
    form.test_status->set(std::string(kTestSending));
    // The thread owns its settings, password, callback and handle to the status, and captures no
    // reference to the form, workspace or store. It is detached, so nothing waits for it and those
    // may be gone before it ends.
    base::NamedThread("test-email", [settings = std::move(*settings), password = std::move(*password),
                                     status = form.test_status, repaint = std::move(repaint), options]() {
        auto sent = engine::send_alert_email(settings, password, kTestSubject, kTestBody, options);
        // The error text may quote the password, so it is masked before it reaches the status the
        // page shows.
        status->set(sent ? std::string(kTestSent) : mask_secret(sent.error(), password));
        // Runs on the sending thread, so the callback must allow that. Calling an empty
        // `std::function` would throw, hence the test.
        if (repaint) repaint();
    }).detach();
}

}  // namespace orv::app
