/*
 * These tests check how the exchanges' instrument lists become Symbols. parse_list walks a JSON
 * array or object and hands each element to a row function for one exchange and market, which
 * yields a symbol, skips the element or refuses it; refused rows are counted and the rest are
 * kept. Recorded replies cover the normal path, and short inline lists cover wrong shapes and
 * unusable price or lot steps. Two further parts test the Binance tickers and crypto_base_lookup,
 * which picks one listing for each base asset from symbols like those the parsers make.
 */
#include "data/exchange_lists.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"

#include <cmath>

#include "tests/support/test_server.hpp"

namespace {

using namespace orv::data;
using nlohmann::json;
using orv::core::AssetClass;
using orv::core::Symbol;

// Parses the body of a recorded reply. Broken JSON throws here, so a damaged fixture fails the
// test and is not mistaken for an empty list.
json fixture(const char* name) { return json::parse(orv::test::fixture_reply(std::string("data/") + name).body); }

// One expected symbol; tick and lot are compared with tick_size and min_qty. The comparisons are
// exact, so write the same decimal value that the reply or the default gives.
struct Expected {
    const char* id;
    const char* description;
    const char* currency;
    double tick;
    double lot;
};

void expect_symbols(const std::vector<Symbol>& got, const std::vector<Expected>& want) {
    // A wrong count leaves only this helper. The caller's loop goes on, so the other exchanges are
    // still checked, and want[i] below stays in range.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(want[i].id);
        EXPECT_EQ(got[i].id, want[i].id);
        EXPECT_EQ(got[i].description, want[i].description);
        EXPECT_EQ(got[i].currency, want[i].currency);
        EXPECT_EQ(got[i].tick_size, want[i].tick);
        EXPECT_EQ(got[i].min_qty, want[i].lot);
        // The same for every exchange and market here, so these two are not part of the table.
        EXPECT_EQ(got[i].kind, AssetClass::Crypto);
        EXPECT_EQ(got[i].timezone, "UTC");
    }
}

