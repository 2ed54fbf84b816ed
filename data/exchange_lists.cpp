#include "data/exchange_lists.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/text.hpp"

namespace orv::data {

namespace {

using nlohmann::json;
using core::AssetClass;
using core::Symbol;

constexpr double kDefaultTick = 0.01;

// A JSON string parsed as a decimal float, or a JSON number; anything else is missing.
std::optional<double> number_field(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) return base::parse_number(it->get_ref<const std::string&>());
    return std::nullopt;
}

const std::string* text_field(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return nullptr;
    return &it->get_ref<const std::string&>();
}

bool text_is(const json& obj, const char* key, std::string_view value) {
    const std::string* t = text_field(obj, key);
    return t && *t == value;
}

double tick_or_default(std::optional<double> v) { return v && *v > 0 ? *v : kDefaultTick; }
double step_or_zero(std::optional<double> v) { return v && *v > 0 ? *v : 0.0; }

Symbol crypto(std::string id, std::string_view base, std::string_view quote, double tick, double lot,
              bool perpetual) {
    Symbol s;
    s.id = std::move(id);
    s.description = std::string(base) + " / " + std::string(quote);
    if (perpetual) {
        s.id += ".P";
        s.description += " Perpetual";
    }
    s.kind = AssetClass::Crypto;
    s.currency = std::string(quote);
    s.tick_size = tick;
    s.min_qty = lot;
    s.timezone = "UTC";
    return s;
}

// The first filter object of that type, if any.
const json* first_filter(const json& filters, std::string_view type) {
    for (const json& f : filters)
        if (f.is_object() && text_is(f, "filterType", type)) return &f;
    return nullptr;
}

template <class Parse>
std::vector<Symbol> parse_all(const json& list, Parse parse) {
    std::vector<Symbol> out;
    if (!list.is_array()) return out;
    out.reserve(list.size());
    for (const json& element : list)
        if (auto s = parse(element)) out.push_back(std::move(*s));
    return out;
}

std::optional<Symbol> bybit_element(const json& e, bool linear) {
    if (!e.is_object() || !text_is(e, "status", "Trading")) return std::nullopt;
    if (linear && !text_is(e, "contractType", "LinearPerpetual")) return std::nullopt;
    const std::string* symbol = text_field(e, "symbol");
    const std::string* base = text_field(e, "baseCoin");
    const std::string* quote = text_field(e, "quoteCoin");
    if (!symbol || !base || !quote) return std::nullopt;
    std::optional<double> tick, lot;
    if (auto pf = e.find("priceFilter"); pf != e.end() && pf->is_object()) tick = number_field(*pf, "tickSize");
    if (linear)
        if (auto lf = e.find("lotSizeFilter"); lf != e.end() && lf->is_object()) lot = number_field(*lf, "qtyStep");
    return crypto("BYBIT:" + *symbol, *base, *quote, tick_or_default(tick), step_or_zero(lot), linear);
}

using base::ascii_upper;

constexpr std::array<std::string_view, 30> kStablecoins = {
    "USDT", "USDC", "USDE",  "DAI",  "FDUSD", "USDS", "PYUSD", "TUSD", "USDD", "USD1",
    "RLUSD", "FRAX", "USDP", "GUSD", "LUSD",  "SUSD", "EURC",  "EURT", "USDG", "USDY",
    "USDF", "BFUSD", "USD0", "GHO",  "CRVUSD", "USDX", "AUSD", "USDAI", "BUSD", "USX"};
constexpr std::array<std::string_view, 9> kAssetBacked = {"XAUT", "PAXG", "USYC", "USTB", "OUSG",
                                                          "JAAA", "BUIDL", "KAU", "KAG"};
constexpr std::array<std::string_view, 22> kWrapped = {
    "WBTC", "WETH", "WBETH", "WSTETH", "WEETH", "WBNB", "WSOL",  "STETH", "RETH", "CBBTC", "CBETH",
    "JITOSOL", "SOLVBTC", "MSOL", "LBTC", "BNSOL", "METH", "EZETH", "RSETH", "TBTC", "CLBTC", "SUSDE"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& table, std::string_view s) {
    for (auto t : table)
        if (t == s) return true;
    return false;
}

bool excluded_base(std::string_view received) {
    const std::string upper = ascii_upper(received);
    if (listed(kStablecoins, upper) || listed(kAssetBacked, upper) || listed(kWrapped, upper)) return true;
    if (upper.find("USD") != std::string::npos) return true;
    // Leveraged tokens, told by their upper-case endings as received.
    if (received.size() >= 2 && received.ends_with("UP")) return true;
    if (received.size() >= 4 && received.ends_with("DOWN")) return true;
    return false;
}

int quote_rank(std::string_view currency) {
    if (currency == "USDT") return 0;
    if (currency == "USD") return 1;
    if (currency == "USDC") return 2;
    return 9;
}

int exchange_rank(std::string_view id) {
    auto colon = id.find(':');
    std::string_view exchange = colon == std::string_view::npos ? std::string_view{} : id.substr(0, colon);
    if (exchange == "BINANCE") return 0;
    if (exchange == "COINBASE") return 1;
    if (exchange == "BYBIT") return 2;
    if (exchange == "OKX") return 3;
    if (exchange == "KRAKEN") return 4;
    return 9;
}

}  // namespace

