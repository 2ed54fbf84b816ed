#include "data/overview/crypto_overview.hpp"

#include "base/text.hpp"
#include "core/symbol_text.hpp"
#include "data/bar_cache.hpp"
#include "data/exchange_lists.hpp"
#include "data/overview/crypto_sectors.hpp"
#include "data/overview/crypto_symbols.hpp"
#include "data/overview/period_returns.hpp"
#include "data/providers/crypto/day_prices.hpp"
#include "data/rotating_hosts.hpp"
#include "data/symbol_dir.hpp"
#include "data/symbol_lists.hpp"

#include "data/json.hpp"

#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>
#include <thread>

namespace orv::data {

namespace {

using nlohmann::json;

constexpr std::size_t kCoinUniverse = 150;
constexpr int kClosesWorkers = 6;
constexpr std::int64_t kClosesStaleMs = 3'600'000;
constexpr std::int64_t kRecentBarSeconds = 345'599;
constexpr std::string_view kNoCoinPrices = "No coin prices came this time. Try again in a minute.";

struct ClosesCacheSlot {
    std::mutex m;
    std::optional<DailyClosesCache> cache;
};

ClosesCacheSlot& closes_cache() {
    static ClosesCacheSlot slot;
    return slot;
}

double kline_close(const json& row) {
    if (!row.is_array() || row.size() < 5) return std::numeric_limits<double>::quiet_NaN();
    const json& c = row[4];
    if (c.is_number()) return c.get<double>();
    if (c.is_string()) {
        if (auto v = base::parse_number(c.get_ref<const std::string&>())) return *v;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

std::int64_t kline_time(const json& row) {
    if (!row.is_array() || row.empty()) return 0;
    const json& t = row[0];
    if (t.is_number_integer()) return t.get<std::int64_t>() / 1000;
    if (t.is_number_unsigned() && t.get<std::uint64_t>() <= std::uint64_t(INT64_MAX))
        return std::int64_t(t.get<std::uint64_t>() / 1000);
    return 0;
}

std::string_view pair_of(const core::Symbol& s) {
    constexpr std::string_view kPrefix = "BINANCE:";
    return std::string_view(s.id).starts_with(kPrefix) ? std::string_view(s.id).substr(kPrefix.size())
                                                       : std::string_view();
}

}  // namespace

std::vector<std::string> stale_daily_closes(std::span<const std::string> pairs, const DailyClosesCache* cache,
                                            std::int64_t now_ms) {
    std::vector<std::string> out;
    for (const std::string& p : pairs) {
        if (cache) {
            const auto it = cache->find(p);
            if (it != cache->end() && now_ms - it->second.fetched_at < kClosesStaleMs) continue;
        }
        out.push_back(p);
    }
    return out;
}

DailyCloses parse_daily_closes(std::string symbol, const json& reply) {
    DailyCloses out{std::move(symbol), {}, {}};
    if (!reply.is_array()) return out;
    out.times.reserve(reply.size());
    out.closes.reserve(reply.size());
    for (const json& row : reply) {
        out.times.push_back(kline_time(row));
        out.closes.push_back(kline_close(row));
    }
    return out;
}

void binance_daily_closes(DailyClosesWork& work, const OverviewConfig& config) {
    for (;;) {
        const std::size_t i = work.next.fetch_add(1);
        if (i >= work.names.size()) return;
        const std::string& name = work.names[i];
        auto reply = get_rotating_hosts(config.agent, config.exchanges.binance_spot, binance_spot_index(),
                                        "/api/v3/klines?symbol=" + name + "&interval=1d&limit=400");
        if (!reply) continue;
        DailyCloses got = parse_daily_closes(name, *reply);
        std::lock_guard lock(work.m);
        work.results.push_back(std::move(got));
    }
}

void clear_daily_closes_cache() {
    std::lock_guard lock(closes_cache().m);
    closes_cache().cache.reset();
}

Fetched<OverviewData> overview_assembly(const std::filesystem::path& cache_folder, const OverviewConfig& config) {
    std::vector<core::Symbol> directory;
    if (auto cache = bar_cache_for(cache_folder))
        if (auto dir = load_symbol_directory(*cache)) directory = std::move(*dir);
    if (std::ranges::none_of(directory, [](const core::Symbol& s) { return s.id.starts_with("BINANCE:"); })) {
        SymbolListFetch fetch{config.agent, config.exchanges};
        if (auto list = binance_symbol_list(fetch))
            for (auto& s : *list) directory.push_back(std::move(s));
    }
    const auto lookup = crypto_base_lookup(directory);

    const std::int64_t now_s = config.clock->now_ms() / 1000;
    auto reply =
        get_rotating_hosts(config.agent, config.exchanges.binance_spot, binance_spot_index(), "/api/v3/ticker/24hr");
    if (!reply) return std::unexpected(std::move(reply.error()));
    std::vector<TickerRow> tickers = reply->is_array() ? parse_binance_tickers(*reply) : std::vector<TickerRow>{};
    std::ranges::stable_sort(tickers,
                             [](const TickerRow& a, const TickerRow& b) { return a.quote_volume > b.quote_volume; });
    if (tickers.size() > kCoinUniverse) tickers.resize(kCoinUniverse);

    std::vector<OverviewItem> items;
    items.reserve(tickers.size());
    for (const TickerRow& t : tickers) {
        OverviewItem item;
        const auto found = lookup.find(t.base);
        item.symbol = std::make_shared<const core::Symbol>(
            found != lookup.end() ? found->second : binance_usdt_symbol(t.base, t.last_price));
        item.name = t.base;
        item.sector = std::string(crypto_sector_of(base::ascii_upper(t.base)));
        item.size = t.quote_volume;
        item.price = t.last_price;
        item.returns[0] = t.change_pct;
        items.push_back(std::move(item));
    }
    std::vector<std::string> pairs;
    for (const OverviewItem& item : items)
        if (auto p = pair_of(*item.symbol); !p.empty()) pairs.emplace_back(p);
    std::vector<core::Symbol> elsewhere;
    for (const core::Symbol& s : directory)
        if (core::symbol_exchange(s.id) != "BINANCE") elsewhere.push_back(s);
    const auto fallback = crypto_base_lookup(elsewhere);

    // Trading-day prices on a side thread while the daily closes are fetched here.
    crypto::CryptoConfig crypto_config;
    crypto_config.agent = config.agent;
    crypto_config.rest = config.exchanges;
    crypto_config.clock = config.clock;
    std::optional<std::jthread> side;
    crypto::DayOpenLastMap day;
    try {
        side.emplace([&] { day = crypto::fetch_trading_day_prices(pairs, crypto_config); });
    } catch (const std::system_error&) {
        // Without the side thread the items keep their 24-hour figures.
    }
    const std::int64_t now_ms = config.clock->now_ms();
    std::vector<std::string> stale;
    {
        std::lock_guard lock(closes_cache().m);
        stale = stale_daily_closes(pairs, closes_cache().cache ? &*closes_cache().cache : nullptr, now_ms);
    }
    DailyClosesWork work;
    work.names = stale;
    {
        std::vector<std::jthread> workers;
        try {
            for (int i = 0; i < kClosesWorkers; ++i) workers.emplace_back([&] { binance_daily_closes(work, config); });
        } catch (const std::system_error&) {
            if (workers.empty()) binance_daily_closes(work, config);
        }
    }
    std::map<std::string, std::pair<std::vector<std::int64_t>, std::vector<double>>, std::less<>> history;
    {
        std::lock_guard lock(closes_cache().m);
        auto& cache = closes_cache().cache;
        if (!cache) cache.emplace();
        for (DailyCloses& r : work.results)
            (*cache)[r.symbol] = DailyClosesEntry{std::move(r.times), std::move(r.closes), now_ms};
        for (const std::string& p : pairs)
            if (auto it = cache->find(p); it != cache->end()) history[p] = {it->second.times, it->second.closes};
    }
    side.reset();  // joins

    for (OverviewItem& item : items) {
        const std::string_view pair = pair_of(*item.symbol);
        if (pair.empty()) continue;
        if (const auto d = day.find(std::string(pair)); d != day.end()) {
            item.quote_symbol = std::string(pair);
            item.price = d->second.last;
            if (const auto h = history.find(pair);
                h != history.end() && !h->second.first.empty() && now_s - h->second.first.back() <= kRecentBarSeconds) {
                const PeriodReturns r =
                    period_returns(h->second.first, h->second.second, d->second.last, std::nullopt, now_s);
                for (std::size_t k = 0; k < r.size(); ++k)
                    if (std::isfinite(r[k])) item.returns[k] = r[k];
                item.sparkline = sparkline_points(h->second.second);
            }
            item.returns[0] = (d->second.last / d->second.open - 1.0) * 100.0;
        } else if (const auto f = fallback.find(item.name); f != fallback.end()) {
            item.symbol = std::make_shared<const core::Symbol>(f->second);
        }
    }
    if (items.empty()) return std::unexpected(FetchError::failed(std::string(kNoCoinPrices)));
    OverviewData data;
    data.items = std::move(items);
    data.source = "Binance 24h volume";
    data.currency = "USD";
    data.fetched_at = config.clock->now_ms();
    data.market = OverviewMarket::Crypto;
    data.size_basis = SizeBasis::Volume24h;
    return data;
}

}  // namespace orv::data
