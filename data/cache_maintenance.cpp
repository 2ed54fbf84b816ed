/*
 * Deletes cached bars, either all of them or those the clean-up rules pick out. The clean-up first
 * drops weekly and monthly rows with one statement, then selects flat intraday points and decides
 * on each in code, because the session close cannot be asked in SQL. The row clean-up opens no
 * transaction itself, so it can run inside a caller's or inside the one clean_bar_cache begins.
 */
#include "data/cache_maintenance.hpp"

#include <string>
#include <vector>

#include "core/markets.hpp"
#include "core/sessions.hpp"
#include "series/civil_date.hpp"

namespace orv::data {

namespace {

// Weekly and monthly rows survive only for the listed prefixes; a symbol with no prefix loses them
// too.
constexpr const char* kStaleWeeklyMonthly =
    "DELETE FROM bars WHERE tf IN ('1W', '1M') AND sym NOT LIKE 'BINANCE:%' AND sym NOT LIKE 'BYBIT:%'"
    " AND sym NOT LIKE 'OKX:%'\n"
    "    AND sym NOT LIKE 'COINBASE:%' AND sym NOT LIKE 'KRAKEN:%' AND sym NOT LIKE 'OANDA:%'\n"
    "    AND sym NOT LIKE 'IBKR:%'";

// The last letter of the timeframe is compared with its case: "5m" and "4h" match, "1M" and "1D"
// do not.
constexpr const char* kFlatPoints =
    "SELECT sym, tf, t FROM bars WHERE v = 0 AND o = h AND h = l AND l = c\n"
    "    AND substr(tf, -1) IN ('s', 'm', 'h') AND sym NOT LIKE '%#%'\n"
    "    AND (sym LIKE 'NASDAQ:%' OR sym LIKE 'NYSE:%' OR sym LIKE 'AMEX:%'\n"
    "    OR sym LIKE 'NSE:%' OR sym LIKE 'BSE:%')";

struct FlatPoint {
    std::string sym;
    std::string tf;
    std::int64_t t;
};

bool should_delete(const FlatPoint& p) {
    // A time off the 60'000 grid goes without a market lookup: 120'000 is tested further, 90'500
    // is deleted.
    if (p.t % 60'000 != 0) return true;
    // Without a civil date, a market day or a session the point is kept. On the grid, only a point
    // exactly at its session's close is deleted.
    if (!series::has_civil_date(p.t)) return false;
    // The market test is case-sensitive, unlike the LIKE that found the row.
    const core::Market market =
        p.sym.starts_with("NSE:") || p.sym.starts_with("BSE:") ? core::Market::India : core::Market::UnitedStates;
    auto day = core::market_day_of_instant(core::market_time_zone(market), p.t);
    if (!day) return false;
    auto session = core::session_of_date(market, *day);
    return session && session->close == p.t;
}

}  // namespace

CacheResult<void> clean_bar_cache_rows(CacheDb& db) {
    if (auto ok = db.exec(kStaleWeeklyMonthly); !ok) return ok;

    // The points are collected first and the query is closed with its block, so no row is deleted
    // from the table while a SELECT is still walking it.
    std::vector<FlatPoint> points;
    {
        auto query = db.prepare(kFlatPoints);
        if (!query) return std::unexpected(query.error());
        for (;;) {
            auto row = query->step();
            if (!row) return std::unexpected(row.error());
            if (!*row) break;
            auto sym = query->column_text(0);
            if (!sym) return std::unexpected(sym.error());
            auto tf = query->column_text(1);
            if (!tf) return std::unexpected(tf.error());
            auto t = query->column_int64(2);
            if (!t) return std::unexpected(t.error());
            points.push_back({std::move(*sym), std::move(*tf), *t});
        }
    }

    for (const auto& p : points) {
        if (!should_delete(p)) continue;
        // The three columns are the primary key of bars, so one run removes at most one row.
        auto del = db.prepare("DELETE FROM bars WHERE sym = ?1 AND tf = ?2 AND t = ?3");
        if (!del) return std::unexpected(del.error());
        if (auto ok = del->bind_text(1, p.sym); !ok) return ok;
        if (auto ok = del->bind_text(2, p.tf); !ok) return ok;
        if (auto ok = del->bind_int64(3, p.t); !ok) return ok;
        if (auto ok = del->run(); !ok) return ok;
    }
    return {};
}

CacheResult<void> purge_bar_cache(CacheDb& db) {
    auto stmt = db.prepare("DELETE FROM bars");
    if (!stmt) return std::unexpected(stmt.error());
    return stmt->run();
}

CacheResult<void> clear_bar_cache(CacheDb& db) {
    if (auto purged = purge_bar_cache(db); !purged) return purged;
    // SQLite refuses VACUUM inside a transaction, so the caller must not have one open. The
    // checkpoint follows because in WAL mode VACUUM writes the compacted pages to the log first.
    auto compacted = db.exec("VACUUM; PRAGMA wal_checkpoint(TRUNCATE);");
    if (!compacted && is_damage(compacted.error())) return compacted;
    return {};
}

CacheResult<void> clean_bar_cache(CacheDb& db) {
    auto tx = Transaction::begin(db);
    if (!tx) return std::unexpected(tx.error());
    if (auto ok = clean_bar_cache_rows(db); !ok) return ok;
    return tx->commit();
}

}  // namespace orv::data
