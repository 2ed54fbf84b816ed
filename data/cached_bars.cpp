#include "data/cached_bars.hpp"

#include <algorithm>
#include <cmath>

namespace orv::data {

namespace {

bool storable(const series::Bar& b) {
    return !std::isnan(b.open) && !std::isnan(b.high) && !std::isnan(b.low) && !std::isnan(b.close) &&
           !std::isnan(b.volume);
}

}  // namespace

CacheResult<std::vector<series::Bar>> collect_newest_bar_rows(Statement& rows, std::int64_t limit) {
    std::vector<series::Bar> out;
    // Room for the rows asked for, up to a bound, so a long read does not
    // grow (and copy) its vector over and over; a larger limit grows past it.
    constexpr std::int64_t kReserveBound = 1 << 17;
    out.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, kReserveBound)));
    for (;;) {
        auto row = rows.step();
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        double v[5];
        auto t = rows.column_int64_then_reals(0, v);
        if (!t) return std::unexpected(t.error());
        out.push_back(series::Bar{*t, v[0], v[1], v[2], v[3], v[4]});
    }
    std::reverse(out.begin(), out.end());
    // A short series keeps no room it will never use.
    if (out.capacity() > 2 * out.size() + 1024) out.shrink_to_fit();
    return out;
}

CacheResult<std::vector<series::Bar>> read_latest_bars(const BarCacheHandle& cache, std::string_view symbol,
                                                       core::Timeframe tf, std::int64_t limit) {
    const std::string tf_text = core::format_timeframe(tf);
    return run_cache_operation(cache, [&](CacheDb& db) -> CacheResult<std::vector<series::Bar>> {
        auto stmt =
            db.prepare_cached("SELECT t, o, h, l, c, v FROM bars WHERE sym = ?1 AND tf = ?2 ORDER BY t DESC LIMIT ?3");
        if (!stmt) return std::unexpected(stmt.error());
        if (auto ok = (*stmt)->bind_text(1, symbol); !ok) return std::unexpected(ok.error());
        if (auto ok = (*stmt)->bind_text(2, tf_text); !ok) return std::unexpected(ok.error());
        if (auto ok = (*stmt)->bind_int64(3, limit); !ok) return std::unexpected(ok.error());
        return collect_newest_bar_rows(**stmt, limit);
    });
}

CacheResult<void> write_bars(const BarCacheHandle& cache, std::string_view symbol, core::Timeframe tf,
                             std::span<const series::Bar> bars) {
    return run_cache_operation(cache, [&](CacheDb& db) -> CacheResult<void> {
        auto tx = Transaction::begin(db);
        if (!tx) return std::unexpected(tx.error());
        {
            auto stmt = db.prepare_cached(
                "INSERT OR REPLACE INTO bars (sym, tf, t, o, h, l, c, v) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
            if (!stmt) return std::unexpected(stmt.error());
            Statement& s = **stmt;
            const std::string tf_text = core::format_timeframe(tf);
            if (auto ok = s.bind_text(1, symbol); !ok) return ok;
            if (auto ok = s.bind_text(2, tf_text); !ok) return ok;
            for (const series::Bar& b : bars) {
                if (!storable(b)) continue;
                if (auto ok = s.bind_int64(3, b.time); !ok) return ok;
                if (auto ok = s.bind_double(4, b.open); !ok) return ok;
                if (auto ok = s.bind_double(5, b.high); !ok) return ok;
                if (auto ok = s.bind_double(6, b.low); !ok) return ok;
                if (auto ok = s.bind_double(7, b.close); !ok) return ok;
                if (auto ok = s.bind_double(8, b.volume); !ok) return ok;
                auto done = s.step();
                if (!done) return std::unexpected(done.error());
                s.rewind();
            }
        }
        return tx->commit();
    });
}

CacheResult<void> delete_bar_series(const BarCacheHandle& cache, std::string_view symbol, core::Timeframe tf) {
    const std::string tf_text = core::format_timeframe(tf);
    return run_cache_operation(cache, [&](CacheDb& db) -> CacheResult<void> {
        auto stmt = db.prepare("DELETE FROM bars WHERE sym = ?1 AND tf = ?2");
        if (!stmt) return std::unexpected(stmt.error());
        if (auto ok = stmt->bind_text(1, symbol); !ok) return ok;
        if (auto ok = stmt->bind_text(2, tf_text); !ok) return ok;
        return stmt->run();
    });
}

}  // namespace orv::data
