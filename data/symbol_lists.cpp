#include "data/symbol_lists.hpp"

#include "base/thread.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <optional>

#include "base/diag.hpp"
#include "base/text.hpp"
#include "data/cache_schema.hpp"
#include "data/exchange_lists.hpp"
#include "data/rotating_hosts.hpp"
#include "data/symbol_dir.hpp"

namespace orv::data {

namespace {

using nlohmann::json;
using core::Symbol;

// The futures list has one base; its remembered index is kept all the same.
std::atomic<unsigned> g_binance_futures_index{0};

const json* member(const json& reply, const char* key) {
    if (!reply.is_object()) return nullptr;
    auto it = reply.find(key);
    return it == reply.end() ? nullptr : &*it;
}

// `result`, then its `list` array.
const json* bybit_list(const json& reply) {
    const json* result = member(reply, "result");
    const json* list = result ? member(*result, "list") : nullptr;
    return list && list->is_array() ? list : nullptr;
}

const json* array_member(const json& reply, const char* key) {
    const json* m = member(reply, key);
    return m && m->is_array() ? m : nullptr;
}

Fetched<std::vector<Symbol>> unexpected_list(const char* text) {
    return std::unexpected(FetchError::failed(text));
}

// The list's usable rows; the refused ones are counted in the diagnostics trail.
std::vector<Symbol> kept_rows(std::string_view exchange, ParsedSymbols parsed) {
    if (parsed.refused > 0)
        base::note_action(fmt::format("{} symbol list: {} instruments with an unusable tick size or lot step left out",
                                      exchange, parsed.refused));
    return std::move(parsed.symbols);
}

}  // namespace

std::string_view list_source_name(ListSource source) {
    switch (source) {
        case ListSource::Binance: return "binance";
        case ListSource::Bybit: return "bybit";
        case ListSource::Okx: return "okx";
        case ListSource::Coinbase: return "coinbase";
        case ListSource::Kraken: return "kraken";
        case ListSource::BinancePerp: return "binance_perp";
        case ListSource::BybitPerp: return "bybit_perp";
        case ListSource::OkxPerp: return "okx_perp";
    }
    return "";
}

ExchangeHosts ExchangeHosts::all_at(const std::string& base) {
    ExchangeHosts h;
    h.binance_spot = {base, base};
    h.binance_futures = {base};
    h.bybit = base;
    h.okx = {base, base, base};
    h.coinbase = base;
    h.kraken = base;
    return h;
}

Fetched<std::vector<Symbol>> binance_symbol_list(const SymbolListFetch& fetch) {
    auto reply = get_rotating_hosts(fetch.agent, fetch.hosts.binance_spot, binance_spot_index(),
                                    "/api/v3/exchangeInfo?symbolStatus=TRADING");
    if (!reply) return std::unexpected(reply.error());
    const json* symbols = array_member(*reply, "symbols");
    if (!symbols) return unexpected_list("Binance: unexpected symbol list");
    return kept_rows("Binance", parse_binance_symbols(*symbols));
}

Fetched<std::vector<Symbol>> fetch_symbol_list(ListSource source, const SymbolListFetch& fetch) {
    const ExchangeHosts& hosts = fetch.hosts;
    switch (source) {
        case ListSource::Binance: return binance_symbol_list(fetch);
        case ListSource::Bybit: {
            auto reply = data_http_get(fetch.agent, hosts.bybit + "/v5/market/instruments-info?category=spot");
            if (!reply) return std::unexpected(reply.error());
            const json* list = bybit_list(*reply);
            if (!list) return unexpected_list("Bybit: unexpected symbol list");
            return kept_rows("Bybit", parse_bybit_spot(*list));
        }
        case ListSource::Okx: {
            auto reply = okx_get(fetch.agent, hosts.okx, "/api/v5/public/instruments?instType=SPOT");
            if (!reply) return std::unexpected(reply.error());
            const json* data = array_member(*reply, "data");
            if (!data) return unexpected_list("OKX: unexpected symbol list");
            return kept_rows("OKX", parse_okx_spot(*data));
        }
        case ListSource::Coinbase: {
            auto reply = data_http_get(fetch.agent, hosts.coinbase + "/products");
            if (!reply) return std::unexpected(reply.error());
            if (!reply->is_array()) return unexpected_list("Coinbase: unexpected symbol list");
            return kept_rows("Coinbase", parse_coinbase_products(*reply));
        }
        case ListSource::Kraken: {
            auto reply = data_http_get(fetch.agent, hosts.kraken + "/0/public/AssetPairs");
            if (!reply) return std::unexpected(reply.error());
            const json* result = member(*reply, "result");
            if (!result || !result->is_object()) return unexpected_list("Kraken: unexpected symbol list");
            return kept_rows("Kraken", parse_kraken_asset_pairs(*result));
        }
        case ListSource::BinancePerp: {
            auto reply =
                get_rotating_hosts(fetch.agent, hosts.binance_futures, g_binance_futures_index, "/fapi/v1/exchangeInfo");
            if (!reply) return std::unexpected(reply.error());
            const json* symbols = array_member(*reply, "symbols");
            if (!symbols) return unexpected_list("Binance: unexpected futures list");
            return kept_rows("Binance futures", parse_binance_perpetuals(*symbols));
        }
        case ListSource::BybitPerp: {
            auto reply =
                data_http_get(fetch.agent, hosts.bybit + "/v5/market/instruments-info?category=linear&limit=1000");
            if (!reply) return std::unexpected(reply.error());
            const json* list = bybit_list(*reply);
            if (!list) return unexpected_list("Bybit: unexpected futures list");
            return kept_rows("Bybit futures", parse_bybit_linear(*list));
        }
        case ListSource::OkxPerp: {
            auto reply = okx_get(fetch.agent, hosts.okx, "/api/v5/public/instruments?instType=SWAP");
            if (!reply) return std::unexpected(reply.error());
            const json* data = array_member(*reply, "data");
            if (!data) return unexpected_list("OKX: unexpected futures list");
            return kept_rows("OKX futures", parse_okx_swaps(*data));
        }
    }
    return unexpected_list("unknown symbol list");
}

void sync_symbol_lists(std::filesystem::path cache_folder, base::Sender<SymbolListsDone> done,
                       std::shared_ptr<std::atomic<bool>> running, const SymbolListFetch& fetch,
                       BarCacheRegistry& registry, const base::Clock& clock) {
    {
        auto cache = registry.open(cache_folder);
        if (cache) {
            // Every request finishes before the first write, so the cache is
            // busy only for the short write phase.
            std::vector<std::optional<std::vector<Symbol>>> lists;
            for (ListSource source : kListSources) {
                auto list = fetch_symbol_list(source, fetch);
                lists.push_back(list ? std::optional(std::move(*list)) : std::nullopt);
            }
            bool any = false;
            for (std::size_t i = 0; i < lists.size(); ++i) {
                if (!lists[i]) continue;  // a failed fetch keeps the source's rows
                any = true;
                (void)replace_source_rows(*cache, list_source_name(kListSources[i]), *lists[i]);
            }
            if (any) {
                const std::string stamp = base::integer_text(clock.now_ms());
                (void)run_cache_operation(*cache,
                                          [&](CacheDb& db) { return set_cache_meta(db, kSymbolListsAtKey, stamp); });
                (void)done.send(SymbolListsDone{});
            }
        }
    }
    // Last of all, so a new synchronisation may start only once this one let go.
    done = base::Sender<SymbolListsDone>();
    cache_folder.clear();
    running->store(false);
}

bool refresh_symbol_lists(const std::filesystem::path& cache_folder, std::int64_t max_age_ms,
                          base::Sender<SymbolListsDone> done, std::shared_ptr<std::atomic<bool>> running,
                          SymbolListFetch fetch, const base::Clock& clock) {
    // A missing, unreadable or unparsable stamp means the lists are stale.
    if (auto cache = bar_cache_for(cache_folder)) {
        auto stamp = run_cache_operation(*cache, [](CacheDb& db) { return get_cache_meta(db, kSymbolListsAtKey); });
        if (stamp && *stamp) {
            if (auto at = base::parse_integer(**stamp); at && clock.now_ms() - *at <= max_age_ms) return false;
        }
    }
    bool expected = false;
    if (!running->compare_exchange_strong(expected, true)) return false;
    try {
        base::NamedThread t("symbol-lists", [folder = cache_folder, done = std::move(done), running,
                                             fetch = std::move(fetch)]() mutable {
            sync_symbol_lists(folder, std::move(done), running, fetch);
        });
        t.detach();
    } catch (const std::system_error&) {
        running->store(false);
        return false;
    }
    return true;
}

}  // namespace orv::data
