// A thin SQLite layer for the bar cache: one connection per user thread,
// errors as values carrying SQLite's result codes, and a small cache of
// prepared statements for the hot reader and writer statements.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

struct sqlite3;
struct sqlite3_stmt;

namespace orv::data {

struct CacheError {
    enum class Kind : std::uint8_t { Sqlite, ColumnType };
    Kind kind = Kind::Sqlite;
    int code = 0;           // SQLite's primary result code
    int extended_code = 0;  // SQLite's extended result code
    std::string message;

    friend bool operator==(const CacheError&, const CacheError&) = default;
};

template <class T>
using CacheResult = std::expected<T, CacheError>;

inline constexpr std::string_view kShuttingDownText = "cache is shutting down";
inline constexpr std::string_view kWaitingText = "waiting for other bar cache connections to close";

// A damaged file: "database disk image is malformed", "file is not a database",
// or a page whose checksum no longer matches (SQLITE_IOERR_DATA).
bool is_damage(const CacheError& e);
CacheError cache_io_error(const std::error_code& ec);
CacheError cache_shutting_down();
CacheError cache_waiting_for_others();
CacheError column_type_error(std::string message);

class Statement {
public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* s) : stmt_(s) {}
    Statement(Statement&& o) noexcept : stmt_(o.stmt_) { o.stmt_ = nullptr; }
    Statement& operator=(Statement&& o) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters count from 1.
    CacheResult<void> bind_text(int i, std::string_view v);
    CacheResult<void> bind_int64(int i, std::int64_t v);
    CacheResult<void> bind_double(int i, double v);

    // true while a row is available.
    CacheResult<bool> step();
    // Runs to completion, discarding rows.
    CacheResult<void> run();
    void reset();   // also clears the bindings
    void rewind();  // keeps the bindings for the next step

    // Columns count from 0; each refuses stored values of another type.
    CacheResult<std::int64_t> column_int64(int i) const;
    CacheResult<double> column_real(int i) const;  // a stored integer is converted
    // A row of numbers in one call: column `i` as `column_int64` reads it,
    // and the columns after it into `reals` as `column_real` reads them; the
    // first refused column's error.
    CacheResult<std::int64_t> column_int64_then_reals(int i, std::span<double> reals) const;
    CacheResult<std::string> column_text(int i) const;

    sqlite3_stmt* raw() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

class CacheDb;

// A statement borrowed from a connection's statement cache; it goes back
// (reset, bindings cleared) when this handle is dropped.
class CachedStatement {
public:
    CachedStatement(CacheDb* db, std::string sql, Statement stmt)
        : db_(db), sql_(std::move(sql)), stmt_(std::move(stmt)) {}
    CachedStatement(CachedStatement&&) noexcept = default;
    CachedStatement& operator=(CachedStatement&&) = delete;
    ~CachedStatement();
    Statement& operator*() { return stmt_; }
    Statement* operator->() { return &stmt_; }

private:
    CacheDb* db_;
    std::string sql_;
    Statement stmt_;
};

class CacheDb {
public:
    // Read and write, created when missing, URI names allowed, no SQLite-level mutex.
    static CacheResult<CacheDb> open(const std::filesystem::path& path);

    CacheDb(CacheDb&& o) noexcept;
    CacheDb& operator=(CacheDb&& o) noexcept;
    CacheDb(const CacheDb&) = delete;
    CacheDb& operator=(const CacheDb&) = delete;
    ~CacheDb();

    CacheResult<void> exec(const char* sql);
    CacheResult<Statement> prepare(std::string_view sql);
    // Through the 16-entry statement cache.
    CacheResult<CachedStatement> prepare_cached(std::string_view sql);

    CacheResult<void> set_busy_timeout(int ms);
    CacheError last_error() const;
    sqlite3* raw() const { return db_; }

private:
    friend class CachedStatement;
    explicit CacheDb(sqlite3* db) : db_(db) {}
    void give_back(std::string sql, Statement stmt);

    struct Cached {
        std::string sql;
        Statement stmt;
    };
    std::list<Cached> cache_;  // most recently used first
    sqlite3* db_ = nullptr;
};

// Rolls back an open transaction unless committed.
class Transaction {
public:
    static CacheResult<Transaction> begin(CacheDb& db);
    // Takes the write lock at once, so that what the transaction reads
    // cannot change under it before it writes.
    static CacheResult<Transaction> begin_immediate(CacheDb& db);
    Transaction(Transaction&& o) noexcept : db_(o.db_) { o.db_ = nullptr; }
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();
    CacheResult<void> commit();

private:
    explicit Transaction(CacheDb& db) : db_(&db) {}
    CacheDb* db_;
};

}  // namespace orv::data
