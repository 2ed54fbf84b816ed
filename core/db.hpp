// The workspace database: the error every storage operation returns, a small
// SQLite connection and statement wrapper, and opening with the schema steps.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace orv::core {

enum class StorageErrorKind : std::uint8_t { Database, Io, Json, Message };

// The failure of a workspace storage operation, worded for the user by `text()`.
struct StorageError {
    StorageErrorKind kind = StorageErrorKind::Message;
    std::string detail;  // the library's, the system's or the JSON reader's own text, or the message
    int code = 0;        // Database: the SQLite extended result code; Io: the errno value

    static StorageError database(int code, std::string detail);
    static StorageError io(int code, std::string detail);
    static StorageError json(std::string detail);
    static StorageError message(std::string text);

    std::string text() const;
    friend bool operator==(const StorageError&, const StorageError&) = default;
};

template <class T>
using StorageResult = std::expected<T, StorageError>;

// One connection, used by one thread at a time; closing it ignores failures.
class Db {
public:
    Db() = default;
    explicit Db(sqlite3* handle) : handle_(handle) {}
    Db(Db&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Db& operator=(Db&& other) noexcept;
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    ~Db();

    sqlite3* handle() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

    // Runs one or more statements without parameters (schema steps, transaction control).
    StorageResult<void> exec(std::string_view sql);
    // The last error of this connection as a storage error.
    StorageError last_error(int code) const;
    // True when the file this connection opened was removed or replaced since:
    // its writes would go to a file nobody opens again.
    bool file_moved() const;

private:
    sqlite3* handle_ = nullptr;
};

// A prepared statement. Values are always bound, never pasted into the SQL text.
class Statement {
public:
    static StorageResult<Statement> prepare(Db& db, std::string_view sql);

    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Binding failures are kept and reported by the next `step`.
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t value);

    // True with a row to read, false when the statement is done.
    StorageResult<bool> step();
    // Steps a statement that returns no rows to its end.
    StorageResult<void> run();
    void reset();

    int column_type(int col) const;  // SQLITE_INTEGER, SQLITE_TEXT, ...
    std::int64_t column_int(int col) const;
    std::string column_text(int col) const;
    // Typed reads that fail when the stored value has another type.
    StorageResult<std::int64_t> int_at(int col) const;
    StorageResult<std::string> text_at(int col) const;

private:
    Statement(Db& db, sqlite3_stmt* stmt) : db_(&db), stmt_(stmt) {}
    Db* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    int bind_error_ = 0;
};

// Steps `sql` and hands every row to `take`, which may fail the read.
template <class F>
StorageResult<void> each_row(Db& db, std::string_view sql, F&& take) {
    auto stmt = Statement::prepare(db, sql);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    for (;;) {
        auto more = stmt->step();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return {};
        if (auto r = take(*stmt); !r) return r;
    }
}

// A deferred transaction that rolls back unless committed.
class Transaction {
public:
    static StorageResult<Transaction> begin(Db& db);
    Transaction(Transaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();
    StorageResult<void> commit();

private:
    explicit Transaction(Db& db) : db_(&db) {}
    Db* db_;
};

inline constexpr int workspace_schema_version = 4;
// How long a statement on a connection to the workspace (the window's, the
// writer's, an export's) waits for another connection's write lock before it
// fails with the busy result.
inline constexpr int kWorkspaceBusyTimeoutMs = 5'000;
inline constexpr std::string_view workspace_db_name = "orvantis.db";
inline constexpr std::string_view newer_workspace_message =
    "This workspace was made by a newer version of Orvantis. Update Orvantis to open it.";

// Opens `orvantis.db` in the folder (creating both when missing) with the
// workspace's connection settings and brings its schema to the current version.
// A damaged file is refused unchanged; an empty one is set aside and a new
// database started, and `notice` (when given) receives the text telling the
// user so. A full disk is an `Io` error with the system's text.
// On a disk too full for the shared index a connection needs, an existing
// workspace whose last session ended cleanly opens to read only: `read_only`
// is then set and `notice` says why nothing can be saved.
StorageResult<Db> open_workspace_db(const std::filesystem::path& dir, std::string* notice = nullptr,
                                    bool* read_only = nullptr);

// Opens the folder's existing database as a further connection, for a
// thread that writes beside the workspace's own one: it never creates the
// file nor changes the schema (that is the first connection's work), and
// waits up to `kWorkspaceBusyTimeoutMs` for the other connection's write to end.
StorageResult<Db> open_workspace_connection(const std::filesystem::path& dir);

// The folder's `orvantis.db` as SQLite's `flags` open it, through
// core/kept_database.hpp, with nothing of the schema done: the one open every
// connection to the workspace's database goes through.
StorageResult<Db> open_kept_workspace(const std::filesystem::path& dir, int flags, std::string_view uri_query = {});

// Applies the numbered schema steps the database has not had yet, each in its own transaction.
StorageResult<void> migrate_workspace_db(Db& db);

// The database's schema version ("user_version").
StorageResult<std::int64_t> read_user_version(Db& db);

}  // namespace orv::core
