// Storage operations on a loaded workspace: single settings, appearance,
// layouts, templates, study defaults, favourites, alerts and the alert log.
// Each writes the database first and its in-memory copy only after success.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/unreadable.hpp"
#include "core/db.hpp"
#include "core/store_write.hpp"
#include "core/workspace.hpp"

namespace orv::core {

inline constexpr std::int64_t alert_log_cap = 2'000;

// The ids of the watchlist and the layout shown last: the window opens on
// them again, and an export and an import carry them with their lists.
namespace setting_key {
inline constexpr std::string_view active_watchlist = "watchlist_id";
inline constexpr std::string_view active_layout = "layout_id";
}  // namespace setting_key

// How many alerts the background process fired since a window last told the
// user, which the next window's start tells and sets back to 0.
namespace setting_key {
inline constexpr std::string_view alerts_fired_away = "alerts_fired_away";
// The wall-clock time (ms) of the latest of those firings: the notice names it.
inline constexpr std::string_view alerts_fired_away_at = "alerts_fired_away_at";
// Whether closing the window hands active alerts to the background process
// ("off" pauses it; anything else, or none, lets it run).
inline constexpr std::string_view alerts_background = "alerts_background";
}  // namespace setting_key

// Settings that several places read or write, each key written once here.
namespace setting_key {
// Whether the first run's welcome was done.
inline constexpr std::string_view onboarded = "onboarded";
// The version whose news the user last saw.
inline constexpr std::string_view seen_version = "seen_version";
// tastytrade's environment (the live or the sandbox profile).
inline constexpr std::string_view tastytrade_profile = "tastytrade_profile";
// Whether symbol logos are drawn ("off" hides them).
inline constexpr std::string_view symbol_logos = "symbol_logos";
// How numbers are grouped and pointed.
inline constexpr std::string_view number_style = "number_style";
// What the last import applied at start came to, for its notice.
inline constexpr std::string_view import_result = "import_result";
// Whether the background alert process starts at login.
inline constexpr std::string_view alerts_at_login = "alerts_at_login";
}  // namespace setting_key

// The settings that say where alerts are delivered. The bot token and the SMTP
// password are not among them: they stay in the credential store.
namespace setting_key {
inline constexpr std::string_view telegram_chat_id = "telegram_chat_id";
inline constexpr std::string_view email_smtp_host = "email_smtp_host";
inline constexpr std::string_view email_smtp_port = "email_smtp_port";
inline constexpr std::string_view email_smtp_user = "email_smtp_user";
inline constexpr std::string_view email_to = "email_to";
}  // namespace setting_key

// The delivery settings of each channel, in order: what an export carries and
// an import or its preview may bring.
inline constexpr std::string_view telegram_delivery_keys[] = {setting_key::telegram_chat_id};
inline constexpr std::string_view email_delivery_keys[] = {setting_key::email_smtp_host, setting_key::email_smtp_port,
                                                           setting_key::email_smtp_user, setting_key::email_to};

StorageResult<void> put_setting(StoreWrite can_write, Workspace& ws, std::string_view key, std::string_view value);
// The stored value, nothing for a missing row, or the database failure, so that a
// locked database is never taken for a missing setting.
StorageResult<std::optional<std::string>> get_setting(Workspace& ws, std::string_view key);

// A setting's stored text where a failure needs no message of its own: a
// database failure counts as absent.
std::optional<std::string> read_setting(Workspace& ws, std::string_view key);
// A bookkeeping write whose failure is ignored: only for what, lost, costs a
// notice shown again or a choice remembered less; what the user made is
// written where a failure is told.
void write_setting_quietly(StoreWrite can_write, Workspace& ws, std::string_view key, std::string_view value);

// A stored text that did not read, before anything may be saved over it:
// kept in the settings under base::set_aside_key(key) (unless that already
// holds exactly this text) and logged under `tag` with base::log_unreadable.
// False when it couldn't be kept; the log then says so.
bool keep_unreadable_setting(StoreWrite can_write, Workspace& ws, std::string_view tag, std::string_view key,
                             const base::Unreadable& u);

// The folders the user chose for scripts and snapshots; none: the workspace's own.
namespace setting_key {
inline constexpr std::string_view snapshots_folder = "snapshots_dir";
}  // namespace setting_key
struct FolderOverrides {
    std::optional<std::filesystem::path> scripts;
    std::optional<std::filesystem::path> snapshots;
};
// Read from the settings; an empty or unreadable setting is none.
FolderOverrides folder_settings(Workspace& ws);

StorageResult<void> save_app_settings(StoreWrite can_write, Workspace& ws, const AppSettings& settings);

StorageResult<void> save_layout(StoreWrite can_write, Workspace& ws, std::int64_t id, std::string_view name,
                                std::string_view json);
// A layout's identity: a text its document keeps under this key from when the
// layout was made, which no copy and no other workspace's layout shares. An
// import matches layouts by it alone, so two layouts of one name (or of none)
// are never taken for one another.
inline constexpr std::string_view layout_identity_key = "uid";
// The identity a layout's document holds (a member of its object that is a
// text, not empty; of two the later, as the readers take it), or nothing.
std::optional<std::string> layout_identity(std::string_view json);
StorageResult<std::optional<std::string>> load_layout(Workspace& ws, std::int64_t id);

StorageResult<void> save_template(StoreWrite can_write, Workspace& ws, std::string_view kind, std::string_view name,
                                  std::string_view json);
StorageResult<void> delete_template(StoreWrite can_write, Workspace& ws, std::string_view kind, std::string_view name);

StorageResult<void> replace_favorites(StoreWrite can_write, Workspace& ws, std::string_view kind,
                                      std::span<const std::string> keys);
// The kind's keys from the in-memory copy; never touches the database.
std::vector<std::string> favorites_of(const Workspace& ws, std::string_view kind);

// With a JSON text, stores the study's default inputs; without one, removes them.
StorageResult<void> put_indicator_default(StoreWrite can_write, Workspace& ws, std::string_view study,
                                          std::optional<std::string_view> json);

// Id 0 creates a new row; the result is the alert's id for later saves.
StorageResult<std::int64_t> save_alert(StoreWrite can_write, Workspace& ws, std::int64_t id, std::string_view json);
StorageResult<void> delete_alert(StoreWrite can_write, Workspace& ws, std::int64_t id);
// Appends a fired-alert record under the first free id (given in `row_id`)
// and keeps only the `alert_log_cap` newest records by their time.
StorageResult<void> append_alert_log(StoreWrite can_write, Workspace& ws, std::int64_t alert_id, std::int64_t time_ms,
                                     std::string_view json, std::int64_t* row_id = nullptr);
// The record of log row `row_id` written anew (nothing when the row is gone).
StorageResult<void> replace_alert_log(StoreWrite can_write, Workspace& ws, std::int64_t row_id, std::string_view json);

struct AlertRow {
    std::int64_t id = 0;
    std::string json;
};
struct AlertLogRow {
    std::int64_t alert_id = 0;
    std::int64_t time = 0;
    std::string json;
    std::int64_t id = 0;
};

// A running query over the alert records ("SELECT id, json FROM alerts ORDER BY id").
class AlertQuery {
public:
    explicit AlertQuery(Statement stmt) : stmt_(std::move(stmt)) {}
    Statement& statement() { return stmt_; }

private:
    Statement stmt_;
};

StorageResult<AlertQuery> query_alerts(Workspace& ws);
// The newest `limit` log records, newest first.
StorageResult<AlertQuery> query_alert_log(Workspace& ws, std::int64_t limit);

// The next row; a failing query simply ends. A row whose document is not
// text comes with its bytes as the text, so that the reader refuses it in
// words and it is kept aside rather than passed over without one.
std::optional<AlertRow> collect_alert_rows(AlertQuery& query);
std::optional<AlertLogRow> collect_alert_log_rows(AlertQuery& query);

}  // namespace orv::core
