/*
 * Checks the helpers behind symbol search with tables of literal inputs and exact expected
 * results. The scores come first: a lower score is a better match, and nullopt means the symbol is
 * not a match at all. The other tests cover parts that such a search needs: the exchange rank, the
 * splitting of a query into words, the typing distance, and the final ordering, which sorts scored
 * rows and cuts the list. The tests share no state except the small symbol builder, so each table
 * can be changed on its own.
 */
#include "data/search_match.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orv::data {
namespace {

using core::AssetClass;

// The class defaults to Stock, so a table row that names none is not a crypto pair and gets no
// alias from its description.
core::Symbol sym(std::string id, std::string description, AssetClass kind = AssetClass::Stock) {
    core::Symbol s;
    s.id = std::move(id);
    s.description = std::move(description);
    s.kind = kind;
    return s;
}

// Two things besides the text move a score. The quote currency orders pairs of one exchange: on
// BINANCE, BTC scores 1 for USDT, 2 for USDC and 3 for FDUSD. The exchange then separates equal
// tickers: BTCUSDT scores 1 on BINANCE but 24 on BYBIT.
TEST(SearchMatch, Scores) {
    struct Case {
        const char* query;
        core::Symbol symbol;
        // nullopt and 0 are opposites here: 0 is the best score, as for a query that equals the
        // whole ticker, while nullopt keeps the symbol out of the results.
        std::optional<std::uint32_t> score;
    } cases[] = {
        {"BTC", sym("BINANCE:BTCUSDT", "Bitcoin / TetherUS", AssetClass::Crypto), 1},
        {"BTC", sym("BINANCE:BTCUSDC", "Bitcoin / USD Coin", AssetClass::Crypto), 2},
        {"BTC", sym("BINANCE:BTCFDUSD", "Bitcoin / First Digital USD", AssetClass::Crypto), 3},
        {"BTC", sym("BINANCE:BTCUSDT.P", "Bitcoin / TetherUS PERPETUAL", AssetClass::Crypto), 26},
        {"BTC", sym("BYBIT:BTCUSDT", "Bitcoin / TetherUS", AssetClass::Crypto), 24},
        {"ETH", sym("BINANCE:ETHBTC", "Ethereum / Bitcoin", AssetClass::Crypto), 4},
        {"ETH", sym("BINANCE:ETHTRY", "Ethereum / Turkish Lira", AssetClass::Crypto), 7},
        {"BTCUSDT", sym("KRAKEN:BTCUSDT", "Bitcoin / Tether", AssetClass::Crypto), 0},
        {"BITCOIN", sym("BYBIT:BTCUSDT.P", "Bitcoin / TetherUS PERPETUAL", AssetClass::Crypto), 40},
        {"BITCOIN", sym("BINANCE:BTCUSDT", "Bitcoin / TetherUS", AssetClass::Crypto), 30},
        {"BITC", sym("BINANCE:BTCUSDT", "Bitcoin / TetherUS", AssetClass::Crypto), 45},
        {"BITCOIN", sym("BINANCE:BTCETH", "Bitcoin / ETH", AssetClass::Crypto), 34},
        {"BITCOIN", sym("KRAKEN:BTCGBP", "Bitcoin / Pound", AssetClass::Crypto), 39},
        {"BITCOIN CASH", sym("BINANCE:BCHUSDT", "Bitcoin Cash / TetherUS", AssetClass::Crypto), 30},
        // The alias of "Bitcoin" does not take "BITCOIN CASH"; the pair is then
        // matched by its description alone.
        {"BITCOIN CASH", sym("BINANCE:BTCUSDT", "Bitcoin / TetherUS", AssetClass::Crypto), std::nullopt},
        {"ETHER", sym("BINANCE:ETHUSDT", "ETH / TetherUS", AssetClass::Crypto), 45},
        // No " / " in the description, or not a crypto pair: no alias.
        {"BITCOIN", sym("CME:BTC1!", "Bitcoin", AssetClass::Futures), 50},
        {"ETHEREUM", sym("BINANCE:ETHUSDT", "Ether TetherUS", AssetClass::Crypto), std::nullopt},
        {"BITCOIN", sym("AMEX:BITO", "Bitcoin / Strategy ETF", AssetClass::Fund), 50},
        {"APPLE", sym("NASDAQ:AAPL", "Apple Inc."), 50},
        {"INC", sym("NASDAQ:AAPL", "Apple Inc."), 55},
        {"APL", sym("NASDAQ:AAPL", "Apple Inc."), 70},
        {"PPL", sym("NASDAQ:AAPL", "Apple Inc."), 90},  // not in the ticker AAPL, but in "APPLE"
        {"PPLE", sym("NASDAQ:AAPL", "Apple Inc."), 90},
        {"AN", sym("NYSE:BNCH", "Banana Anchor"), 55},  // inside a word first, then beginning one
        {"AAP", sym("NASDAQ:AAPL", "Apple Inc."), 21},
        {"SP500", sym("SP:SPX", "S&P 500", AssetClass::Index), 92},
        {"P500", sym("SP:SPX", "S&P 500", AssetClass::Index), 95},
        {"APPLE NASDAQ", sym("NASDAQ:AAPL", "Apple Inc."), 98},
        {"AAPL NAS", sym("NASDAQ:AAPL", "Apple Inc."), 96},
        {"AAPL NA", sym("NASDAQ:AAPL", "Apple Inc."), std::nullopt},  // two letters never begin an exchange
        {"NVIDA", sym("NASDAQ:NVDA", "NVIDIA Corporation"), 97},
        {"APPEL", sym("NASDAQ:AAPL", "Apple Inc."), 99},
        {"MICROSFT", sym("NASDAQ:MSFT", "Microsoft Corporation"), 99},  // 8 letters: two mistakes allowed
        {"APPLEE", sym("NASDAQ:AAPL", "Apple Inc."), 99},
        {"APPEL1", sym("NASDAQ:AAPL", "Apple Inc."), std::nullopt},  // a digit: no typing distance
        {"APLE", sym("NYSE:IBM", "Apple"), 99},
        {"APL", sym("NYSE:IBM", "Apple"), std::nullopt},  // too short for typing distance
        {"ZZZZ", sym("NASDAQ:AAPL", "Apple Inc."), std::nullopt},
        // Upper-casing is full Unicode, and word starts see Unicode letters.
        {"ÉLAN", sym("EURONEXT:ELN", "Société élan"), 55},
        {"LAN", sym("EURONEXT:ELN", "Société élan"), 90},
    };
    for (const auto& c : cases) {
        // All cases fail at the same source line, so the trace is what tells which row of the
        // table was wrong.
        SCOPED_TRACE(std::string(c.query) + " / " + c.symbol.id + " " + c.symbol.description);
        EXPECT_EQ(match_score(c.symbol, c.query), c.score);
    }
}

// The lookup is case-sensitive: "binance" gets 9, the same rank as an empty or unlisted exchange,
// while "BINANCE" gets 0. Callers have to pass the name in upper case.
TEST(SearchMatch, ExchangeRanks) {
    struct Case {
        const char* exchange;
        int rank;
    } cases[] = {{"BINANCE", 0}, {"NASDAQ", 1}, {"NYSE", 1},   {"AMEX", 1},    {"NSE", 1}, {"COINBASE", 2},
                 {"BYBIT", 3},   {"OKX", 4},    {"KRAKEN", 5}, {"binance", 9}, {"", 9},    {"BSE", 9}};
    for (const auto& c : cases) EXPECT_EQ(exchange_rank(c.exchange), c.rank) << c.exchange;
}

TEST(SearchMatch, WordsAndLetters) {
    // Spaces and punctuation go, but letters outside ASCII stay, so the "ü" survives next to the
    // digit.
    EXPECT_EQ(alnum_only("S&P 500 / ü-1!"), "SP500ü1");
    // White space separates words, while punctuation only disappears from within them: "N.A.S"
    // stays one word, NAS, and "::" has nothing left and yields no word.
    EXPECT_EQ(query_words("  AAPL  N.A.S \t :: X "), (std::vector<std::string>{"AAPL", "NAS", "X"}));
    EXPECT_EQ(query_words("A\u3000B"), (std::vector<std::string>{"A", "B"}));  // ideographic space
    EXPECT_TRUE(query_words(" :: ").empty());
}

// "CA" to "ABC" is 3 because a swapped pair may not be edited again; a distance without that
// restriction would be 2. "ÄBC" to "ABC" is 1, which shows that characters are counted and not
// UTF-8 bytes.
TEST(SearchMatch, TypingDistance) {
    struct Case {
        const char* a;
        const char* b;
        unsigned limit;
        // The exact distance while it is within the limit, otherwise limit + 1. KITTEN to SITTING
        // is 3 with limit 3, but 2 with limit 1.
        unsigned distance;
    } cases[] = {
        {"APPLE", "APPEL", 1, 1},    {"NVDA", "NVIDA", 1, 1},     {"AB", "BA", 1, 1},     {"CA", "ABC", 2, 3},
        {"KITTEN", "SITTING", 3, 3}, {"KITTEN", "SITTING", 1, 2}, {"ABCDEF", "AB", 2, 3}, {"ÄBC", "ABC", 1, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(osa_distance(c.a, c.b, c.limit), c.distance) << c.a << " " << c.b;
    EXPECT_TRUE(is_near_word("APPLEINC", "APPEL", 1));  // the word's start is near
    EXPECT_FALSE(is_near_word("APP", "APPEL", 1));      // too short
    // A word one letter shorter than the query still counts: APPL becomes APPEL with a single
    // insertion.
    EXPECT_TRUE(is_near_word("APPL", "APPEL", 1));
}

// Rows are ordered by score, then exchange rank, then length. OTC:X is the shortest of the rows
// scoring 5 but comes last, because its exchange is compared before its length.
TEST(SearchMatch, RankingOrder) {
    std::vector<ScoredMatch> m = {
        {0, sym("KRAKEN:BTCUSDT", "")}, {0, sym("BYBIT:BTCUSDT", "")},   {0, sym("BINANCE:BTCUSDT", "")},
        {5, sym("NYSE:LONGER", "")},    {5, sym("OTC:X", "")},           {5, sym("NYSE:AB", "")},
        {5, sym("NASDAQ:AB", "first")}, {5, sym("NASDAQ:AB", "second")},
    };
    auto r = rank_matches(m);
    std::vector<std::string> ids;
    for (const auto& s : r) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"BINANCE:BTCUSDT", "BYBIT:BTCUSDT", "KRAKEN:BTCUSDT", "NYSE:AB",
                                             "NASDAQ:AB", "NASDAQ:AB", "NYSE:LONGER", "OTC:X"}));
    // Rows that tie on everything keep their input order, so the sort has to be stable. Index 3 is
    // NYSE:AB, and the two NASDAQ:AB rows follow as they were given.
    EXPECT_EQ(r[4].description, "first");

    // The result is cut at 60 rows. All 75 share one id and 60 of them come through, so duplicates
    // are not removed here and a caller has to do that before ranking.
    std::vector<ScoredMatch> many(75, {3, sym("X:Y", "")});
    EXPECT_EQ(rank_matches(many).size(), 60u);
    EXPECT_TRUE(rank_matches({}).empty());
}

}  // namespace
}  // namespace orv::data
