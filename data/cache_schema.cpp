#include "data/cache_schema.hpp"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "data/cache_maintenance.hpp"

namespace orv::data {

namespace {

constexpr std::chrono::milliseconds kBusyTimeout{5'000};

constexpr const char* kCreateTables =
    "CREATE TABLE IF NOT EXISTS bars ("
    " sym TEXT NOT NULL, tf TEXT NOT NULL, t INTEGER NOT NULL,"
    " o REAL NOT NULL, h REAL NOT NULL, l REAL NOT NULL, c REAL NOT NULL, v REAL NOT NULL,"
    " PRIMARY KEY (sym, tf, t)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS symbols ("
    " id TEXT PRIMARY KEY, source TEXT NOT NULL, description TEXT NOT NULL, kind TEXT NOT NULL,"
    " currency TEXT NOT NULL, tick REAL NOT NULL, tz TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);";

CacheResult<void> add_lot_column(CacheDb& db) {
    auto probe = db.prepare("SELECT 1 FROM pragma_table_info('symbols') WHERE name = 'lot'");
    if (!probe) return std::unexpected(probe.error());
    auto has = probe->step();
    if (!has) return std::unexpected(has.error());
    if (*has) return {};
    auto added = db.exec("ALTER TABLE symbols ADD COLUMN lot REAL NOT NULL DEFAULT 0");
    // Another connection may have added it since the test above.
    if (!added && added.error().message.find("duplicate column") == std::string::npos) return added;
    return {};
}

// Switching a new file to WAL can report "busy" at once, without SQLite's
// busy handler, while another connection opens the same file; wait the busy
// timeout for it here instead.
CacheResult<void> enter_wal(CacheDb& db) {
    const auto deadline = std::chrono::steady_clock::now() + kBusyTimeout;
    for (;;) {
        auto ok = db.exec("PRAGMA journal_mode = 'WAL'");
        if (ok || ok.error().code != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) return ok;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The format purge and the one-time clean-up, each with the key that marks
// it done. Another process may be opening the same new file: the decision is
// taken again under the write lock, or a purge decided on a version read
// before the other process stored it would delete the bars it wrote since.
struct Bookkeeping {
    bool purge;
    bool clean;
};

CacheResult<Bookkeeping> bookkeeping_due(CacheDb& db) {
    auto version = get_cache_meta(db, kBarsVersionKey);
    if (!version) return std::unexpected(version.error());
    auto cleaned = get_cache_meta(db, kCleanedKey);
    if (!cleaned) return std::unexpected(cleaned.error());
    return Bookkeeping{!*version || **version != "2", !*cleaned};
}

CacheResult<void> settle_bookkeeping(CacheDb& db) {
    auto due = bookkeeping_due(db);
    if (!due) return std::unexpected(due.error());
    if (!due->purge && !due->clean) return {};
    auto tx = Transaction::begin_immediate(db);
    if (!tx) return std::unexpected(tx.error());
    due = bookkeeping_due(db);
    if (!due) return std::unexpected(due.error());
    if (due->purge) {
        if (auto ok = purge_bar_cache(db); !ok) return ok;
        if (auto ok = set_cache_meta(db, kBarsVersionKey, "2"); !ok) return ok;
    }
    if (due->clean) {
        if (auto ok = clean_bar_cache_rows(db); !ok) return ok;
        if (auto ok = set_cache_meta(db, kCleanedKey, "1"); !ok) return ok;
    }
    return tx->commit();
}

CacheResult<void> run_open_sequence(CacheDb& db) {
    if (auto ok = db.set_busy_timeout(int(kBusyTimeout.count())); !ok) return ok;
    if (auto ok = enter_wal(db); !ok) return ok;
    if (auto ok = db.exec("PRAGMA synchronous = 'NORMAL'"); !ok) return ok;
    // Damaged pages are then found when read, not only by the integrity check.
    if (auto ok = db.exec("PRAGMA cell_size_check = ON"); !ok) return ok;
    if (auto ok = db.exec(kCreateTables); !ok) return ok;
    if (auto ok = add_lot_column(db); !ok) return ok;
    return settle_bookkeeping(db);
}

}  // namespace

CacheResult<CacheDb> bar_cache_schema(const std::filesystem::path& path) {
    auto db = CacheDb::open(path);
    if (!db) return db;
    if (auto ok = run_open_sequence(*db); !ok) return std::unexpected(ok.error());
    return db;
}

CacheResult<std::optional<std::string>> get_cache_meta(CacheDb& db, std::string_view key) {
    auto stmt = db.prepare("SELECT value FROM meta WHERE key = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto ok = stmt->bind_text(1, key); !ok) return std::unexpected(ok.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<std::string>{};
    auto value = stmt->column_text(0);
    if (!value) return std::unexpected(value.error());
    return std::optional<std::string>(std::move(*value));
}

CacheResult<void> set_cache_meta(CacheDb& db, std::string_view key, std::string_view value) {
    auto stmt = db.prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto ok = stmt->bind_text(1, key); !ok) return ok;
    if (auto ok = stmt->bind_text(2, value); !ok) return ok;
    return stmt->run();
}

}  // namespace orv::data
