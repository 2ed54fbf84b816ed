#include "data/overview/demo_overview.hpp"

#include "core/catalogues.hpp"
#include "data/constituents.hpp"
#include "data/demo.hpp"
#include "data/overview/crypto_sectors.hpp"
#include "data/overview/crypto_symbols.hpp"
#include "data/overview/period_returns.hpp"

#include <cmath>
#include <set>
#include <string_view>
#include <utility>

namespace orv::data {

namespace {

constexpr std::uint64_t kPhi = 0x9e3779b97f4a7c15ull;

std::uint64_t demo_fnv(std::string_view text) {
    std::uint64_t h = 0x14650fb0739d0383ull;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

double demo_unit(std::uint64_t h) {
    std::uint64_t x = h ^ (h >> 31);
    x *= 0xbf58476d1ce4e5b9ull;
    return static_cast<double>(x >> 11) * 0x1.0p-53;
}

// Known sizes in billions of the market's currency.
constexpr std::pair<std::string_view, double> kKnownSizes[] = {
    {"NVDA", 4500}, {"AAPL", 3900},    {"MSFT", 3800},     {"GOOGL", 2900},    {"AMZN", 2400},      {"META", 1800},
    {"AVGO", 1600}, {"TSLA", 1300},    {"BRK-B", 1050},    {"JPM", 800},       {"LLY", 850},        {"WMT", 820},
    {"V", 680},     {"ORCL", 700},     {"MA", 530},        {"XOM", 480},       {"NFLX", 500},       {"COST", 420},
    {"JNJ", 420},   {"RELIANCE", 230}, {"HDFCBANK", 180},  {"TCS", 140},       {"BHARTIARTL", 130}, {"ICICIBANK", 120},
    {"SBIN", 90},   {"INFY", 80},      {"BAJFINANCE", 70}, {"HINDUNILVR", 65}, {"ITC", 60},         {"LT", 58},
    {"MARUTI", 50}, {"M&M", 45},       {"SUNPHARMA", 48},  {"KOTAKBANK", 50},  {"HCLTECH", 52},     {"BTC", 1500},
    {"ETH", 270},   {"BNB", 90},       {"XRP", 74},        {"SOL", 53},        {"TRX", 30},         {"DOGE", 11},
    {"ADA", 7},     {"LINK", 8},       {"HYPE", 18},       {"AVAX", 3.6},      {"SUI", 3.5},        {"XLM", 5.3},
};

struct Entry {
    core::Symbol symbol;
    Constituent constituent;
};

std::vector<Entry> demo_universe(OverviewMarket market) {
    std::vector<Entry> out;
    switch (market) {
        case OverviewMarket::Us:
            for (auto& c : sp500_constituents(builtin_sp500_csv())) {
                core::Symbol s = constituent_symbol(c, c.exchange);
                out.push_back({std::move(s), std::move(c)});
            }
            break;
        case OverviewMarket::India:
            for (auto& c : nifty500_constituents(builtin_nifty500_csv())) {
                core::Symbol s = nse_constituent_symbol(c);
                out.push_back({std::move(s), std::move(c)});
            }
            break;
        case OverviewMarket::Crypto: {
            constexpr std::size_t kCoins = 150;
            std::set<std::string_view> seen;
            for (const CryptoSector& sector : crypto_sectors())
                for (std::string_view base : sector.bases) {
                    if (out.size() == kCoins || !seen.insert(base).second) continue;
                    Constituent c{std::string(base), std::string(base), std::string(sector.name), {}, "BINANCE"};
                    out.push_back({binance_usdt_symbol(base), std::move(c)});
                }
            break;
        }
    }
    return out;
}

double base_size(OverviewMarket market) {
    switch (market) {
        case OverviewMarket::Us: return 30e9;
        case OverviewMarket::India: return 3e9;
        case OverviewMarket::Crypto: return 600e6;
    }
    return 30e9;
}

}  // namespace

// The daily bars of each symbol's one made-up history, as its demo chart
// shows them: more than a year and a day of them, so every period the map
// offers (1Y and YTD too) has its start, and a tile's returns are the ones
// its chart shows.
constexpr std::uint64_t kDemoOverviewDays = 400;

OverviewData demo_overview(OverviewMarket market, std::int64_t now_ms) {
    const std::int64_t now_s = now_ms / 1000;
    const double b = base_size(market);
    const core::ExtendedPhase phase =
        market == OverviewMarket::Us ? core::us_extended_phase(now_s * 1000) : core::ExtendedPhase::Outside;

    OverviewData data;
    std::vector<Entry> universe = demo_universe(market);
    data.items.reserve(universe.size());
    std::vector<std::int64_t> times;
    std::vector<double> closes;
    for (Entry& e : universe) {
        const std::string_view t = e.constituent.symbol;
        const std::uint64_t ft = demo_fnv(t);
        const double u1 = std::max(demo_unit(ft ^ kPhi), 1e-9);
        double size = ((std::pow(-std::log(u1), 1.6)) * 0.5 + 0.12) * b;
        for (const auto& [name, billions] : kKnownSizes)
            if (name == t) size = billions * 1e9;
        // The pair's one tick, as the program's other lists give it.
        if (market == OverviewMarket::Crypto) e.symbol.tick_size = core::crypto_pair_tick(t);
        // The symbol's one price now and as today began, as its charts and quotes show it.
        const auto [p, opened] = demo_quote(e.symbol, now_ms);
        times.clear();
        closes.clear();
        for (const Bar& bar :
             demo_series(e.symbol, core::Timeframe{1, core::TimeUnit::Day}, kDemoOverviewDays, now_ms)) {
            times.push_back(bar.time / 1000);
            closes.push_back(bar.close);
        }
        if (closes.empty()) {
            times.push_back(now_s);
            closes.push_back(p);
        }
        closes.back() = p;
        const double d = (p / opened - 1.0) * 100.0;

        OverviewItem item;
        item.ext_phase = core::ExtendedPhase::Outside;
        if (market == OverviewMarket::Us) {
            const double ext = demo_extended_price(p);
            if (phase != core::ExtendedPhase::Outside && p > 0 && std::isfinite(p) && ext > 0 && std::isfinite(ext)) {
                item.ext_phase = phase;
                item.ext_price = ext;
            }
        }
        item.returns = period_returns(times, closes, p, d, now_s);
        item.symbol = std::make_shared<const core::Symbol>(std::move(e.symbol));
        item.name = std::move(e.constituent.name);
        item.sector = std::move(e.constituent.sector);
        item.industry = std::move(e.constituent.industry);
        item.sparkline = sparkline_points(closes);
        item.ext_base = p;
        item.ext_time = now_s * 1000;
        item.size = size;
        item.price = p;
        data.items.push_back(std::move(item));
    }
    data.source = "Demo";
    data.currency = overview_currency(market);
    data.fetched_at = now_ms;
    data.market = market;
    data.size_basis = SizeBasis::MarketCap;
    return data;
}

}  // namespace orv::data
