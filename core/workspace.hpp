// The workspace: choosing its folder and loading everything the program needs
// from its database before the first frame, with the open connection.
#pragma once

#include <cstdint>
#include <chrono>
#include <filesystem>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "core/db.hpp"
#include "core/store_write.hpp"

namespace orv::core {

// The appearance settings, stored as the settings rows "theme", "font" and "check_updates".
struct AppSettings {
    std::string theme = "Orvantis Dark";
    std::string font = "Inter";
    bool check_updates = false;
    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

struct LayoutSummary {
    std::int64_t id = 0;
    std::string name;
    std::int64_t updated = 0;  // ms since 1970 UTC of the last save
    friend bool operator==(const LayoutSummary&, const LayoutSummary&) = default;
};

struct WatchlistRow {
    std::int64_t id = 0;
    std::string name;
    std::string json;
    friend bool operator==(const WatchlistRow&, const WatchlistRow&) = default;
};

struct TemplateEntry {
    std::string name;
    std::string json;
    bool is_default = false;
    friend bool operator==(const TemplateEntry&, const TemplateEntry&) = default;
};

// The loaded workspace. Its owner's thread alone uses it and its connection;
// the writers in core/settings.hpp keep the in-memory copies current.
struct WorkspaceReads;
struct Workspace {
    std::filesystem::path dir;
    AppSettings app_settings;
    std::vector<LayoutSummary> layouts;    // newest `updated` first
    std::vector<WatchlistRow> watchlists;  // by pos, then id
    // The connection, only with the right to write: a function that reaches
    // the workspace but was handed none (a panel while it draws) reads
    // through core/settings.hpp and cannot write and compile.
    Db& db(StoreWrite) { return db_; }
    std::uint64_t revision = 0;                                   // grows with each change to the in-memory documents
    std::map<std::string, std::vector<TemplateEntry>> templates;  // by kind
    std::map<std::string, std::string> drawings;                  // symbol id -> JSON
    std::map<std::string, std::string> indicator_defaults;        // study id -> JSON
    std::map<std::string, std::vector<std::string>> favorites;    // kind -> keys in order
    // What the user must be told about the opening (an empty database file set
    // aside); empty when there is nothing to tell.
    std::string notice;
    // Opened to read only, on a disk too full to write on (`notice` says so).
    bool read_only = false;
    // The database file as opened, and when `workspace_file_gone` last looked.
    std::uint64_t file_device = 0, file_inode = 0;
    std::chrono::steady_clock::time_point file_checked{};
    bool file_gone_told = false;

private:
    Db db_;
    friend struct WorkspaceReads;
};

// Words for the user, once, when the workspace's folder or database file was
// removed or replaced while the program runs (a connection keeps writing into
// a file no one can open again, so every later change would be lost); at most
// every two seconds it looks. Nothing otherwise.
std::optional<std::string> workspace_file_gone(Workspace& ws, std::chrono::steady_clock::time_point now);

// The per-user data folder under which the default workspace lives (the XDG
// data folder); an empty path would mean it cannot be resolved.
std::filesystem::path per_user_data_folder();

// The workspace folder: ORVANTIS_DATA_DIR when set, else "Orvantis/data" in the
// per-user data folder, else ".orvantis" in the working folder. Creates nothing.
std::filesystem::path data_dir();

// Opens the folder's database and reads every document in one pass; all or nothing.
StorageResult<Workspace> load_workspace(const std::filesystem::path& dir);

// How a stored "check_updates" value reads.
bool check_updates_flag(std::string_view stored);

}  // namespace orv::core
