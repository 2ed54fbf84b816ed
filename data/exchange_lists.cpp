/*
 * Turns the JSON instrument lists of several crypto exchanges into Symbol rows, and Binance ticker
 * JSON into ticker rows. parse_list walks a list and hands each element to the row function it was
 * given, which picks out names and increments and builds the symbol through crypto_row. An element
 * ends as a symbol, a silent skip or a refusal, and add_row counts the refusals.
 * crypto_base_lookup later picks one preferred listing per base currency. It reads base and quote
 * back out of the description that crypto_row writes, so both must agree on that text.
 */
#include "data/exchange_lists.hpp"
#include "core/symbol_text.hpp"

#include "data/json.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include "base/text.hpp"

namespace orv::data {

namespace {

using core::AssetClass;
using core::Symbol;
using nlohmann::json;

constexpr double kDefaultTick = 0.01;
// Price and quantity increments outside this range are no real market's; the
// charts, the order tickets and the symbol search would divide or round by them.
constexpr double kSmallestIncrement = 1e-16;
constexpr double kLargestIncrement = 1e9;
// Matches kSmallestIncrement: 16 decimals stand for a tick of 1e-16.
constexpr int kMostPairDecimals = 16;

// Both ends of the range are allowed. Zero and negative values fail the lower bound.
bool usable_increment(double v) { return std::isfinite(v) && v >= kSmallestIncrement && v <= kLargestIncrement; }

// A tick size or lot step as the exchange gave it.
struct Increment {
    // Absent lets the caller fall back to a default, while Unusable makes the row functions refuse
    // the whole row. The value means something only when the state is Usable.
    enum State { Absent, Usable, Unusable } state = Absent;
    double value = 0;
};

// A JSON number or a decimal text. With `zero_means_absent` a zero is the
// exchange's "no increment" (Binance's disabled filters, lot steps of 0).
Increment increment_field(const json& obj, const char* key, bool zero_means_absent) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return {};
    std::optional<double> v;
    if (it->is_number()) v = it->get<double>();
    else if (it->is_string()) v = base::parse_number(it->get_ref<const std::string&>());
    // Must come before the range check, which would turn a zero into Unusable. "0.00" is Absent
    // with the flag set and Unusable without it.
    if (v && *v == 0 && zero_means_absent) return {};
    // Text that does not parse, and a value of another JSON type, leave v empty and end here too.
    if (!v || !usable_increment(*v)) return {Increment::Unusable, 0};
    return {Increment::Usable, *v};
}

// A JSON string parsed as a decimal float, or a JSON number; anything else is missing.
std::optional<double> number_field(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) return base::parse_number(it->get_ref<const std::string&>());
    return std::nullopt;
}

// The pointer refers into obj, so it is valid only while that JSON value lives unchanged. Null
// covers both a missing key and a value that is not a string.
const std::string* text_field(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return nullptr;
    return &it->get_ref<const std::string&>();
}

bool text_is(const json& obj, const char* key, std::string_view value) {
    const std::string* t = text_field(obj, key);
    return t && *t == value;
}

// Unusable also falls back here, so callers that must refuse such a row have to test the state
// first.
double tick_or_default(const Increment& v) { return v.state == Increment::Usable ? v.value : kDefaultTick; }
double step_or_zero(const Increment& v) { return v.state == Increment::Usable ? v.value : 0.0; }

// Refused means the element was wanted but its increments cannot be used; add_row counts it. A
// skipped row has neither symbol nor flag and leaves no trace in the result.
ListRow refused_row() { return {std::nullopt, true}; }
ListRow skipped_row() { return {}; }

