#include "data/overview/movers.hpp"
#include "core/markets.hpp"

#include "core/catalogues.hpp"
#include "data/demo.hpp"
#include "data/http.hpp"
#include "data/overview/crypto_symbols.hpp"
#include "data/overview/yahoo_quotes.hpp"
#include "data/providers/yahoo/ticker.hpp"
#include "data/rotating_hosts.hpp"

#include "data/json.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

namespace orv::data {

namespace {

using nlohmann::json;

constexpr std::size_t kMostMovers = 30;

constexpr std::string_view kNseMovers[] = {
    "RELIANCE",   "TCS",        "HDFCBANK",   "ICICIBANK",  "INFY",       "BHARTIARTL", "ITC",        "SBIN",
    "LT",         "HINDUNILVR", "KOTAKBANK",  "AXISBANK",   "BAJFINANCE", "MARUTI",     "SUNPHARMA",  "HCLTECH",
    "TITAN",      "ASIANPAINT", "WIPRO",      "ULTRACEMCO", "NTPC",       "POWERGRID",  "ONGC",       "TATAMOTORS",
    "TATASTEEL",  "JSWSTEEL",   "M&M",        "ADANIENT",   "ADANIPORTS", "COALINDIA",  "BAJAJFINSV", "NESTLEIND",
    "TECHM",      "GRASIM",     "HINDALCO",   "CIPLA",      "DRREDDY",    "BRITANNIA",  "EICHERMOT",  "HEROMOTOCO",
    "APOLLOHOSP", "DIVISLAB",   "INDUSINDBK", "SBILIFE",    "HDFCLIFE",   "TATACONSUM", "BAJAJ-AUTO", "SHRIRAMFIN",
    "TRENT",      "BEL"};

constexpr std::string_view kDemoCrypto[] = {"BTCUSDT", "ETHUSDT",  "SOLUSDT",  "XRPUSDT", "DOGEUSDT",
                                            "ADAUSDT", "LINKUSDT", "AVAXUSDT", "DOTUSDT", "LTCUSDT"};
constexpr std::string_view kDemoUs[] = {"AAPL", "MSFT", "NVDA", "AMZN", "GOOGL", "META", "TSLA", "AMD", "NFLX", "JPM"};

constexpr std::string_view kStableBases[] = {"DAI",  "EUR",  "PAX",  "USDC", "TUSD",
                                             "BUSD", "USDP", "USDE", "AEUR", "FDUSD"};

// A text that is wholly a decimal number (optional exponent).
std::optional<double> decimal_text(const json& v) {
    if (!v.is_string()) return std::nullopt;
    const std::string& s = v.get_ref<const std::string&>();
    double out = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out, std::chars_format::general);
    if (ec != std::errc() || p != end || !std::isfinite(out)) return std::nullopt;
    return out;
}

// IEEE 754 total order as a signed integer key.
std::int64_t total_order_key(double x) {
    const auto b = std::bit_cast<std::int64_t>(x);
    return b < 0 ? b ^ INT64_MAX : b;
}

std::string mover_error_text(const FetchError& e) { return fetch_error_text(e); }

// A ticker as the services write them: 1 to 32 letters, digits and ".-^=&";
// anything else (a page of text, markup) is no row.
bool plausible_ticker(std::string_view t) {
    if (t.empty() || t.size() > 32) return false;
    return std::ranges::all_of(t, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '^' || c == '=' || c == '&';
    });
}

// A price and a day's change that some instrument could have: a price above 0
// and below a trillion, a change above -100 % (nothing falls by more than all
// of it) and at most a ten-thousandfold rise. A row outside them is a broken
// reply, not a mover, and would lead every list.
bool plausible_mover(double price, double change_pct) {
    return std::isfinite(price) && price > 0.0 && price < 1e12 && std::isfinite(change_pct) && change_pct > -100.0 &&
           change_pct <= 1e6;
}

// A company name longer than any real one is not shown; the ticker stands in.
constexpr std::size_t kMaxMoverName = 200;

core::Symbol mover_stock(std::string id, std::string_view name, const char* currency, double tick) {
    core::Symbol s;
    s.id = std::move(id);
    s.description = std::string(name);
    s.kind = core::AssetClass::Stock;
    s.currency = currency;
    s.tick_size = tick;
    s.min_qty = 0.0;
    s.timezone = std::string(core::exchange_time_zone(s.id));
    return s;
}

}  // namespace