std::optional<Symbol> parse_binance_exchange_info(const json& e) {
    if (!e.is_object()) return std::nullopt;
    const std::string* symbol = text_field(e, "symbol");
    const std::string* base = text_field(e, "baseAsset");
    const std::string* quote = text_field(e, "quoteAsset");
    auto filters = e.find("filters");
    if (!symbol || !base || !quote || filters == e.end() || !filters->is_array()) return std::nullopt;
    std::optional<double> tick;
    if (const json* pf = first_filter(*filters, "PRICE_FILTER")) tick = number_field(*pf, "tickSize");
    return crypto("BINANCE:" + *symbol, *base, *quote, tick_or_default(tick),
                  step_or_zero(parse_binance_filters(e)), false);
}

std::optional<double> parse_binance_filters(const json& e) {
    if (!e.is_object()) return std::nullopt;
    auto filters = e.find("filters");
    if (filters == e.end() || !filters->is_array()) return std::nullopt;
    const json* lot = first_filter(*filters, "LOT_SIZE");
    if (!lot) return std::nullopt;
    return number_field(*lot, "stepSize");
}

std::vector<Symbol> parse_binance_symbols(const json& symbols) {
    return parse_all(symbols, [](const json& e) { return parse_binance_exchange_info(e); });
}

std::vector<Symbol> parse_binance_perpetuals(const json& symbols) {
    return parse_all(symbols, [](const json& e) -> std::optional<Symbol> {
        if (!e.is_object() || !text_is(e, "contractType", "PERPETUAL") || !text_is(e, "status", "TRADING"))
            return std::nullopt;
        auto s = parse_binance_exchange_info(e);
        if (s) {
            s->id += ".P";
            s->description += " Perpetual";
        }
        return s;
    });
}

std::vector<Symbol> parse_bybit_spot(const json& list) {
    return parse_all(list, [](const json& e) { return bybit_element(e, false); });
}

std::vector<Symbol> parse_bybit_linear(const json& list) {
    return parse_all(list, [](const json& e) { return bybit_element(e, true); });
}

std::vector<Symbol> parse_okx_spot(const json& data) {
    return parse_all(data, [](const json& e) -> std::optional<Symbol> {
        if (!e.is_object() || !text_is(e, "state", "live")) return std::nullopt;
        const std::string* base = text_field(e, "baseCcy");
        const std::string* quote = text_field(e, "quoteCcy");
        if (!base || !quote) return std::nullopt;
        return crypto("OKX:" + *base + *quote, *base, *quote, tick_or_default(number_field(e, "tickSz")), 0, false);
    });
}

std::vector<Symbol> parse_okx_swaps(const json& data) {
    return parse_all(data, [](const json& e) -> std::optional<Symbol> {
        if (!e.is_object() || !text_is(e, "state", "live")) return std::nullopt;
        const std::string* uly = text_field(e, "uly");
        if (!uly) return std::nullopt;
        auto dash = uly->find('-');
        if (dash == std::string::npos) return std::nullopt;
        std::string base = uly->substr(0, dash), quote = uly->substr(dash + 1);
        if (quote != "USDT" && quote != "USDC") return std::nullopt;
        return crypto("OKX:" + base + quote, base, quote, tick_or_default(number_field(e, "tickSz")), 0, true);
    });
}

