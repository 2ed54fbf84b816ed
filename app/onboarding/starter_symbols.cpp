/*
 * Turns a market choice into ready-made symbol records, built from constant tables and the core
 * catalogues. Stocks and forex pairs are assembled here through make_starter_symbol, while crypto
 * and commodities are copied from core::crypto_majors and core::commodity_futures by matching a
 * key. starter_symbols does the building, and the functions below it take the first entry, test an
 * id or join several markets. Nothing is cached, so each call builds its lists anew and the caller
 * owns the result.
 */
#include "app/onboarding/starter_symbols.hpp"

#include "app/ui/icons.hpp"
#include "core/catalogues.hpp"

namespace orv::app {
namespace {

using core::AssetClass;

struct NamedTicker {
    std::string_view ticker, name;
};
constexpr std::string_view kCryptoStarters[] = {"BTC", "ETH", "SOL", "BNB", "XRP", "DOGE", "ADA"};
constexpr NamedTicker kUsStarters[] = {{"AAPL", "Apple Inc."},         {"MSFT", "Microsoft Corporation"},
                                       {"NVDA", "NVIDIA Corporation"}, {"AMZN", "Amazon.com, Inc."},
                                       {"GOOGL", "Alphabet Inc."},     {"META", "Meta Platforms, Inc."},
                                       {"TSLA", "Tesla, Inc."}};
constexpr NamedTicker kIndianStarters[] = {{"RELIANCE", "Reliance Industries"},  {"HDFCBANK", "HDFC Bank"},
                                           {"TCS", "Tata Consultancy Services"}, {"BHARTIARTL", "Bharti Airtel"},
                                           {"ICICIBANK", "ICICI Bank"},          {"INFY", "Infosys"},
                                           {"SBIN", "State Bank of India"}};
struct ForexStarter {
    std::string_view pair, description;
    double tick;
};
// The tick is held per pair because it differs by quote currency: the yen pair has 0.001, the
// others 0.00001.
constexpr ForexStarter kForexStarters[] = {
    {"EURUSD", "Euro / U.S. Dollar", 0.00001},
    {"GBPUSD", "British Pound / U.S. Dollar", 0.00001},
    {"USDJPY", "U.S. Dollar / Japanese Yen", 0.001},
    {"USDCHF", "U.S. Dollar / Swiss Franc", 0.00001},
    {"AUDUSD", "Australian Dollar / U.S. Dollar", 0.00001},
    {"USDCAD", "U.S. Dollar / Canadian Dollar", 0.00001},
    {"NZDUSD", "New Zealand Dollar / U.S. Dollar", 0.00001},
};
// These ids are compared as whole strings with the ids in core::commodity_futures, so exchange
// prefix and suffix must match exactly. An entry without a match is left out with no error, which
// makes the list shorter.
constexpr std::string_view kCommodityStarters[] = {"COMEX:GC1!", "COMEX:SI1!", "NYMEX:CL1!", "ICEEUR:BRN1!",
                                                   "NYMEX:NG1!", "COMEX:HG1!", "CBOT:ZC1!"};

}  // namespace

std::string_view market_display_name(MarketChoice m) {
    switch (m) {
        case MarketChoice::Crypto: return "Crypto";
        case MarketChoice::UsMarkets: return "US Markets";
        case MarketChoice::IndianMarkets: return "Indian Markets";
        case MarketChoice::Forex: return "Forex";
        case MarketChoice::Commodities: return "Commodities";
    }
    // Reached when the value is none of the enumerators, for example after a cast from a bad
    // integer; market_icon likewise falls back to a glyph there.
    return "";
}

char32_t market_icon(MarketChoice m) {
    switch (m) {
        case MarketChoice::Crypto: return icon::kCurrencyBtc;
        case MarketChoice::UsMarkets: return icon::kCurrencyDollar;
        case MarketChoice::IndianMarkets: return icon::kCurrencyInr;
        case MarketChoice::Forex: return icon::kArrowsPage;
        case MarketChoice::Commodities: return icon::kDrop;
    }
    return icon::kCurrencyBtc;
}

core::Symbol make_starter_symbol(std::string_view id, std::string_view description, core::AssetClass kind,
                                 std::string_view currency, double tick_size) {
    core::Symbol s;
    s.id = id;
    s.description = description;
    s.kind = kind;
    s.currency = currency;
    s.tick_size = tick_size;
    s.min_qty = 0.0;
    // Derived from the id, so the id must carry its exchange prefix, as in "NSE:INFY".
    s.timezone = core::exchange_time_zone(id);
    return s;
}

std::vector<core::Symbol> starter_symbols(MarketChoice m) {
    std::vector<core::Symbol> out;
    switch (m) {
        case MarketChoice::Crypto:
            // The starter table drives the outer loop, so the result keeps the table's order and
            // not the catalogue's. A base the catalogue lacks adds nothing.
            for (std::string_view base : kCryptoStarters)
                for (const core::CryptoMajor& major : core::crypto_majors())
                    if (major.base == base) out.push_back(core::crypto_major_pair(major));
            break;
        case MarketChoice::UsMarkets:
            for (const auto& [ticker, name] : kUsStarters)
                out.push_back(
                    make_starter_symbol("NASDAQ:" + std::string(ticker), name, AssetClass::Stock, "USD", 0.01));
            break;
        case MarketChoice::IndianMarkets:
            for (const auto& [ticker, name] : kIndianStarters)
                out.push_back(make_starter_symbol("NSE:" + std::string(ticker), name, AssetClass::Stock, "INR", 0.05));
            break;
        case MarketChoice::Forex:
            // The quote currency is cut out of the pair's name: "USDJPY" gives "JPY" from position
            // 3. A new pair therefore has to be written as two three-letter codes.
            for (const auto& [pair, description, tick] : kForexStarters)
                out.push_back(make_starter_symbol("FX:" + std::string(pair), description, AssetClass::Forex,
                                                  pair.substr(3, 3), tick));
            break;
        case MarketChoice::Commodities: {
            // Held in a local so that the catalogue is fetched once and not again for each id in
            // the table.
            const std::vector<core::Symbol> futures = core::commodity_futures();
            for (std::string_view id : kCommodityStarters)
                for (const auto& f : futures)
                    if (f.id == id) {
                        out.push_back(f);
                        break;
                    }
            break;
        }
    }
    return out;
}

// An empty list gives a default Symbol, so a caller can recognise that case by its fields and
// front() is never called on an empty vector.
core::Symbol first_starter_symbol(MarketChoice m) {
    std::vector<core::Symbol> list = starter_symbols(m);
    return list.empty() ? core::Symbol{} : std::move(list.front());
}

// Rebuilds each market's list until a match ends the search, so it costs more than a lookup. With
// no markets given it returns true.
bool not_in_starter_symbols(std::span<const MarketChoice> markets, std::string_view id) {
    for (MarketChoice m : markets)
        for (const auto& s : starter_symbols(m))
            if (s.id == id) return false;
    return true;
}

std::vector<core::Symbol> market_starter_symbols(std::span<const MarketChoice> markets) {
    std::vector<core::Symbol> out;
    // Markets are joined in the order given and repeats are kept: a market passed twice adds its
    // symbols twice. Moving out of the list is fine because it is a temporary that lives until the
    // loop over it ends.
    for (MarketChoice m : markets)
        for (auto& s : starter_symbols(m)) out.push_back(std::move(s));
    return out;
}

}  // namespace orv::app
