/*
 * Downloads the instrument lists of the exchanges, turns each reply into symbols and stores them
 * in the bar cache. `sync_symbol_lists` drives it: `fetch_symbol_list` picks the address, the path
 * inside the reply and the row parser for a source, and `read_list` or `read_kraken_pairs` does
 * the parsing. Fetching all lists comes first, then writing, then the stamp and the message on
 * `done`. A source that fails is skipped without stopping the others. The `running` flag, set by
 * `refresh_symbol_lists` before the thread starts, is cleared here as the last step.
 */
#include "data/symbol_lists.hpp"

#include "base/thread.hpp"

#include <fmt/format.h>
#include "data/json.hpp"

#include <algorithm>
#include <optional>

#include "base/diag.hpp"
#include "base/text.hpp"
#include "data/cache_schema.hpp"
#include "data/exchange_lists.hpp"
#include "data/reply_json.hpp"
#include "data/rotating_hosts.hpp"
#include "data/symbol_dir.hpp"

namespace orv::data {

namespace {

using core::Symbol;
using nlohmann::json;

// The futures list has one base; its remembered index is kept all the same.
std::atomic<unsigned> g_binance_futures_index{0};

Fetched<std::vector<Symbol>> unexpected_list(const char* text) { return std::unexpected(FetchError::failed(text)); }

// The list's usable rows; the refused ones are counted in the diagnostics trail.
std::vector<Symbol> kept_rows(std::string_view exchange, ParsedSymbols parsed) {
    // Refused rows don't fail the list: with 3 refused out of 500, the other 497 are kept and one
    // note gives the count.
    if (parsed.refused > 0)
        base::note_action(fmt::format("{} symbol list: {} instruments with an unusable tick size or lot step left out",
                                      exchange, parsed.refused));
    // A member of a parameter is not moved implicitly on return, so without `std::move` the whole
    // list would be copied.
    return std::move(parsed.symbols);
}

// Reads the list at `path` of a reply one element at a time: instrument lists
// run to megabytes, and a tree of the whole reply would take several times that.
Fetched<std::vector<Symbol>> read_list(const Fetched<std::string>& reply, std::string_view exchange,
                                       std::initializer_list<std::string_view> path, ListRow (*row)(const json&),
                                       const char* unexpected) {
    // A failed request keeps its own kind and text; only a reply that arrived but can't be read
    // gets the `unexpected` wording.
    if (!reply) return std::unexpected(reply.error());
    ParsedSymbols parsed;
    auto found = for_each_reply_element(*reply, path, ListShape::Array,
                                        [&](std::string_view, json&& element) { add_row(parsed, row(element)); });
    // An unreadable reply and a missing list end the same way, and rows gathered before the
    // failure are dropped. A partial list must not get through, because `replace_source_rows`
    // deletes the source's old rows before inserting.
    if (!found || !*found) return unexpected_list(unexpected);
    return kept_rows(exchange, std::move(parsed));
}

// Kraken's pairs are the values of the `result` object, taken in key order
// (the last of a repeated key), as a parsed tree of the reply keeps them.
Fetched<std::vector<Symbol>> read_kraken_pairs(const Fetched<std::string>& reply) {
    if (!reply) return std::unexpected(reply.error());
    std::vector<std::pair<std::string, ListRow>> rows;
    auto found = for_each_reply_element(
        *reply, {"result"}, ListShape::Object,
        [&](std::string_view key, json&& element) { rows.emplace_back(std::string(key), kraken_pair_row(element)); });
    if (!found || !*found) return unexpected_list("Kraken: unexpected symbol list");
    // The sort must be stable: equal keys keep their reply order, which is how the loop below
    // knows which one came last.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ParsedSymbols parsed;
    // A row is added only when the next key differs or there is none. For sorted keys A, B, B the
    // rows at 0 and 2 are added and the one at 1 is skipped. Skipped duplicates never reach
    // `add_row`, so they can't affect the refused count.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (i + 1 == rows.size() || rows[i + 1].first != rows[i].first) add_row(parsed, std::move(rows[i].second));
    return kept_rows("Kraken", std::move(parsed));
}

}  // namespace

// These names are stored in the `source` column and select the rows to delete on the next refresh.
// Renaming one would leave the rows under the old name behind.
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

// OKX gets the base three times, as many entries as its default host list has.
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

// Spot and futures requests each pass their own remembered index, since an index into one host
// list says nothing about the other.
Fetched<std::vector<Symbol>> binance_symbol_list(const SymbolListFetch& fetch) {
    return read_list(get_rotating_hosts_text(fetch.agent, fetch.hosts.binance_spot, binance_spot_index(),
                                             "/api/v3/exchangeInfo?symbolStatus=TRADING"),
                     "Binance", {"symbols"}, binance_spot_row, "Binance: unexpected symbol list");
}

Fetched<std::vector<Symbol>> fetch_symbol_list(ListSource source, const SymbolListFetch& fetch) {
    const ExchangeHosts& hosts = fetch.hosts;
    switch (source) {
        case ListSource::Binance: return binance_symbol_list(fetch);
        case ListSource::Bybit:
            return read_list(data_http_get_text(fetch.agent, hosts.bybit + "/v5/market/instruments-info?category=spot"),
                             "Bybit", {"result", "list"}, bybit_spot_row, "Bybit: unexpected symbol list");
        case ListSource::Okx:
            return read_list(okx_get_text(fetch.agent, hosts.okx, "/api/v5/public/instruments?instType=SPOT"), "OKX",
                             {"data"}, okx_spot_row, "OKX: unexpected symbol list");
        case ListSource::Coinbase:
            // The empty path means the array is the reply itself, not a member inside it.
            return read_list(data_http_get_text(fetch.agent, hosts.coinbase + "/products"), "Coinbase", {},
                             coinbase_row, "Coinbase: unexpected symbol list");
        case ListSource::Kraken:
            // Kraken needs its own reader because its pairs are members of an object, where
            // `read_list` expects an array.
            return read_kraken_pairs(data_http_get_text(fetch.agent, hosts.kraken + "/0/public/AssetPairs"));
        case ListSource::BinancePerp:
            return read_list(get_rotating_hosts_text(fetch.agent, hosts.binance_futures, g_binance_futures_index,
                                                     "/fapi/v1/exchangeInfo"),
                             "Binance futures", {"symbols"}, binance_perpetual_row, "Binance: unexpected futures list");
        case ListSource::BybitPerp:
            return read_list(
                data_http_get_text(fetch.agent, hosts.bybit + "/v5/market/instruments-info?category=linear&limit=1000"),
                "Bybit futures", {"result", "list"}, bybit_linear_row, "Bybit: unexpected futures list");
        case ListSource::OkxPerp:
            return read_list(okx_get_text(fetch.agent, hosts.okx, "/api/v5/public/instruments?instType=SWAP"),
                             "OKX futures", {"data"}, okx_swap_row, "OKX: unexpected futures list");
    }
    return unexpected_list("unknown symbol list");
}

void sync_symbol_lists(std::filesystem::path cache_folder, base::Sender<SymbolListsDone> done,
                       std::shared_ptr<std::atomic<bool>> running, const SymbolListFetch& fetch,
                       BarCacheRegistry& registry, const base::Clock& clock) {
    {
        // When the cache can't be opened nothing is downloaded, stamped or sent, but the flag is
        // still cleared below. The block also lets go of the cache handle before that happens.
        auto cache = registry.open(cache_folder);
        if (cache) {
            // Every request finishes before the first write, so the cache is
            // busy only for the short write phase.
            std::vector<std::optional<std::vector<Symbol>>> lists;
            for (ListSource source : kListSources) {
                auto list = fetch_symbol_list(source, fetch);
                // A failed fetch still pushes an empty entry, so positions match `kListSources`.
                // If Bybit fails, `lists[1]` is empty and `lists[2]` is still OKX.
                lists.push_back(list ? std::optional(std::move(*list)) : std::nullopt);
            }
            bool any = false;
            for (std::size_t i = 0; i < lists.size(); ++i) {
                if (!lists[i]) continue;  // a failed fetch keeps the source's rows
                any = true;
                (void)replace_source_rows(*cache, list_source_name(kListSources[i]), *lists[i]);
            }
            // If every fetch failed the old stamp stays, so the next staleness check still finds
            // the lists out of date and can start another download.
            if (any) {
                // Taken after the downloads and writes, so the age is measured from the end of the
                // run. It is stored as text that `parse_list_stamp` reads back.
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
    // Until this store, `refresh_symbol_lists` finds the flag set and starts no second download.
    running->store(false);
}

}  // namespace orv::data