// With id "BYBIT:BTCUSDT", base BTC, quote USDT and perpetual set, this gives id "BYBIT:BTCUSDT.P"
// and description "BTC / USDT Perpetual". The " / " separator is what crypto_base_lookup splits
// on. A lot of 0 stands for no known quantity step.
Symbol crypto_row(std::string id, std::string_view base, std::string_view quote, double tick, double lot,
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

// A spot or perpetual row whose only increment is the tick size in `tick_key`.
ListRow row_with_tick(const json& e, const char* tick_key, std::string id, std::string_view base,
                      std::string_view quote, bool perpetual) {
    Increment tick = increment_field(e, tick_key, false);
    if (tick.state == Increment::Unusable) return refused_row();
    return {crypto_row(std::move(id), base, quote, tick_or_default(tick), 0, perpetual)};
}

// The first filter object of that type, if any.
const json* first_filter(const json& filters, std::string_view type) {
    for (const json& f : filters)
        if (f.is_object() && text_is(f, "filterType", type)) return &f;
    return nullptr;
}

// Serves both Bybit lists; linear adds the contract type check, the quantity step and the
// perpetual naming. A missing priceFilter leaves the tick Absent, which becomes the default, but a
// tickSize of zero refuses the row.
ListRow bybit_element(const json& e, bool linear) {
    if (!e.is_object() || !text_is(e, "status", "Trading")) return skipped_row();
    if (linear && !text_is(e, "contractType", "LinearPerpetual")) return skipped_row();
    const std::string* symbol = text_field(e, "symbol");
    const std::string* base = text_field(e, "baseCoin");
    const std::string* quote = text_field(e, "quoteCoin");
    if (!symbol || !base || !quote) return skipped_row();
    Increment tick, lot;
    if (auto pf = e.find("priceFilter"); pf != e.end() && pf->is_object())
        tick = increment_field(*pf, "tickSize", false);
    // Spot rows never read a lot step, so their min_qty stays 0.
    if (linear)
        if (auto lf = e.find("lotSizeFilter"); lf != e.end() && lf->is_object())
            lot = increment_field(*lf, "qtyStep", true);
    if (tick.state == Increment::Unusable || lot.state == Increment::Unusable) return refused_row();
    return {crypto_row("BYBIT:" + *symbol, *base, *quote, tick_or_default(tick), step_or_zero(lot), linear)};
}

// One Binance `symbols` element: the first PRICE_FILTER's tick (0 is a
// disabled filter) and the first LOT_SIZE's step.
ListRow binance_element(const json& e) {
    if (!e.is_object()) return skipped_row();
    const std::string* symbol = text_field(e, "symbol");
    const std::string* base = text_field(e, "baseAsset");
    const std::string* quote = text_field(e, "quoteAsset");
    auto filters = e.find("filters");
    if (!symbol || !base || !quote || filters == e.end() || !filters->is_array()) return skipped_row();
    Increment tick, lot;
    if (const json* pf = first_filter(*filters, "PRICE_FILTER")) tick = increment_field(*pf, "tickSize", true);
    if (const json* lf = first_filter(*filters, "LOT_SIZE")) lot = increment_field(*lf, "stepSize", true);
    if (tick.state == Increment::Unusable || lot.state == Increment::Unusable) return refused_row();
    return {crypto_row("BINANCE:" + *symbol, *base, *quote, tick_or_default(tick), step_or_zero(lot), false)};
}

using base::ascii_upper;

// Entries must be upper case, because excluded_base compares upper-cased text with them. Keep the
// array size equal to the number of entries: a larger size would add empty entries that match an
// empty name.
constexpr std::array<std::string_view, 30> kStablecoins = {
    "USDT",  "USDC",  "USDE", "DAI",  "FDUSD",  "USDS", "PYUSD", "TUSD",  "USDD", "USD1",
    "RLUSD", "FRAX",  "USDP", "GUSD", "LUSD",   "SUSD", "EURC",  "EURT",  "USDG", "USDY",
    "USDF",  "BFUSD", "USD0", "GHO",  "CRVUSD", "USDX", "AUSD",  "USDAI", "BUSD", "USX"};
constexpr std::array<std::string_view, 9> kAssetBacked = {"XAUT", "PAXG",  "USYC", "USTB", "OUSG",
                                                          "JAAA", "BUIDL", "KAU",  "KAG"};
constexpr std::array<std::string_view, 22> kWrapped = {
    "WBTC",    "WETH",    "WBETH", "WSTETH", "WEETH", "WBNB", "WSOL",  "STETH", "RETH", "CBBTC", "CBETH",
    "JITOSOL", "SOLVBTC", "MSOL",  "LBTC",   "BNSOL", "METH", "EZETH", "RSETH", "TBTC", "CLBTC", "SUSDE"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& table, std::string_view s) {
    for (auto t : table)
        if (t == s) return true;
    return false;
}

bool excluded_base(std::string_view received) {
    const std::string upper = ascii_upper(received);
    if (listed(kStablecoins, upper) || listed(kAssetBacked, upper) || listed(kWrapped, upper)) return true;
    // Catches dollar-named tokens the tables do not list. The tables are still needed for names
    // without these letters, such as DAI or EURC.
    if (upper.find("USD") != std::string::npos) return true;
    // Leveraged tokens, told by their upper-case endings as received.
    if (received.size() >= 2 && received.ends_with("UP")) return true;
    if (received.size() >= 4 && received.ends_with("DOWN")) return true;
    return false;
}

// Lower is better; a currency not named here gets 9 and sorts last.
int quote_rank(std::string_view currency) {
    if (currency == "USDT") return 0;
    if (currency == "USD") return 1;
    if (currency == "USDC") return 2;
    return 9;
}

int exchange_rank(std::string_view id) {
    const std::string_view exchange = core::symbol_exchange(id);
    if (exchange == "BINANCE") return 0;
    if (exchange == "COINBASE") return 1;
    if (exchange == "BYBIT") return 2;
    if (exchange == "OKX") return 3;
    if (exchange == "KRAKEN") return 4;
    return 9;
}

}  // namespace

