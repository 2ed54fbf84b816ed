#include "core/db.hpp"

#include "base/regular_file.hpp"
#include "core/kept_database.hpp"
#include "platform/file_times.hpp"

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <fmt/format.h>
#include <optional>
#include <system_error>
#include <utility>

namespace orv::core {

StorageError StorageError::database(int code, std::string detail) {
    return {StorageErrorKind::Database, std::move(detail), code};
}
StorageError StorageError::io(int code, std::string detail) { return {StorageErrorKind::Io, std::move(detail), code}; }
StorageError StorageError::json(std::string detail) { return {StorageErrorKind::Json, std::move(detail), 0}; }
StorageError StorageError::message(std::string text) { return {StorageErrorKind::Message, std::move(text), 0}; }

std::string StorageError::text() const {
    switch (kind) {
        case StorageErrorKind::Database: return "database: " + detail;
        case StorageErrorKind::Json: return "json: " + detail;
        case StorageErrorKind::Io:
        case StorageErrorKind::Message: return detail;
    }
    return detail;
}

// ---- Db ----

Db& Db::operator=(Db&& other) noexcept {
    if (this != &other) {
        if (handle_) sqlite3_close_v2(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Db::~Db() {
    if (handle_) sqlite3_close_v2(handle_);
}

namespace {

// A full disk reaches SQLite as SQLITE_FULL or, from the shared-memory index
// and some writes, as a plain "disk I/O error"; either way the user is told
// the system's own words for it ("No space left on device").
std::optional<StorageError> disk_full(sqlite3* handle, int code) {
    const int errno_value = handle ? sqlite3_system_errno(handle) : 0;
    const bool no_space = errno_value == ENOSPC || errno_value == EDQUOT;
    if ((code & 0xFF) == SQLITE_FULL || ((code & 0xFF) == SQLITE_IOERR && no_space)) {
        const int e = no_space ? errno_value : ENOSPC;
        return StorageError::io(e, std::generic_category().message(e));
    }
    return std::nullopt;
}

}  // namespace

StorageError Db::last_error(int code) const {
    const char* msg = handle_ ? sqlite3_errmsg(handle_) : nullptr;
    const int ext = handle_ ? sqlite3_extended_errcode(handle_) : code;
    if (auto full = disk_full(handle_, (ext & 0xFF) == (code & 0xFF) ? ext : code)) return *full;
    // The connection's message can be stale when the failure came from elsewhere.
    if (!msg || (ext & 0xFF) != (code & 0xFF)) return StorageError::database(code, sqlite3_errstr(code));
    return StorageError::database(ext, msg);
}

bool Db::file_moved() const {
    int moved = 0;
    if (!handle_ || sqlite3_file_control(handle_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return false;
    return moved != 0;
}

StorageResult<void> Db::exec(std::string_view sql) {
    const std::string text(sql);
    char* err = nullptr;
    const int rc = sqlite3_exec(handle_, text.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        const int ext = sqlite3_extended_errcode(handle_);
        if (auto full = disk_full(handle_, ext)) return std::unexpected(std::move(*full));
        return std::unexpected(StorageError::database(ext, std::move(msg)));
    }
    return {};
}

// ---- Statement ----

StorageResult<Statement> Statement::prepare(Db& db, std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return std::unexpected(db.last_error(rc));
    }
    return Statement(db, stmt);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), bind_error_(other.bind_error_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (stmt_) sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = std::exchange(other.stmt_, nullptr);
        bind_error_ = other.bind_error_;
    }
    return *this;
}

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::string_view text) {
    const int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK && bind_error_ == 0) bind_error_ = rc;
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK && bind_error_ == 0) bind_error_ = rc;
    return *this;
}

StorageResult<bool> Statement::step() {
    if (bind_error_ != 0) return std::unexpected(db_->last_error(bind_error_));
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(db_->last_error(rc));
}

StorageResult<void> Statement::run() {
    for (;;) {
        auto r = step();
        if (!r) return std::unexpected(std::move(r.error()));
        if (!*r) return {};
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    bind_error_ = 0;
}

int Statement::column_type(int col) const { return sqlite3_column_type(stmt_, col); }

std::int64_t Statement::column_int(int col) const { return sqlite3_column_int64(stmt_, col); }

std::string Statement::column_text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    const int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::string(p, static_cast<std::size_t>(n)) : std::string();
}

namespace {
const char* type_name(int t) {
    switch (t) {
        case SQLITE_INTEGER: return "Integer";
        case SQLITE_FLOAT: return "Real";
        case SQLITE_TEXT: return "Text";
        case SQLITE_BLOB: return "Blob";
        default: return "Null";
    }
}
}  // namespace

StorageResult<std::int64_t> Statement::int_at(int col) const {
    const int t = column_type(col);
    if (t != SQLITE_INTEGER) {
        return std::unexpected(
            StorageError::database(SQLITE_MISMATCH, fmt::format("Invalid column type {} at index: {}, name: {}",
                                                                type_name(t), col, sqlite3_column_name(stmt_, col))));
    }
    return column_int(col);
}

StorageResult<std::string> Statement::text_at(int col) const {
    const int t = column_type(col);
    if (t != SQLITE_TEXT) {
        return std::unexpected(
            StorageError::database(SQLITE_MISMATCH, fmt::format("Invalid column type {} at index: {}, name: {}",
                                                                type_name(t), col, sqlite3_column_name(stmt_, col))));
    }
    return column_text(col);
}

// ---- Transaction ----

StorageResult<Transaction> Transaction::begin(Db& db) {
    if (auto r = db.exec("BEGIN DEFERRED"); !r) return std::unexpected(std::move(r.error()));
    return Transaction(db);
}

Transaction::~Transaction() {
    if (db_ && sqlite3_get_autocommit(db_->handle()) == 0) (void)db_->exec("ROLLBACK");
}

StorageResult<void> Transaction::commit() {
    auto r = db_->exec("COMMIT");
    if (!r) return r;  // the destructor rolls back what is left open
    db_ = nullptr;
    return {};
}

// ---- Opening and schema steps ----

namespace {

constexpr std::array<std::string_view, 4> schema_steps = {
    // 1
    "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);",
    // 2
    "CREATE TABLE layouts (id INTEGER PRIMARY KEY, name TEXT NOT NULL, json TEXT NOT NULL,"
    " updated INTEGER NOT NULL);"
    "CREATE TABLE templates (kind TEXT NOT NULL, name TEXT NOT NULL, json TEXT NOT NULL,"
    " is_default INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (kind, name));"
    "CREATE TABLE indicator_defaults (study TEXT PRIMARY KEY, json TEXT NOT NULL);"
    "CREATE TABLE favorites (kind TEXT NOT NULL, key TEXT NOT NULL, pos INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY (kind, key));",
    // 3
    "CREATE TABLE drawings (symbol TEXT PRIMARY KEY, json TEXT NOT NULL);"
    "CREATE TABLE watchlists (id INTEGER PRIMARY KEY, pos INTEGER NOT NULL, name TEXT NOT NULL,"
    " json TEXT NOT NULL);",
    // 4
    "CREATE TABLE alerts (id INTEGER PRIMARY KEY, json TEXT NOT NULL);"
    "CREATE TABLE alert_log (id INTEGER PRIMARY KEY, alert_id INTEGER NOT NULL, time INTEGER NOT NULL,"
    " json TEXT NOT NULL);"
    "CREATE INDEX alert_log_time ON alert_log (time);",
};
static_assert(schema_steps.size() == workspace_schema_version);

// A version this program cannot migrate from is refused before anything is written.
StorageResult<std::int64_t> checked_version(Db& db) {
    auto version = read_user_version(db);
    if (!version) return version;
    if (*version > workspace_schema_version) {
        return std::unexpected(StorageError::message(std::string(newer_workspace_message)));
    }
    if (*version < 0) {
        // A negative version is no state any release writes; re-running the first
        // step would fail on the existing tables on every start.
        return std::unexpected(StorageError::message(fmt::format(
            "This workspace database has an invalid schema version ({}). Restore it from a backup.", *version)));
    }
    return version;
}

// Runs a pragma that answers with a row (journal_mode) or none.
StorageResult<void> set_pragma(Db& db, std::string_view sql) {
    auto stmt = Statement::prepare(db, sql);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    return stmt->run();
}

}  // namespace

StorageResult<std::int64_t> read_user_version(Db& db) {
    auto stmt = Statement::prepare(db, "PRAGMA user_version");
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    auto row = stmt->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return std::unexpected(StorageError::database(SQLITE_ERROR, "Query returned no rows"));
    return stmt->int_at(0);
}

StorageResult<void> migrate_workspace_db(Db& db) {
    auto version = checked_version(db);
    if (!version) return std::unexpected(std::move(version.error()));
    for (int step = static_cast<int>(*version) + 1; step <= workspace_schema_version; ++step) {
        auto tx = Transaction::begin(db);
        if (!tx) return std::unexpected(std::move(tx.error()));
        if (auto r = db.exec(schema_steps[static_cast<std::size_t>(step - 1)]); !r) return r;
        if (auto r = db.exec(fmt::format("PRAGMA user_version = {}", step)); !r) return r;
        if (auto r = tx->commit(); !r) return r;
    }
    return {};
}

namespace {

namespace fs = std::filesystem;

// How long a new database may stay empty while the process that created it
// (the window or the alert process, starting together) writes its first page.
constexpr auto kNewDatabaseGrace = std::chrono::seconds(10);

// A zero-length orvantis.db (a crash while it was being created, a copy that
// failed, a file cut short) holds no workspace, yet SQLite would quietly start
// a new one in it and drop the journal beside it. It is moved aside under the
// first free name, with a journal that still holds pages beside it under the
// same name, so a fresh database starts and the user is told where the old
// files went. Only a file just made and never changed since is another
// process's new database, left to SQLite.
StorageResult<std::optional<std::string>> set_aside_empty_db(const fs::path& dir) {
    const fs::path file = dir / workspace_db_name;
    // Looked at as they stand in the workspace folder: a link is no database of this program's.
    using Kind = base::OwnEntry::Kind;
    const auto db = base::look_at_own_file(dir, file);
    if (!db || db->kind != Kind::File) return std::nullopt;  // missing: created below
    if (db->size != 0) return std::nullopt;
    const fs::path wal = dir / (std::string(workspace_db_name) + "-wal");
    const auto wal_there = base::look_at_own_file(dir, wal);
    const bool wal_has_pages = wal_there && wal_there->kind == Kind::File && wal_there->size != 0;
    if (!wal_has_pages) {
        const bool recent = fs::file_time_type::clock::now() - db->written < kNewDatabaseGrace;
        if (recent && !platform::changed_since_made(file).value_or(false)) return std::nullopt;
    }

    std::string aside = std::string(workspace_db_name) + ".empty";
    // Anything at a name takes it, a link that leads nowhere too.
    const auto taken = [&dir](const fs::path& p) {
        auto there = base::look_at_own_file(dir, p);
        return !there || there->kind != Kind::Missing;
    };
    for (int n = 1; taken(dir / aside) || taken(dir / (aside + "-wal")); ++n)
        aside = fmt::format("{}.empty.{}", workspace_db_name, n);
    // Never over a file of the new name, which another start may have just taken.
    if (wal_has_pages)
        if (auto moved = base::move_own_file(dir, wal, aside + "-wal"); !moved)
            return std::unexpected(StorageError::message(moved.error()));
    if (auto moved = base::move_own_file(dir, file, aside); !moved)
        return std::unexpected(StorageError::message(moved.error()));
    // What is left beside it belongs to no database now (a link there goes itself; a folder stays).
    (void)base::remove_own_file(dir, wal);
    (void)base::remove_own_file(dir, dir / (std::string(workspace_db_name) + "-shm"));
    if (wal_has_pages)
        return fmt::format(
            "The workspace database {} was an empty file beside a journal that still held data, so "
            "Orvantis started a new workspace. The file was kept as {} and its journal as {}.",
            file.string(), (dir / aside).string(), (dir / (aside + "-wal")).string());
    return fmt::format(
        "The workspace database {} was an empty file, so Orvantis started a new workspace. "
        "The empty file was kept as {}.",
        file.string(), (dir / aside).string());
}

// The version check, the connection's settings and the schema steps.
StorageResult<void> prepare_workspace_db(Db& db);

// A database this start created and could not finish (a full disk) is
// removed with its journal, so the next start does not take it for damage.
void remove_unfinished_db(Db& db, const fs::path& dir) {
    db = Db();
    for (std::string_view suffix : {"", "-wal", "-shm"})
        (void)base::remove_own_file(dir, dir / (std::string(workspace_db_name) + std::string(suffix)));
}

// SQLite notices most damage only when it reads the damaged page; a quick
// check at the start (cheap at a workspace's size) refuses the file before a
// later save fails half-way.
StorageResult<void> quick_check(Db& db) {
    auto stmt = Statement::prepare(db, "PRAGMA quick_check(1)");
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    auto row = stmt->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (*row && stmt->column_text(0) == "ok") return {};
    return std::unexpected(StorageError::database(SQLITE_CORRUPT, sqlite3_errstr(SQLITE_CORRUPT)));
}

}  // namespace

namespace {

bool disk_full(const StorageError& e) {
    return e.kind == StorageErrorKind::Io && (e.code == ENOSPC || e.code == EDQUOT);
}

// The workspace as its file holds it, read without the shared index or the
// write-ahead log (neither can be made on a full disk). Only when the log is
// empty: a log with pages holds changes the file alone would not show.
StorageResult<Db> open_full_disk_workspace(const std::filesystem::path& dir) {
    const auto wal = dir / (std::string(workspace_db_name) + "-wal");
    if (auto there = base::look_at_own_file(dir, wal); there && there->kind != base::OwnEntry::Kind::Missing &&
                                                       (there->kind != base::OwnEntry::Kind::File || there->size != 0))
        return std::unexpected(StorageError::io(ENOSPC, std::generic_category().message(ENOSPC)));
    auto db = open_kept_workspace(dir, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, "immutable=1");
    if (!db) return db;
    if (auto v = checked_version(*db); !v) return std::unexpected(std::move(v.error()));
    if (auto ok = quick_check(*db); !ok) return std::unexpected(std::move(ok.error()));
    return db;
}

}  // namespace

StorageResult<Db> open_kept_workspace(const std::filesystem::path& dir, int flags, std::string_view uri_query) {
    OpenedDatabase opened = open_kept_database(dir, dir / workspace_db_name, flags, nullptr, uri_query);
    if (!opened.refused.empty())
        return std::unexpected(StorageError::message(
            fmt::format("{} can't be opened: {}", (dir / workspace_db_name).string(), opened.refused)));
    Db db(opened.handle);
    if (opened.rc != SQLITE_OK) {
        if (!opened.handle) return std::unexpected(StorageError::database(opened.rc, sqlite3_errstr(opened.rc)));
        return std::unexpected(db.last_error(opened.rc));
    }
    return db;
}

StorageResult<Db> open_workspace_db(const std::filesystem::path& dir, std::string* notice, bool* read_only) {
    // The workspace folder the user named, made on first use.
    if (auto made = base::make_named_folder(dir); !made) return std::unexpected(StorageError::io(EIO, made.error()));

    auto aside = set_aside_empty_db(dir);
    if (!aside) return std::unexpected(std::move(aside.error()));
    if (*aside && notice) *notice = std::move(**aside);

    const auto before = base::look_at_own_file(dir, dir / workspace_db_name);
    const bool creating = !before || before->kind == base::OwnEntry::Kind::Missing;
    auto opened = open_kept_workspace(dir, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    if (!opened) return opened;
    Db db = std::move(*opened);
    sqlite3_busy_timeout(db.handle(), kWorkspaceBusyTimeoutMs);
    auto prepared = prepare_workspace_db(db);
    if (!prepared) {
        if (creating) remove_unfinished_db(db, dir);
        if (creating || !disk_full(prepared.error())) return std::unexpected(std::move(prepared.error()));
        // Started anyway, to read only, and the user is told why.
        db = Db();
        auto read = open_full_disk_workspace(dir);
        if (!read) return std::unexpected(std::move(prepared.error()));
        if (read_only) *read_only = true;
        if (notice)
            *notice = "The disk that holds " + dir.string() +
                      " is full, so Orvantis opened the workspace to read only: nothing changed can be saved. Free "
                      "some space on it and start Orvantis again.";
        return std::move(*read);
    }
    return db;
}

StorageResult<Db> open_workspace_connection(const std::filesystem::path& dir) {
    auto opened = open_kept_workspace(dir, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    if (!opened) return opened;
    Db db = std::move(*opened);
    sqlite3_busy_timeout(db.handle(), kWorkspaceBusyTimeoutMs);
    // The journal mode is the file's own; these two belong to each connection.
    for (std::string_view pragma : {"PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON"}) {
        if (auto r = set_pragma(db, pragma); !r) return std::unexpected(std::move(r.error()));
    }
    return db;
}

namespace {

StorageResult<void> prepare_workspace_db(Db& db) {
    // Check the version first: a newer database must stay exactly as it is,
    // and switching the journal mode would already rewrite its header.
    if (auto v = checked_version(db); !v) return std::unexpected(std::move(v.error()));
    if (auto ok = quick_check(db); !ok) return std::unexpected(std::move(ok.error()));

    for (std::string_view pragma :
         {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON"}) {
        if (auto r = set_pragma(db, pragma); !r) return std::unexpected(std::move(r.error()));
    }
    return migrate_workspace_db(db);
}

}  // namespace

}  // namespace orv::core