TEST(ExchangeLists, EachParserOnItsRecordedReply) {
    // All replies are parsed while the table is built, before the first comparison. Perpetuals get
    // ".P" on the id and "Perpetual" in the description. Bybit's BTCPERP shows that the id may
    // follow the exchange's own name while the description gives the pair, BTC / USDC. Kraken's
    // pairs come as an object with a key for each pair, so it alone uses ListShape::Object.
    struct Case {
        const char* name;
        std::vector<Symbol> got;
        std::vector<Expected> want;
    } cases[] = {
        {"binance spot",
         parse_list(fixture("binance_spot_exchange_info.http")["symbols"], ListShape::Array, binance_spot_row).symbols,
         {{"BINANCE:BTCUSDT", "BTC / USDT", "USDT", 0.01, 0.00001},
          {"BINANCE:SHIBUSDT", "SHIB / USDT", "USDT", 0.000001, 0.5},
          // The first PRICE_FILTER decides, even with a tick of "0".
          {"BINANCE:ETHBTC", "ETH / BTC", "BTC", 0.01, 0}}},
        {"binance futures",
         parse_list(fixture("binance_futures_exchange_info.http")["symbols"], ListShape::Array, binance_perpetual_row)
             .symbols,
         {{"BINANCE:BTCUSDT.P", "BTC / USDT Perpetual", "USDT", 0.1, 0.001},
          {"BINANCE:ETHUSDC.P", "ETH / USDC Perpetual", "USDC", 0.01, 0}}},
        {"bybit spot",
         parse_list(fixture("bybit_spot_instruments.http")["result"]["list"], ListShape::Array, bybit_spot_row).symbols,
         {{"BYBIT:BTCUSDT", "BTC / USDT", "USDT", 0.01, 0},
          {"BYBIT:ETHUSDC", "ETH / USDC", "USDC", 0.05, 0},
          {"BYBIT:NOTICK", "NO / TICK", "TICK", 0.01, 0}}},
        {"bybit linear",
         parse_list(fixture("bybit_linear_instruments.http")["result"]["list"], ListShape::Array, bybit_linear_row)
             .symbols,
         {{"BYBIT:BTCUSDT.P", "BTC / USDT Perpetual", "USDT", 0.1, 0.001},
          {"BYBIT:BTCPERP.P", "BTC / USDC Perpetual", "USDC", 0.5, 0.001}}},
        {"okx spot",
         parse_list(fixture("okx_spot_instruments.http")["data"], ListShape::Array, okx_spot_row).symbols,
         {{"OKX:BTCUSDT", "BTC / USDT", "USDT", 0.1, 0}, {"OKX:ETHEUR", "ETH / EUR", "EUR", 0.01, 0}}},
        {"okx swaps",
         parse_list(fixture("okx_swap_instruments.http")["data"], ListShape::Array, okx_swap_row).symbols,
         {{"OKX:BTCUSDT.P", "BTC / USDT Perpetual", "USDT", 0.1, 0},
          {"OKX:ETHUSDC.P", "ETH / USDC Perpetual", "USDC", 0.01, 0}}},
        {"coinbase",
         parse_list(fixture("coinbase_products.http"), ListShape::Array, coinbase_row).symbols,
         {{"COINBASE:BTCUSD", "BTC / USD", "USD", 0.01, 0}, {"COINBASE:ETHEUR", "ETH / EUR", "EUR", 0.01, 0}}},
        {"kraken",
         parse_list(fixture("kraken_asset_pairs.http")["result"], ListShape::Object, kraken_pair_row).symbols,
         // In the order the parsed reply keeps its keys.
         {{"KRAKEN:ETHXBT", "ETH / XBT", "XBT", 0.01, 0},
          {"KRAKEN:SOLUSD", "SOL / USD", "USD", 0.01, 0},
          {"KRAKEN:BTCEUR", "BTC / EUR", "EUR", 0.1, 0},
          {"KRAKEN:BTCUSD", "BTC / USD", "USD", 0.1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_symbols(c.got, c.want);
    }
}

TEST(ExchangeLists, ListsOfTheWrongShapeGiveNothing) {
    // Null is what a lookup gives when a reply lacks the expected key. None of these shapes may
    // throw or yield a symbol.
    for (const json& bad : {json(nullptr), json::object(), json("text"), json(3)}) {
        EXPECT_TRUE(parse_list(bad, ListShape::Array, binance_spot_row).symbols.empty());
        EXPECT_TRUE(parse_list(bad, ListShape::Array, bybit_spot_row).symbols.empty());
        EXPECT_TRUE(parse_list(bad, ListShape::Array, okx_swap_row).symbols.empty());
        EXPECT_TRUE(parse_list(bad, ListShape::Array, coinbase_row).symbols.empty());
        EXPECT_TRUE(parse_binance_tickers(bad).empty());
    }
    // The reverse case: an array, even an empty one, where an object is expected.
    EXPECT_TRUE(parse_list(json::array(), ListShape::Object, kraken_pair_row).symbols.empty());
}

TEST(ExchangeLists, UnusableIncrementsRefuseTheRowAndKeepTheRest) {
    using Row = ListRow (*)(const json&);
    // Each row puts one bad element before a good one, so the test also shows that a refusal does
    // not end the walk.
    struct Case {
        const char* name;
        Row row;
        const char* bad;  // one element, wrapped as the list below with a good one after it
        const char* good;
        const char* list;  // "%" stands for the two elements
    };
    const char* binance_good =
        R"({"symbol":"BTCUSDT","baseAsset":"BTC","quoteAsset":"USDT","filters":[{"filterType":"PRICE_FILTER","tickSize":"0.01"}]})";
    // This row and the two after it have no price step at all. A missing step falls back to a
    // usable default and the row is kept; only a step that is present and unusable refuses it.
    const char* bybit_good = R"({"symbol":"BTCUSDT","status":"Trading","baseCoin":"BTC","quoteCoin":"USDT"})";
    const char* okx_good = R"({"baseCcy":"BTC","quoteCcy":"USDT","state":"live"})";
    const char* coin_good = R"({"base_currency":"BTC","quote_currency":"USD","status":"online"})";
    // Unusable covers infinity, NaN, negatives, text that is no number and sizes out of reason,
    // such as 1e300 or 1e12. 4e-320 is above zero but smaller than the smallest normal double,
    // about 2.2e-308. Kraken gives a count of decimals instead of a step, so the range of the
    // count is tested; 18446744073709551615 would wrap to -1 if it were narrowed to a signed
    // 64-bit number before the check.
    const Case cases[] = {
        {"binance inf", binance_spot_row,
         R"({"symbol":"X","baseAsset":"X","quoteAsset":"Y","filters":[{"filterType":"PRICE_FILTER","tickSize":"inf"}]})",
         binance_good, "[%]"},
        {"binance negative", binance_spot_row,
         R"({"symbol":"X","baseAsset":"X","quoteAsset":"Y","filters":[{"filterType":"PRICE_FILTER","tickSize":-0.01}]})",
         binance_good, "[%]"},
        {"binance lot huge", binance_spot_row,
         R"({"symbol":"X","baseAsset":"X","quoteAsset":"Y","filters":[{"filterType":"LOT_SIZE","stepSize":"1e300"}]})",
         binance_good, "[%]"},
        {"bybit subnormal", bybit_spot_row,
         R"({"symbol":"X","status":"Trading","baseCoin":"X","quoteCoin":"Y","priceFilter":{"tickSize":"4e-320"}})",
         bybit_good, "[%]"},
        {"bybit zero", bybit_spot_row,
         R"({"symbol":"X","status":"Trading","baseCoin":"X","quoteCoin":"Y","priceFilter":{"tickSize":"0"}})",
         bybit_good, "[%]"},
        {"bybit linear nan step", bybit_linear_row,
         R"({"symbol":"X","status":"Trading","contractType":"LinearPerpetual","baseCoin":"X","quoteCoin":"Y","lotSizeFilter":{"qtyStep":"nan"}})",
         R"({"symbol":"BTCUSDT","status":"Trading","contractType":"LinearPerpetual","baseCoin":"BTC","quoteCoin":"USDT"})",
         "[%]"},
        {"okx huge", okx_spot_row, R"({"baseCcy":"X","quoteCcy":"Y","state":"live","tickSz":"1e12"})", okx_good, "[%]"},
        {"okx swap infinite", okx_swap_row, R"({"uly":"X-USDT","state":"live","tickSz":"-inf"})",
         R"({"uly":"BTC-USDT","state":"live"})", "[%]"},
        {"coinbase text", coinbase_row,
         R"({"base_currency":"X","quote_currency":"Y","status":"online","quote_increment":"abc"})", coin_good, "[%]"},
        {"kraken negative decimals", kraken_pair_row, R"("X":{"wsname":"X/Y","pair_decimals":-400})",
         R"("B":{"wsname":"BTC/USD","pair_decimals":1})", "{%}"},
        {"kraken too many decimals", kraken_pair_row, R"("X":{"wsname":"X/Y","pair_decimals":400})",
         R"("B":{"wsname":"BTC/USD","pair_decimals":1})", "{%}"},
        {"kraken huge decimals", kraken_pair_row, R"("X":{"wsname":"X/Y","pair_decimals":18446744073709551615})",
         R"("B":{"wsname":"BTC/USD","pair_decimals":1})", "{%}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string list = c.list;
        // Only the first "%" is replaced. For example "[%]" becomes "[bad,good]", and the Kraken
        // form "{%}" takes two key and value pairs.
        list.replace(list.find('%'), 1, std::string(c.bad) + "," + c.good);
        // The opening bracket of the list tells which shape to ask for, so a table row needs no
        // extra member.
        const ListShape shape = list.front() == '{' ? ListShape::Object : ListShape::Array;
        ParsedSymbols got = parse_list(json::parse(list), shape, c.row);
        // Exactly one refusal: the bad element must be counted, not dropped in silence.
        EXPECT_EQ(got.refused, 1u);
        ASSERT_EQ(got.symbols.size(), 1u);
        // The good row must end with a step that can be divided by, also when the step is a
        // default.
        EXPECT_TRUE(std::isfinite(got.symbols[0].tick_size) && got.symbols[0].tick_size > 0);
        // The bad elements use X and Y as names, so "BTC" in the id proves that the good one
        // survived.
        EXPECT_TRUE(got.symbols[0].id.find("BTC") != std::string::npos) << got.symbols[0].id;
    }
}

TEST(ExchangeLists, BinanceLotStep) {
    // An empty step stands both for a missing lot filter and for an unusable value. Text and plain
    // numbers are accepted alike, and of two LOT_SIZE filters the first counts, so 0.5 wins over
    // "1".
    struct Case {
        const char* element;
        std::optional<double> step;
    } cases[] = {
        {R"({"filters":[{"filterType":"LOT_SIZE","stepSize":"0.001"}]})", 0.001},
        {R"({"filters":[{"filterType":"LOT_SIZE","stepSize":0.5},{"filterType":"LOT_SIZE","stepSize":"1"}]})", 0.5},
        {R"({"filters":[{"filterType":"LOT_SIZE","stepSize":"abc"}]})", std::nullopt},
        {R"({"filters":[{"filterType":"LOT_SIZE","stepSize":"inf"}]})", std::nullopt},
        {R"({"filters":[{"filterType":"LOT_SIZE","stepSize":"-1"}]})", std::nullopt},
        {R"({"filters":[{"filterType":"PRICE_FILTER","tickSize":"1"}]})", std::nullopt},
        {R"({"symbol":"X"})", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_binance_filters(json::parse(c.element)), c.step) << c.element;
}

TEST(BinanceTickers, OnlyRealCryptoAssets) {
    auto rows = parse_binance_tickers(fixture("binance_ticker_24hr.http"));
    // "sol" stays in lower case: the ticker parser passes the base on as it came, while
    // crypto_base_lookup changes it to upper case.
    struct Want {
        const char* base;
        double volume, price, change;
    } want[] = {{"BTC", 1234567890.12, 67000.50, 2.15}, {"ETH", 987654321, 3500.25, -1.5}, {"sol", 1000, 150, 3}};
    // Any asset that should have been filtered out shows up as a wrong count here, before want[i]
    // could run past its end.
    ASSERT_EQ(rows.size(), std::size(want));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].base, want[i].base);
        EXPECT_EQ(rows[i].quote_volume, want[i].volume);
        EXPECT_EQ(rows[i].last_price, want[i].price);
        EXPECT_EQ(rows[i].change_pct, want[i].change);
    }
}

// Sets only the members that the lookup cases vary and leaves the others at their defaults.
Symbol listing(const char* id, const char* description, const char* currency, AssetClass kind = AssetClass::Crypto) {
    Symbol s;
    s.id = id;
    s.description = description;
    s.currency = currency;
    s.kind = kind;
    return s;
}

TEST(CryptoBaseLookup, PrefersQuoteThenExchange) {
    // base is the key looked up in the result, and winner is the id of the listing expected under
    // it.
    struct Case {
        const char* name;
        std::vector<Symbol> in;
        const char* base;
        const char* winner;  // nullptr: no entry
    } cases[] = {
        {"coinbase beats kraken either way",
         {listing("KRAKEN:BTCUSD", "XBT / USD", "USD"), listing("COINBASE:BTCUSD", "BTC / USD", "USD")},
         "BTC",
         "COINBASE:BTCUSD"},
        {"coinbase first stays",
         {listing("COINBASE:BTCUSD", "BTC / USD", "USD"), listing("KRAKEN:BTCUSD", "XBT / USD", "USD")},
         "BTC",
         "COINBASE:BTCUSD"},
        {"usdt beats usd, then binance beats bybit",
         {listing("COINBASE:BTCUSD", "BTC / USD", "USD"), listing("BYBIT:BTCUSDT", "BTC / USDT", "USDT"),
          listing("BINANCE:BTCUSDT", "BTC / USDT", "USDT")},
         "BTC",
         "BINANCE:BTCUSDT"},
        {"perpetuals and stocks never count",
         {listing("BINANCE:BTCUSDT.P", "BTC / USDT Perpetual", "USDT"),
          listing("NASDAQ:BTC", "BTC / USD", "USD", AssetClass::Stock)},
         "BTC",
         nullptr},
        {"lower-case base is upper-cased", {listing("OKX:BTCUSDT", "btc / USDT", "USDT")}, "BTC", "OKX:BTCUSDT"},
        {"quote compared exactly", {listing("OKX:BTCUSDT", "BTC / usdt", "USDT")}, "BTC", nullptr},
        {"XDG is DOGE", {listing("KRAKEN:XDGUSD", "XDG / USD", "USD")}, "DOGE", "KRAKEN:XDGUSD"},
        {"other quotes do not count", {listing("KRAKEN:BTCEUR", "BTC / EUR", "EUR")}, "BTC", nullptr},
    };
    // The quote is weighed before the exchange. In the third case USDT first rules out Coinbase's
    // USD listing, then Binance wins over Bybit. The first two cases hold the same pair in both
    // orders, so the result cannot depend on which listing comes first. The pair is read from the
    // description: "BTC / usdt" gives no entry although its currency is USDT. Kraken's XDG is
    // filed under DOGE.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = crypto_base_lookup(c.in);
        auto it = map.find(c.base);
        // With no winner the key itself must be missing, not present with an empty symbol.
        if (!c.winner) {
            EXPECT_EQ(it, map.end());
        } else {
            // Must stop here when the key is missing, because the next line reads through the
            // iterator.
            ASSERT_NE(it, map.end());
            EXPECT_EQ(it->second.id, c.winner);
        }
    }
}

}  // namespace
