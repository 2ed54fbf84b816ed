#include "data/cache_db.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

#include "base/text.hpp"
#include "core/kept_database.hpp"
#include "data/cache_vfs.hpp"

namespace orv::data {

namespace {

constexpr std::size_t kStatementCacheSize = 16;

CacheError error_of(sqlite3* db, int rc) {
    CacheError e;
    e.code = rc & 0xff;
    e.extended_code = db ? sqlite3_extended_errcode(db) : rc;
    if (db && (e.extended_code & 0xff) != e.code) e.extended_code = rc;
    const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    e.message = msg ? msg : sqlite3_errstr(rc);
    return e;
}

const char* type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "INTEGER";
        case SQLITE_FLOAT: return "REAL";
        case SQLITE_TEXT: return "TEXT";
        case SQLITE_BLOB: return "BLOB";
        default: return "NULL";
    }
}

}  // namespace

bool is_damage(const CacheError& e) {
    if (e.kind != CacheError::Kind::Sqlite) return false;
    return e.code == SQLITE_CORRUPT || e.code == SQLITE_NOTADB ||
           (e.code == SQLITE_IOERR && e.extended_code == SQLITE_IOERR_DATA);
}

CacheError cache_io_error(const std::error_code& ec) {
    return CacheError{CacheError::Kind::Sqlite, SQLITE_IOERR, SQLITE_IOERR, ec.message()};
}

CacheError cache_shutting_down() {
    return CacheError{CacheError::Kind::Sqlite, SQLITE_ABORT, SQLITE_ABORT, std::string(kShuttingDownText)};
}

CacheError cache_waiting_for_others() {
    return CacheError{CacheError::Kind::Sqlite, SQLITE_BUSY, SQLITE_BUSY, std::string(kWaitingText)};
}

CacheError column_type_error(std::string message) {
    return CacheError{CacheError::Kind::ColumnType, 0, 0, std::move(message)};
}

// ---- Statement

Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        if (stmt_) sqlite3_finalize(stmt_);
        stmt_ = o.stmt_;
        o.stmt_ = nullptr;
    }
    return *this;
}

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

CacheResult<void> Statement::bind_text(int i, std::string_view v) {
    int rc = sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) return std::unexpected(error_of(sqlite3_db_handle(stmt_), rc));
    return {};
}

CacheResult<void> Statement::bind_int64(int i, std::int64_t v) {
    int rc = sqlite3_bind_int64(stmt_, i, v);
    if (rc != SQLITE_OK) return std::unexpected(error_of(sqlite3_db_handle(stmt_), rc));
    return {};
}

CacheResult<void> Statement::bind_double(int i, double v) {
    int rc = sqlite3_bind_double(stmt_, i, v);
    if (rc != SQLITE_OK) return std::unexpected(error_of(sqlite3_db_handle(stmt_), rc));
    return {};
}

CacheResult<bool> Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(error_of(sqlite3_db_handle(stmt_), rc));
}