// Gives nullopt for skipped and refused elements alike, so the caller cannot tell them apart.
std::optional<Symbol> parse_binance_exchange_info(const json& e) { return binance_element(e).symbol; }

// Returns only the LOT_SIZE step. A zero step is Unusable here, so it gives nullopt just as a
// missing filter does.
std::optional<double> parse_binance_filters(const json& e) {
    if (!e.is_object()) return std::nullopt;
    auto filters = e.find("filters");
    if (filters == e.end() || !filters->is_array()) return std::nullopt;
    const json* lot = first_filter(*filters, "LOT_SIZE");
    if (!lot) return std::nullopt;
    Increment step = increment_field(*lot, "stepSize", false);
    if (step.state != Increment::Usable) return std::nullopt;
    return step.value;
}

void add_row(ParsedSymbols& out, ListRow row) {
    if (row.refused) ++out.refused;
    else if (row.symbol) out.symbols.push_back(std::move(*row.symbol));
}

ListRow binance_spot_row(const json& e) { return binance_element(e); }

// binance_element reads neither contract type nor status, so both are checked first. It also
// builds the row under its spot name, so the perpetual suffixes are added afterwards and must stay
// the same as those in crypto_row.
ListRow binance_perpetual_row(const json& e) {
    if (!e.is_object() || !text_is(e, "contractType", "PERPETUAL") || !text_is(e, "status", "TRADING"))
        return skipped_row();
    ListRow row = binance_element(e);
    if (row.symbol) {
        row.symbol->id += ".P";
        row.symbol->description += " Perpetual";
    }
    return row;
}

ListRow bybit_spot_row(const json& e) { return bybit_element(e, false); }
ListRow bybit_linear_row(const json& e) { return bybit_element(e, true); }

ListRow okx_spot_row(const json& e) {
    if (!e.is_object() || !text_is(e, "state", "live")) return skipped_row();
    const std::string* base = text_field(e, "baseCcy");
    const std::string* quote = text_field(e, "quoteCcy");
    if (!base || !quote) return skipped_row();
    return row_with_tick(e, "tickSz", "OKX:" + *base + *quote, *base, *quote, false);
}

// Base and quote come from splitting uly at its first dash: "BTC-USDT" gives "OKX:BTCUSDT.P". A
// text with a second dash keeps it in the quote, fails the comparison below and is skipped.
ListRow okx_swap_row(const json& e) {
    if (!e.is_object() || !text_is(e, "state", "live")) return skipped_row();
    const std::string* uly = text_field(e, "uly");
    if (!uly) return skipped_row();
    auto dash = uly->find('-');
    if (dash == std::string::npos) return skipped_row();
    std::string base = uly->substr(0, dash), quote = uly->substr(dash + 1);
    if (quote != "USDT" && quote != "USDC") return skipped_row();
    return row_with_tick(e, "tickSz", "OKX:" + base + quote, base, quote, true);
}

ListRow coinbase_row(const json& e) {
    if (!e.is_object() || !text_is(e, "status", "online")) return skipped_row();
    // Only a boolean true drops the row; a missing flag or one of another type does not.
    if (auto d = e.find("trading_disabled"); d != e.end() && d->is_boolean() && d->get<bool>()) return skipped_row();
    const std::string* base = text_field(e, "base_currency");
    const std::string* quote = text_field(e, "quote_currency");
    if (!base || !quote) return skipped_row();
    return row_with_tick(e, "quote_increment", "COINBASE:" + *base + *quote, *base, *quote, false);
}