std::vector<Symbol> parse_coinbase_products(const json& products) {
    return parse_all(products, [](const json& e) -> std::optional<Symbol> {
        if (!e.is_object() || !text_is(e, "status", "online")) return std::nullopt;
        if (auto d = e.find("trading_disabled"); d != e.end() && d->is_boolean() && d->get<bool>())
            return std::nullopt;
        const std::string* base = text_field(e, "base_currency");
        const std::string* quote = text_field(e, "quote_currency");
        if (!base || !quote) return std::nullopt;
        return crypto("COINBASE:" + *base + *quote, *base, *quote,
                      tick_or_default(number_field(e, "quote_increment")), 0, false);
    });
}

std::vector<Symbol> parse_kraken_asset_pairs(const json& result) {
    std::vector<Symbol> out;
    if (!result.is_object()) return out;
    for (const json& e : result) {
        if (!e.is_object()) continue;
        if (const std::string* status = text_field(e, "status"))
            if (*status != "online" && *status != "limit_only" && *status != "post_only") continue;
        const std::string* wsname = text_field(e, "wsname");
        if (!wsname) continue;
        auto slash = wsname->find('/');
        if (slash == std::string::npos) continue;
        std::string base = wsname->substr(0, slash), quote = wsname->substr(slash + 1);
        if (base == "XBT") base = "BTC";
        int decimals = 2;
        if (auto d = e.find("pair_decimals"); d != e.end() && d->is_number_integer()) {
            if (d->is_number_unsigned()) {
                auto v = d->get<std::uint64_t>();
                if (v <= std::uint64_t(std::numeric_limits<std::int32_t>::max())) decimals = int(v);
            } else {
                auto v = d->get<std::int64_t>();
                if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
                    decimals = int(v);
            }
        }
        double tick = tick_or_default(std::pow(10.0, -double(decimals)));
        out.push_back(crypto("KRAKEN:" + base + quote, base, quote, tick, 0, false));
    }
    return out;
}

std::vector<TickerRow> parse_binance_tickers(const json& tickers) {
    std::vector<TickerRow> out;
    if (!tickers.is_array()) return out;
    for (const json& e : tickers) {
        if (!e.is_object()) continue;
        const std::string* symbol = text_field(e, "symbol");
        if (!symbol || symbol->size() <= 3 || !symbol->ends_with("USDT")) continue;
        auto volume = number_field(e, "quoteVolume");
        auto last = number_field(e, "lastPrice");
        auto change = number_field(e, "priceChangePercent");
        if (!volume || !last || !change) continue;
        std::string base = symbol->substr(0, symbol->size() - 4);
        if (!(*volume > 0) || !(*last > 0) || base.empty()) continue;
        if (excluded_base(base)) continue;
        out.push_back(TickerRow{std::move(base), *volume, *last, *change});
    }
    return out;
}

std::pair<int, int> listing_preference(const Symbol& symbol) {
    return {quote_rank(symbol.currency), exchange_rank(symbol.id)};
}

std::unordered_map<std::string, Symbol> crypto_base_lookup(const std::vector<Symbol>& symbols) {
    std::unordered_map<std::string, Symbol> out;
    for (const Symbol& s : symbols) {
        if (s.kind != AssetClass::Crypto) continue;
        auto split = s.description.find(" / ");
        if (split == std::string::npos) continue;
        std::string base(base::trim(std::string_view(s.description).substr(0, split)));
        std::string_view quote = base::trim(std::string_view(s.description).substr(split + 3));
        if (quote != "USD" && quote != "USDT" && quote != "USDC") continue;
        if (base == "XBT") base = "BTC";
        if (base == "XDG") base = "DOGE";
        base = ascii_upper(base);
        auto it = out.find(base);
        if (it == out.end())
            out.emplace(std::move(base), s);
        else if (listing_preference(s) < listing_preference(it->second))
            it->second = s;
    }
    return out;
}

}  // namespace orv::data
