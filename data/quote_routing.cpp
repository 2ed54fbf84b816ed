/*
 * Decides where a symbol's quote comes from and swaps crypto symbols that the symbol directory
 * does not list. The routing answer depends on the credentials configured at the moment of the
 * call, so it can change from one call to the next. The replacement step works from the directory
 * kept in the bar cache; without one it hands the list back as it came.
 */
#include "data/quote_routing.hpp"

#include "core/index_futures.hpp"
#include "core/markets.hpp"
#include "core/symbol_text.hpp"
#include "data/bar_cache.hpp"
#include "data/builder.hpp"
#include "data/exchange_lists.hpp"
#include "data/providers/json_lenient.hpp"
#include "data/symbol_dir.hpp"

#include <algorithm>

namespace orv::data {

bool uses_yahoo_quotes(const core::Symbol& symbol) {
    const std::string_view ex = core::symbol_exchange(symbol.id);
    for (std::string_view other : {"BINANCE", "BYBIT", "OKX", "COINBASE", "KRAKEN", "OANDA", "IBKR", "TASTYTRADE"})
        if (ex == other) return false;
    // U.S. shares leave Yahoo once Alpaca credentials exist, Indian shares once an Upstox token
    // does; neither setting affects the other market.
    if (core::is_us_stock_exchange(ex) || core::is_indian_exchange(ex)) {
        const ProviderCredentials creds = current_credentials();
        if (core::is_indian_exchange(ex)) return !creds.upstox_token.has_value();
        return !creds.alpaca.has_value();
    }
    return true;
}

std::optional<std::pair<double, double>> daily_snapshot_quote(const core::Symbol& symbol) {
    auto tf = core::parse_timeframe_text("1D");
    if (!tf) return std::nullopt;
    auto bars = data_source_for(symbol, false)->latest(symbol, *tf, 2);
    if (!bars || bars->empty()) return std::nullopt;
    const Bar& newest = bars->back();
    // Daily closes of 100 and then 103 give (103, 100). A lone bar that opened at 101 and closed
    // at 103 gives (103, 101).
    const double prev = bars->size() >= 2 ? (*bars)[bars->size() - 2].close : newest.open;
    return std::pair{newest.close, prev};
}

std::optional<std::string_view> index_future_spec(std::string_view id) {
    if (const core::IndexFuture* f = core::index_future_of(id)) return f->root;
    return std::nullopt;
}

std::vector<core::Symbol> publish_symbol_details(std::vector<core::Symbol> symbols,
                                                 const std::filesystem::path& cache_folder, bool demo,
                                                 const HubEventSink& sink) {
    auto crypto = [](const core::Symbol& s) { return s.kind == core::AssetClass::Crypto; };
    if (demo || std::none_of(symbols.begin(), symbols.end(), crypto)) return symbols;
    std::vector<core::Symbol> directory;
    if (auto cache = bar_cache_for(cache_folder)) {
        if (auto loaded = load_symbol_directory(*cache)) directory = std::move(*loaded);
    }
    std::optional<std::unordered_map<std::string, core::Symbol>> lookup;
    for (core::Symbol& s : symbols) {
        if (!crypto(s) || core::symbol_ticker(s.id).ends_with(".P")) continue;
        const std::string_view ex = core::symbol_exchange(s.id);
        if (ex != "OKX" && ex != "BYBIT" && ex != "KRAKEN" && ex != "BINANCE" && ex != "COINBASE") continue;
        const std::string prefix = std::string(ex) + ":";
        bool listed = false, loaded = false;
        for (const core::Symbol& d : directory) {
            listed = listed || d.id == s.id;
            loaded = loaded || d.id.starts_with(prefix);
        }
        // A symbol counts as unlisted only when the directory holds at least one id of its
        // exchange; otherwise its absence proves nothing and it stays.
        if (listed || !loaded) continue;
        std::string base;
        // The description wins over the ticker: "btc / usdt" gives "btc", upper-cased below to
        // match the lookup's keys.
        if (auto slash = s.description.find(" / "); slash != std::string::npos) {
            base = s.description.substr(0, slash);
        } else if (auto split = split_quote_currency(core::symbol_ticker(s.id))) {
            base = std::string(split->first);
        } else {
            continue;
        }
        for (char& c : base)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!lookup) lookup = crypto_base_lookup(directory);
        auto it = lookup->find(base);
        if (it == lookup->end()) continue;
        // Sent before the assignment, because the event carries both the old symbol and its
        // replacement.
        emit_hub_event(sink, ev::SymbolDetails{s, it->second});
        s = it->second;
    }
    return symbols;
}

}  // namespace orv::data