ListRow kraken_pair_row(const json& e) {
    if (!e.is_object()) return skipped_row();
    // A missing status is accepted here, unlike in the OKX and Coinbase rows.
    if (const std::string* status = text_field(e, "status"))
        if (*status != "online" && *status != "limit_only" && *status != "post_only") return skipped_row();
    const std::string* wsname = text_field(e, "wsname");
    if (!wsname) return skipped_row();
    auto slash = wsname->find('/');
    if (slash == std::string::npos) return skipped_row();
    // "XBT/USD" becomes base BTC and quote USD, giving the id "KRAKEN:BTCUSD".
    std::string base = wsname->substr(0, slash), quote = wsname->substr(slash + 1);
    if (base == "XBT") base = "BTC";
    // Whole decimal counts only; any other form keeps the default two.
    int decimals = 2;
    if (auto d = e.find("pair_decimals"); d != e.end() && d->is_number_integer()) {
        // Unsigned values are compared as unsigned, so a huge count cannot wrap to a negative or
        // small number before the test. After this check the narrowing to int is lossless.
        const bool in_range = d->is_number_unsigned()
                                  ? d->get<std::uint64_t>() <= kMostPairDecimals
                                  : d->get<std::int64_t>() >= 0 && d->get<std::int64_t>() <= kMostPairDecimals;
        if (!in_range) return refused_row();
        decimals = int(d->get<std::int64_t>());
    }
    // The tick is ten to the minus decimals: 5 gives 0.00001, and the default 2 gives 0.01.
    return {crypto_row("KRAKEN:" + base + quote, base, quote, std::pow(10.0, -double(decimals)), 0, false)};
}

ParsedSymbols parse_list(const json& list, ListShape shape, ListRow (*row)(const json&)) {
    ParsedSymbols out;
    // A list of the wrong shape gives an empty result with no refusals, the same as an empty list.
    if (shape == ListShape::Array ? !list.is_array() : !list.is_object()) return out;
    out.symbols.reserve(list.size());
    // For a JSON object this visits the member values; the keys are not passed on.
    for (const json& element : list) add_row(out, row(element));
    return out;
}

std::vector<TickerRow> parse_binance_tickers(const json& tickers) {
    std::vector<TickerRow> out;
    if (!tickers.is_array()) return out;
    for (const json& e : tickers) {
        if (!e.is_object()) continue;
        const std::string* symbol = text_field(e, "symbol");
        // "BTCUSDT" passes and yields BTC once the last four characters are cut. Plain "USDT"
        // passes too, but leaves an empty base that is dropped below.
        if (!symbol || symbol->size() <= 3 || !symbol->ends_with("USDT")) continue;
        auto volume = number_field(e, "quoteVolume");
        auto last = number_field(e, "lastPrice");
        auto change = number_field(e, "priceChangePercent");
        if (!volume || !last || !change) continue;
        std::string base = symbol->substr(0, symbol->size() - 4);
        // Written as negated comparisons so that NaN is dropped along with zero and negative
        // values.
        if (!(*volume > 0) || !(*last > 0) || base.empty()) continue;
        if (excluded_base(base)) continue;
        out.push_back(TickerRow{std::move(base), *volume, *last, *change});
    }
    return out;
}

// Pairs compare by quote first and exchange second, and the smaller is preferred. Kraken in USDT,
// {0, 4}, therefore beats Coinbase in USD, {1, 1}.
std::pair<int, int> listing_preference(const Symbol& symbol) {
    return {quote_rank(symbol.currency), exchange_rank(symbol.id)};
}

// Keys are upper-case base names and values are copies of the chosen symbols, so the result does
// not depend on the input vector staying alive.
std::unordered_map<std::string, Symbol> crypto_base_lookup(const std::vector<Symbol>& symbols) {
    std::unordered_map<std::string, Symbol> out;
    for (const Symbol& s : symbols) {
        if (s.kind != AssetClass::Crypto) continue;
        auto split = s.description.find(" / ");
        if (split == std::string::npos) continue;
        std::string base(base::trim(std::string_view(s.description).substr(0, split)));
        std::string_view quote = base::trim(std::string_view(s.description).substr(split + 3));
        // Also leaves out perpetuals built by crypto_row, since their text after the separator
        // reads "USDT Perpetual" rather than "USDT".
        if (quote != "USD" && quote != "USDT" && quote != "USDC") continue;
        // Folds alternative tickers into one key, so that such listings compete with those of
        // other exchanges for the same base.
        if (base == "XBT") base = "BTC";
        if (base == "XDG") base = "DOGE";
        base = ascii_upper(base);
        auto it = out.find(base);
        if (it == out.end()) out.emplace(std::move(base), s);
        else if (listing_preference(s) < listing_preference(it->second)) it->second = s;
    }
    return out;
}

}  // namespace orv::data