std::optional<core::Symbol> us_mover_symbol(std::string_view exchange_code, std::string_view ticker,
                                            std::string_view name) {
    const std::string_view exchange = yahoo_exchange_name(exchange_code);
    if (exchange.empty()) return std::nullopt;
    return mover_stock(std::string(exchange) + ":" + std::string(ticker), name, "USD", 0.01);
}

core::Symbol nse_mover_symbol(std::string_view ticker) {
    return mover_stock("NSE:" + std::string(ticker), {}, "INR", 0.05);
}

std::vector<MoverRow> parse_binance_24h_movers(const json& tickers) {
    std::vector<MoverRow> out;
    if (!tickers.is_array()) return out;
    for (const json& t : tickers) {
        if (!t.is_object()) continue;
        const auto sym = t.find("symbol");
        if (sym == t.end() || !sym->is_string()) continue;
        const std::string& pair = sym->get_ref<const std::string&>();
        if (pair.size() <= 4 || !pair.ends_with("USDT") || !plausible_ticker(pair)) continue;
        const std::string_view base = std::string_view(pair).substr(0, pair.size() - 4);
        if (std::ranges::find(kStableBases, base) != std::end(kStableBases) || base.ends_with("UP")) continue;
        if (base.size() >= 4 && (base.ends_with("DOWN") || base.ends_with("BULL") || base.ends_with("BEAR"))) continue;
        auto field = [&](const char* key) -> std::optional<double> {
            const auto it = t.find(key);
            return it == t.end() ? std::nullopt : decimal_text(*it);
        };
        const auto last = field("lastPrice");
        const auto volume = field("quoteVolume");
        const auto change = field("priceChangePercent");
        if (!last || !volume || !(*last > 0) || !(*volume > 0) || !change || !plausible_mover(*last, *change)) continue;
        out.push_back({binance_mover_symbol(pair, *last), *last, *change, *volume / *last});
    }
    return out;
}

std::optional<MoverRow> parse_mover_row(const json& q) {
    if (!q.is_object()) return std::nullopt;
    const auto sym = q.find("symbol");
    if (sym == q.end() || !sym->is_string()) return std::nullopt;
    const std::string& ticker = sym->get_ref<const std::string&>();
    if (!plausible_ticker(ticker)) return std::nullopt;
    auto text = [&](const char* key) -> const std::string* {
        const auto it = q.find(key);
        return it != q.end() && it->is_string() && it->get_ref<const std::string&>().size() <= kMaxMoverName
                   ? &it->get_ref<const std::string&>()
                   : nullptr;
    };
    const std::string* name = text("shortName");
    if (!name) name = text("longName");
    if (!name) name = &ticker;
    const std::string* code = text("exchange");
    auto symbol = us_mover_symbol(code ? *code : std::string_view(), ticker, *name);
    if (!symbol) return std::nullopt;
    // Checked as history rows are: a price that is no price drops the row,
    // a change or volume that is no number reads as none.
    const auto price = q.find("regularMarketPrice");
    if (price == q.end() || !price->is_number()) return std::nullopt;
    const double last = price->get<double>();
    if (!std::isfinite(last) || !(last > 0)) return std::nullopt;
    auto number = [&](const char* key) {
        const auto it = q.find(key);
        const double v = it != q.end() && it->is_number() ? it->get<double>() : 0.0;
        return std::isfinite(v) ? v : 0.0;
    };
    const double volume = number("regularMarketVolume");
    if (!plausible_mover(last, number("regularMarketChangePercent"))) return std::nullopt;
    return MoverRow{std::move(*symbol), last, number("regularMarketChangePercent"), volume >= 0 ? volume : 0.0};
}

std::vector<MoverRow> nse_mover_rows(const QuoteMap& quotes) {
    std::vector<MoverRow> out;
    for (std::string_view ticker : kNseMovers) {
        const auto it = quotes.find(yahoo_nse_ticker(ticker));
        if (it == quotes.end()) continue;
        const auto pc = derive_prev_close(it->second, true);
        if (!pc) continue;
        const double volume = std::isfinite(it->second.volume) ? it->second.volume : 0.0;
        const double change = (pc->first / pc->second - 1.0) * 100.0;
        if (!plausible_mover(pc->first, change)) continue;
        out.push_back({nse_mover_symbol(ticker), pc->first, change, volume});
    }
    return out;
}

void sort_movers(std::vector<MoverRow>& rows, MoverList list) {
    auto key = [list](const MoverRow& r) {
        switch (list) {
            case MoverList::Gainers: return total_order_key(r.change_pct);
            case MoverList::Losers: return total_order_key(r.change_pct);
            case MoverList::MostActive: return total_order_key(r.price * r.volume);
        }
        return std::int64_t(0);
    };
    if (list == MoverList::Losers)
        std::ranges::stable_sort(rows, [&](const MoverRow& a, const MoverRow& b) { return key(a) < key(b); });
    else std::ranges::stable_sort(rows, [&](const MoverRow& a, const MoverRow& b) { return key(a) > key(b); });
    if (rows.size() > kMostMovers) rows.resize(kMostMovers);
}