CacheResult<void> Statement::run() {
    for (;;) {
        auto more = step();
        if (!more) return std::unexpected(more.error());
        if (!*more) return {};
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

void Statement::rewind() { sqlite3_reset(stmt_); }

// The column is read through its value: one call into SQLite's statement
// for the type and the number instead of two, which shows on long reads.
CacheResult<std::int64_t> Statement::column_int64(int i) const {
    sqlite3_value* value = sqlite3_column_value(stmt_, i);
    int type = sqlite3_value_type(value);
    if (type != SQLITE_INTEGER)
        return std::unexpected(column_type_error(
            fmt::format("column {} ({}) holds {}, not INTEGER", i, sqlite3_column_name(stmt_, i), type_name(type))));
    return sqlite3_value_int64(value);
}

namespace {

// A REAL column's number: its float, or its integer converted; false for any other type.
bool real_of(sqlite3_value* value, int type, double& out) {
    if (type == SQLITE_FLOAT) out = sqlite3_value_double(value);
    else if (type == SQLITE_INTEGER) out = static_cast<double>(sqlite3_value_int64(value));
    else return false;
    return true;
}

CacheError not_real_error(sqlite3_stmt* stmt, int i, int type) {
    return column_type_error(
        fmt::format("column {} ({}) holds {}, not REAL", i, sqlite3_column_name(stmt, i), type_name(type)));
}

}  // namespace

CacheResult<double> Statement::column_real(int i) const {
    sqlite3_value* value = sqlite3_column_value(stmt_, i);
    const int type = sqlite3_value_type(value);
    double out = 0;
    if (!real_of(value, type, out)) return std::unexpected(not_real_error(stmt_, i, type));
    return out;
}

CacheResult<std::int64_t> Statement::column_int64_then_reals(int i, std::span<double> reals) const {
    sqlite3_value* key = sqlite3_column_value(stmt_, i);
    if (sqlite3_value_type(key) != SQLITE_INTEGER) return column_int64(i);
    for (std::size_t k = 0; k < reals.size(); ++k) {
        const int at = i + 1 + static_cast<int>(k);
        sqlite3_value* value = sqlite3_column_value(stmt_, at);
        const int type = sqlite3_value_type(value);
        if (!real_of(value, type, reals[k])) return std::unexpected(not_real_error(stmt_, at, type));
    }
    return sqlite3_value_int64(key);
}

CacheResult<std::string> Statement::column_text(int i) const {
    int type = sqlite3_column_type(stmt_, i);
    if (type != SQLITE_TEXT)
        return std::unexpected(column_type_error(
            fmt::format("column {} ({}) holds {}, not TEXT", i, sqlite3_column_name(stmt_, i), type_name(type))));
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    std::string text(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
    if (!base::is_valid_utf8(text))
        return std::unexpected(
            column_type_error(fmt::format("column {} ({}) holds invalid UTF-8", i, sqlite3_column_name(stmt_, i))));
    return text;
}

// ---- CachedStatement

CachedStatement::~CachedStatement() {
    if (stmt_.raw() && db_) db_->give_back(std::move(sql_), std::move(stmt_));
}

// ---- CacheDb

CacheResult<CacheDb> CacheDb::open(const std::filesystem::path& path) {
    const std::string& name = path.native();
    if (name.find('\0') != std::string::npos)
        return std::unexpected(cache_io_error(std::make_error_code(std::errc::invalid_argument)));
    // Held from the folder the cache's folder is in, as the cache's lock is.
    const std::filesystem::path root = path.parent_path().parent_path();
    core::OpenedDatabase opened =
        core::open_kept_database(root.empty() ? std::filesystem::path(".") : root, path,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, cache_vfs_name());
    if (!opened.refused.empty()) {
        CacheError e = cache_io_error(std::make_error_code(std::errc::operation_not_permitted));
        e.message = std::move(opened.refused);
        return std::unexpected(std::move(e));
    }
    sqlite3* db = opened.handle;
    const int rc = opened.rc;
    if (rc != SQLITE_OK) {
        CacheError e = error_of(db, rc);
        sqlite3_close(db);
        return std::unexpected(std::move(e));
    }
    sqlite3_extended_result_codes(db, 1);
    // A new file gets room for the page checksums; on an existing one this
    // changes nothing and its header decides.
    int reserve = kPageChecksumBytes;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    return CacheDb(db);
}

CacheDb::CacheDb(CacheDb&& o) noexcept : cache_(std::move(o.cache_)), db_(o.db_) { o.db_ = nullptr; }

CacheDb& CacheDb::operator=(CacheDb&& o) noexcept {
    if (this != &o) {
        cache_.clear();
        if (db_) sqlite3_close(db_);
        cache_ = std::move(o.cache_);
        db_ = o.db_;
        o.db_ = nullptr;
    }
    return *this;
}

CacheDb::~CacheDb() {
    cache_.clear();  // statements first, or the close would be refused
    if (db_) sqlite3_close(db_);
}

CacheError CacheDb::last_error() const { return error_of(db_, sqlite3_errcode(db_)); }

CacheResult<void> CacheDb::exec(const char* sql) {
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
    return {};
}

CacheResult<Statement> CacheDb::prepare(std::string_view sql) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &s, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
    return Statement(s);
}

CacheResult<CachedStatement> CacheDb::prepare_cached(std::string_view sql) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->sql == sql) {
            CachedStatement out(this, std::move(it->sql), std::move(it->stmt));
            cache_.erase(it);
            return out;
        }
    }
    auto stmt = prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    return CachedStatement(this, std::string(sql), std::move(*stmt));
}

void CacheDb::give_back(std::string sql, Statement stmt) {
    stmt.reset();
    cache_.push_front(Cached{std::move(sql), std::move(stmt)});
    while (cache_.size() > kStatementCacheSize) cache_.pop_back();
}

CacheResult<void> CacheDb::set_busy_timeout(int ms) {
    int rc = sqlite3_busy_timeout(db_, ms);
    if (rc != SQLITE_OK) return std::unexpected(error_of(db_, rc));
    return {};
}

// ---- Transaction

CacheResult<Transaction> Transaction::begin(CacheDb& db) {
    auto ok = db.exec("BEGIN DEFERRED");
    if (!ok) return std::unexpected(ok.error());
    return Transaction(db);
}

CacheResult<Transaction> Transaction::begin_immediate(CacheDb& db) {
    auto ok = db.exec("BEGIN IMMEDIATE");
    if (!ok) return std::unexpected(ok.error());
    return Transaction(db);
}

Transaction::~Transaction() {
    if (db_) sqlite3_exec(db_->raw(), "ROLLBACK", nullptr, nullptr, nullptr);
}

CacheResult<void> Transaction::commit() {
    auto ok = db_->exec("COMMIT");
    if (!ok) return ok;  // still open: the destructor rolls back
    db_ = nullptr;
    return {};
}

}  // namespace orv::data
