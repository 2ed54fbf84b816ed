// Keeping the symbol directory in step with the crypto exchanges: the eight
// instrument lists (spot and perpetual futures of five exchanges) are fetched
// one after another, then each list that arrived replaces its source's rows.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.hpp"
#include "base/clock.hpp"
#include "core/symbol.hpp"
#include "data/bar_cache.hpp"
#include "data/http.hpp"
#include "data/rotating_hosts.hpp"
#include "data/source.hpp"

namespace orv::data {

// In fetch and write order; each name is also the `source` of its rows.
enum class ListSource : std::uint8_t { Binance, Bybit, Okx, Coinbase, Kraken, BinancePerp, BybitPerp, OkxPerp };
inline constexpr ListSource kListSources[] = {ListSource::Binance,   ListSource::Bybit,  ListSource::Okx,
                                              ListSource::Coinbase,  ListSource::Kraken, ListSource::BinancePerp,
                                              ListSource::BybitPerp, ListSource::OkxPerp};
std::string_view list_source_name(ListSource source);

// The exchanges' public REST bases ("https://host", no trailing slash).
struct ExchangeHosts {
    std::vector<std::string> binance_spot = binance_spot_bases();
    std::vector<std::string> binance_futures{"https://fapi.binance.com"};
    std::string bybit{"https://api.bybit.com"};
    std::vector<std::string> okx{"https://www.okx.com", "https://aws.okx.com", "https://okx.com"};
    std::string coinbase{"https://api.exchange.coinbase.com"};
    std::string kraken{"https://api.kraken.com"};

    // Every base pointed at one server (tests).
    static ExchangeHosts all_at(const std::string& base);
};

struct SymbolListFetch {
    HttpAgent agent = data_http_agent();
    ExchangeHosts hosts;
};

// One list, parsed. A reply that does not hold the expected list is a failed
// fetch, for every exchange: an error page must not empty a source's rows.
Fetched<std::vector<core::Symbol>> fetch_symbol_list(ListSource source, const SymbolListFetch& fetch);
// Binance's spot pairs in trading.
Fetched<std::vector<core::Symbol>> binance_symbol_list(const SymbolListFetch& fetch);

struct SymbolListsDone {};

// The body of the "symbol-lists" thread: fetch all eight lists, write each
// that arrived, stamp `symbol_lists_at_v2` and say so on `done` when at least
// one arrived; the running flag is cleared at the very end in every case.
void sync_symbol_lists(std::filesystem::path cache_folder, base::Sender<SymbolListsDone> done,
                       std::shared_ptr<std::atomic<bool>> running, const SymbolListFetch& fetch = {},
                       BarCacheRegistry& registry = bar_cache_registry(),
                       const base::Clock& clock = base::system_clock());

}  // namespace orv::data
