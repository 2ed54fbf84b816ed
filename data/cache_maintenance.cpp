#include "data/cache_maintenance.hpp"

#include <date/tz.h>

#include <string>
#include <vector>

namespace orv::data {

namespace {

constexpr const char* kStaleWeeklyMonthly =
    "DELETE FROM bars WHERE tf IN ('1W', '1M') AND sym NOT LIKE 'BINANCE:%' AND sym NOT LIKE 'BYBIT:%'"
    " AND sym NOT LIKE 'OKX:%'\n"
    "    AND sym NOT LIKE 'COINBASE:%' AND sym NOT LIKE 'KRAKEN:%' AND sym NOT LIKE 'OANDA:%'\n"
    "    AND sym NOT LIKE 'IBKR:%'";

constexpr const char* kFlatPoints =
    "SELECT sym, tf, t FROM bars WHERE v = 0 AND o = h AND h = l AND l = c\n"
    "    AND substr(tf, -1) IN ('s', 'm', 'h') AND sym NOT LIKE '%#%'\n"
    "    AND (sym LIKE 'NASDAQ:%' OR sym LIKE 'NYSE:%' OR sym LIKE 'AMEX:%'\n"
    "    OR sym LIKE 'NSE:%' OR sym LIKE 'BSE:%')";

constexpr std::int64_t kCalendarMin = -377'705'023'201'000;
constexpr std::int64_t kCalendarMax = 253'402'207'200'000;

struct FlatPoint {
    std::string sym;
    std::string tf;
    std::int64_t t;
};

bool should_delete(const FlatPoint& p) {
    if (p.t % 60'000 != 0) return true;
    if (p.t < kCalendarMin || p.t > kCalendarMax) return false;
    bool india = p.sym.starts_with("NSE:") || p.sym.starts_with("BSE:");
    auto close = regular_session_close(india, p.t);
    return close && *close == p.t;
}

CacheResult<void> clean_inside(CacheDb& db) {
    if (auto ok = db.exec(kStaleWeeklyMonthly); !ok) return ok;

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
        auto del = db.prepare("DELETE FROM bars WHERE sym = ?1 AND tf = ?2 AND t = ?3");
        if (!del) return std::unexpected(del.error());
        if (auto ok = del->bind_text(1, p.sym); !ok) return ok;
        if (auto ok = del->bind_text(2, p.tf); !ok) return ok;
        if (auto ok = del->bind_int64(3, p.t); !ok) return ok;
        if (auto ok = del->run(); !ok) return ok;
    }
    return {};
}

}  // namespace

CacheResult<void> purge_bar_cache(CacheDb& db) {
    auto stmt = db.prepare("DELETE FROM bars");
    if (!stmt) return std::unexpected(stmt.error());
    return stmt->run();
}

CacheResult<void> clean_bar_cache(CacheDb& db) {
    auto tx = Transaction::begin(db);
    if (!tx) return std::unexpected(tx.error());
    if (auto ok = clean_inside(db); !ok) return ok;
    return tx->commit();
}

std::optional<std::int64_t> regular_session_close(bool india, std::int64_t t) {
    using std::chrono::milliseconds;
    static const date::time_zone* const kNewYork = date::locate_zone("America/New_York");
    static const date::time_zone* const kKolkata = date::locate_zone("Asia/Kolkata");
    const date::time_zone* zone = india ? kKolkata : kNewYork;

    date::sys_time<milliseconds> instant{milliseconds(t)};
    auto local = zone->to_local(instant);
    auto day = date::floor<date::days>(local);
    date::weekday wd{day};
    if (wd == date::Saturday || wd == date::Sunday) return std::nullopt;
    auto close_local = day + (india ? std::chrono::minutes(15 * 60 + 30) : std::chrono::minutes(16 * 60));
    auto close = zone->to_sys(close_local, date::choose::earliest);
    return std::chrono::duration_cast<milliseconds>(close.time_since_epoch()).count();
}

}  // namespace orv::data
