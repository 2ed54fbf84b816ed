/*
 * Maps symbols to and from rows of the `symbols` table, reads the whole table and swaps one
 * source's rows for a new list. Both table operations run as callbacks inside
 * `run_cache_operation` and end at the first database call that fails, returning its error.
 * Loading passes each row through `read_symbol_row`, and the asset class is stored as text by one
 * function and read back by its inverse.
 */
#include "data/symbol_dir.hpp"

namespace orv::data {

using core::AssetClass;
using core::Symbol;

// These texts are what the `kind` column stores, so changing one makes rows already written with
// the old text read back as Stock.
std::string_view asset_class_text(AssetClass kind) {
    switch (kind) {
        case AssetClass::Crypto: return "crypto";
        case AssetClass::Stock: return "stock";
        case AssetClass::Fund: return "fund";
        case AssetClass::Index: return "index";
        case AssetClass::Forex: return "forex";
        case AssetClass::Futures: return "futures";
        case AssetClass::Commodity: return "commodity";
    }
    // Reached only by a value outside the enumerators; it gives the same fallback as the reverse
    // lookup.
    return "stock";
}

AssetClass asset_class_of_text(std::string_view text) {
    // Each candidate is compared through `asset_class_text`, so the spellings exist once. "forex"
    // fails against four classes and matches the fifth. A new class must be added here too, or its
    // stored text reads as Stock.
    for (AssetClass k : {AssetClass::Crypto, AssetClass::Stock, AssetClass::Fund, AssetClass::Index, AssetClass::Forex,
                         AssetClass::Futures, AssetClass::Commodity})
        if (asset_class_text(k) == text) return k;
    return AssetClass::Stock;
}

// Columns are taken by position, counted from 0, so any SELECT passed here must keep this order.
// One unreadable column fails the whole row.
CacheResult<Symbol> read_symbol_row(const Statement& row) {
    Symbol s;
    auto id = row.column_text(0);
    if (!id) return std::unexpected(id.error());
    auto description = row.column_text(1);
    if (!description) return std::unexpected(description.error());
    auto kind = row.column_text(2);
    if (!kind) return std::unexpected(kind.error());
    auto currency = row.column_text(3);
    if (!currency) return std::unexpected(currency.error());
    auto tick = row.column_real(4);
    if (!tick) return std::unexpected(tick.error());
    auto tz = row.column_text(5);
    if (!tz) return std::unexpected(tz.error());
    auto lot = row.column_real(6);
    if (!lot) return std::unexpected(lot.error());
    s.id = std::move(*id);
    s.description = std::move(*description);
    s.kind = asset_class_of_text(*kind);
    s.currency = std::move(*currency);
    s.tick_size = *tick;
    s.timezone = std::move(*tz);
    s.min_qty = *lot;
    return s;
}

CacheResult<std::vector<Symbol>> load_symbol_directory(const BarCacheHandle& cache) {
    return run_cache_operation(cache, [](CacheDb& db) -> CacheResult<std::vector<Symbol>> {
        auto stmt = db.prepare("SELECT id, description, kind, currency, tick, tz, lot FROM symbols");
        if (!stmt) return std::unexpected(stmt.error());
        std::vector<Symbol> out;
        for (;;) {
            auto row = stmt->step();
            if (!row) return std::unexpected(row.error());
            // A step that succeeds with false means no rows are left, so an empty table gives an
            // empty vector, not an error.
            if (!*row) return out;
            auto s = read_symbol_row(*stmt);
            if (!s) return std::unexpected(s.error());
            out.push_back(std::move(*s));
        }
    });
}

CacheResult<void> replace_source_rows(const BarCacheHandle& cache, std::string_view source,
                                      const std::vector<Symbol>& symbols) {
    return run_cache_operation(cache, [&](CacheDb& db) -> CacheResult<void> {
        auto tx = Transaction::begin(db);
        if (!tx) return std::unexpected(tx.error());
        {
            // Deleting first drops instruments the source no longer lists; an empty `symbols`
            // leaves the source without rows.
            auto del = db.prepare("DELETE FROM symbols WHERE source = ?1");
            if (!del) return std::unexpected(del.error());
            if (auto ok = del->bind_text(1, source); !ok) return ok;
            if (auto ok = del->run(); !ok) return ok;
        }
        {
            auto ins = db.prepare_cached(
                "INSERT OR REPLACE INTO symbols (id, source, description, kind, currency, tick, tz, lot) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
            if (!ins) return std::unexpected(ins.error());
            Statement& s = **ins;
            for (const Symbol& sym : symbols) {
                if (auto ok = s.bind_text(1, sym.id); !ok) return ok;
                if (auto ok = s.bind_text(2, source); !ok) return ok;
                if (auto ok = s.bind_text(3, sym.description); !ok) return ok;
                if (auto ok = s.bind_text(4, asset_class_text(sym.kind)); !ok) return ok;
                if (auto ok = s.bind_text(5, sym.currency); !ok) return ok;
                if (auto ok = s.bind_double(6, sym.tick_size); !ok) return ok;
                if (auto ok = s.bind_text(7, sym.timezone); !ok) return ok;
                if (auto ok = s.bind_double(8, sym.min_qty); !ok) return ok;
                auto done = s.step();
                if (!done) return std::unexpected(done.error());
                // SQLite refuses new bindings on a stepped statement until it is reset, so this
                // must come before the next symbol's binds.
                s.rewind();
            }
        }
        return tx->commit();
    });
}

}  // namespace orv::data