std::vector<MoverRow> demo_mover_rows(MoverMarket market, std::int64_t now_ms) {
    std::vector<MoverRow> out;
    for (int i = 0; i < 10; ++i) {
        core::Symbol s;
        switch (market) {
            case MoverMarket::Crypto:
                // The pair's one tick, as the program's other lists give it.
                s = binance_mover_symbol(kDemoCrypto[i]);
                s.tick_size = core::crypto_pair_tick(kDemoCrypto[i].substr(0, kDemoCrypto[i].size() - 4));
                break;
            case MoverMarket::Us: s = *us_mover_symbol("NMS", kDemoUs[i], kDemoUs[i]); break;
            case MoverMarket::India: s = nse_mover_symbol(kNseMovers[i]); break;
        }
        const auto [last, prev] = demo_quote(s, now_ms);
        out.push_back({std::move(s), last, (last / prev - 1.0) * 100.0, (i + 1) * 1'000'000.0});
    }
    return out;
}

std::expected<MoversRows, std::string> load_movers(MoverMarket market, MoverList list, bool demo,
                                                   const OverviewConfig& config) {
    MoversRows out;
    if (demo) {
        out.rows = demo_mover_rows(market, demo_now_ms(*config.clock));
        sort_movers(out.rows, list);
        return out;
    }
    switch (market) {
        case MoverMarket::Crypto: {
            auto reply = get_rotating_hosts(config.agent, config.exchanges.binance_spot, binance_spot_index(),
                                            "/api/v3/ticker/24hr");
            if (!reply) return std::unexpected(mover_error_text(reply.error()));
            // An error page is no market: it must not read as a day without movers.
            if (!reply->is_array()) return std::unexpected("Binance didn't send a list this time. Try again later.");
            out.rows = parse_binance_24h_movers(*reply);
            sort_movers(out.rows, list);
            return out;
        }
        case MoverMarket::Us: {
            const char* screener = list == MoverList::Gainers  ? "day_gainers"
                                   : list == MoverList::Losers ? "day_losers"
                                                               : "most_actives";
            const std::string url = yahoo_bases()[yahoo_host_index() % 2] +
                                    "/v1/finance/screener/predefined/saved?scrIds=" + screener + "&count=30";
            auto reply = data_http_get(config.agent, url);
            if (!reply) return std::unexpected(mover_error_text(reply.error()));
            if (const json* quotes = yahoo_screener_quotes(*reply))
                for (const json& q : *quotes)
                    if (auto row = parse_mover_row(q)) out.rows.push_back(std::move(*row));
            if (out.rows.empty()) return std::unexpected("Yahoo didn't send a list this time. Try again later.");
            return out;
        }
        case MoverMarket::India: {
            std::vector<std::string> symbols;
            for (std::string_view t : kNseMovers) symbols.push_back(yahoo_nse_ticker(t));
            out.rows = nse_mover_rows(fetch_spark_quotes(symbols, "5d", config.agent));
            if (out.rows.empty()) return std::unexpected("Yahoo didn't send prices this time. Try again later.");
            const bool ranked = std::ranges::any_of(out.rows, [](const MoverRow& r) { return r.volume > 0; });
            if (list == MoverList::MostActive && !ranked) {
                // Without volumes there is nothing to rank by: the list keeps its own order, and says so.
                out.note = std::string(kByListOrder);
                if (out.rows.size() > kMostMovers) out.rows.resize(kMostMovers);
            } else {
                sort_movers(out.rows, list);
            }
            return out;
        }
    }
    return std::unexpected("This list isn't available.");
}

void movers_job(const req::LoadMovers& request, bool demo, const HubEventSink& sink, const OverviewConfig& config) {
    ev::Movers event;
    event.request_id = request.request_id;
    const auto market = static_cast<MoverMarket>(request.movers_market);
    const auto list = static_cast<MoverList>(request.list);
    if (request.movers_market > 2 || request.list > 2) {
        event.error = "This list isn't available.";
    } else if (auto r = load_movers(market, list, demo, config)) {
        event.rows = std::make_shared<const MoversRows>(std::move(*r));
    } else {
        event.error = std::move(r.error());
    }
    emit_hub_event(sink, std::move(event));
}

}  // namespace orv::data
