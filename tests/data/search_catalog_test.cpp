/*
 * These tests follow symbols from constituent CSV text to the merged search catalogue. The CSV
 * reader and the two index parsers are checked first, on small inputs and on the built-in lists.
 * The catalogue is then checked for unique ids, sorted order and complete records, first from
 * built-in sources alone and then with rows stored in a cache directory. Where several sources
 * give the same id, one record survives, and which one it is forms the main rule to keep when
 * changing the merge.
 */
#include "data/search_catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/catalogues.hpp"
#include "data/constituents.hpp"
#include "data/search_match.hpp"
#include "data/symbol_dir.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::data {
namespace {

// Returns a pointer into the list, or null when the id is absent. The list must outlive the
// result, so callers keep the catalogue in a named variable.
const core::Symbol* find_id(const std::vector<core::Symbol>& list, std::string_view id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const core::Symbol& s) { return s.id == id; });
    return it == list.end() ? nullptr : &*it;
}

// Puts the ids of both sources into one set, giving the size the merged catalogue should have
// however much the sources overlap.
std::size_t distinct_builtin_ids() {
    std::set<std::string> ids;
    for (const auto& s : builtin_search_symbols()) ids.insert(s.id);
    for (const auto& s : core::crypto_major_pairs()) ids.insert(s.id);
    return ids.size();
}

TEST(Constituents, CsvReading) {
    // Fields come back in the order requested, not in file order, and a column that the header
    // lacks yields an empty string. Header names match despite case and surrounding blanks. The
    // input also covers doubled quotes, a line break inside quotes and a last line without a
    // newline; the blank line and the row of bare commas are dropped, leaving three rows.
    auto rows =
        parse_constituents_csv("Name , symbol,Other\r\n\"A, \"\"quoted\"\" Co\",AAA,x\n\n,,\nB Co,\"B\nB\"\nlast,LST",
                               {"Symbol", "Name", "Missing"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"AAA", "A, \"quoted\" Co", ""}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"B\nB", "B Co", ""}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"LST", "last", ""}));
    EXPECT_TRUE(parse_constituents_csv("", {"Symbol"}).empty());
}

TEST(Constituents, BuiltInLists) {
    auto sp = sp500_constituents(builtin_sp500_csv());
    EXPECT_EQ(sp.size(), 503u);
    auto brk = std::find_if(sp.begin(), sp.end(), [](const Constituent& c) { return c.symbol == "BRK-B"; });
    ASSERT_NE(brk, sp.end());
    EXPECT_EQ(constituent_symbol(*brk, brk->exchange).id, "NYSE:BRK-B");
    for (const auto& c : sp)
        EXPECT_TRUE(c.exchange == "NYSE" || c.exchange == "NASDAQ" || c.exchange == "AMEX") << c.symbol;

    auto nse = nifty500_constituents(builtin_nifty500_csv());
    // A lower bound rather than an exact count, because rows can be filtered out while parsing.
    EXPECT_GE(nse.size(), 490u);
    for (const auto& c : nse) {
        EXPECT_FALSE(c.name.ends_with(" Ltd.")) << c.name;
        EXPECT_EQ(c.exchange, "NSE");
    }
    auto abb = std::find_if(nse.begin(), nse.end(), [](const Constituent& c) { return c.symbol == "ABB"; });
    ASSERT_NE(abb, nse.end());
    EXPECT_EQ(abb->name, "ABB India");
    EXPECT_EQ(abb->sector, "Capital goods");
    auto s = nse_constituent_symbol(*abb);
    EXPECT_EQ(s.id, "NSE:ABB");
    EXPECT_EQ(s.currency, "INR");
    EXPECT_EQ(s.tick_size, 0.05);
    EXPECT_EQ(s.timezone, "Asia/Kolkata");
}

TEST(Constituents, SeriesAndSuffixes) {
    // Only Alpha and Beta remain: an EQ or empty series is kept, RR and BE are dropped, and so is
    // a row with no industry. Both "Limited" and "Ltd" are cut from the end of the name.
    auto rows = nifty500_constituents(
        "Company Name,Industry,Symbol,Series,ISIN Code\n"
        "Alpha Limited,Power,ALPHA,EQ,X\n"
        "Beta Ltd,Realty,BETA,,X\n"
        "Embassy Office Parks REIT,Realty,EMBASSY,RR,X\n"
        "Gamma Ltd.,Services,GAMMA,BE,X\n"
        "No Industry Ltd.,,NOIND,EQ,X\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Alpha");
    EXPECT_EQ(rows[1].name, "Beta");
    // The first row leaves the exchange empty, and its id still comes out under NYSE, with the dot
    // of the symbol turned into a hyphen. The second row has no symbol and is dropped.
    auto sp = sp500_constituents(
        "Symbol,Security,GICS Sector,GICS Sub-Industry,Exchange\nBF.B,Brown,Consumer Staples,D,\n,X,Energy,Y,NYSE\n");
    ASSERT_EQ(sp.size(), 1u);
    EXPECT_EQ(sp[0].sector, "Consumer staples");
    EXPECT_EQ(constituent_symbol(sp[0], sp[0].exchange).id, "NYSE:BF-B");
}

TEST(SearchCatalog, BuiltInCatalogue) {
    auto cat = search_catalog(std::nullopt);
    EXPECT_EQ(cat.size(), distinct_builtin_ids());
    // Built-in sources give six ids twice, and some crypto majors are among
    // them; the first record of each is kept.
    std::set<std::string> builtin_ids;
    for (const auto& s : builtin_search_symbols()) builtin_ids.insert(s.id);
    std::size_t known_majors = 0;
    // Counts the majors that the built-in symbols already contain; a set's count is 0 or 1.
    for (const auto& pair : core::crypto_major_pairs()) known_majors += builtin_ids.count(pair.id);
    // Every record beyond the first for an id disappears in the merge, so the source total must
    // exceed the catalogue by the six repeats plus the shared majors.
    EXPECT_EQ(builtin_search_symbols().size() + core::crypto_major_pairs().size(), cat.size() + 6 + known_majors);
    // This check alone would let equal neighbours pass; the size comparison above is what rules
    // out duplicate ids.
    EXPECT_TRUE(std::is_sorted(cat.begin(), cat.end(), [](const auto& a, const auto& b) { return a.id < b.id; }));
    // Spot checks on which record won for an id, and on the zone it carries.
    struct Kept {
        const char* id;
        const char* description;
        const char* zone;
    } kept[] = {
        {"NASDAQ:AAPL", "Apple Inc.", "America/New_York"},
        {"NASDAQ:NVDA", "NVIDIA Corporation", "America/New_York"},
        {"NSE:NIFTY", "Nifty 50 Index", "Asia/Kolkata"},
        {"NSE:RELIANCE", "Reliance Industries", "Asia/Kolkata"},
        {"COMEX:GC1!", "Gold", "UTC"},
        {"NYMEX:CL1!", "Crude Oil WTI", "UTC"},
        {"FX:EURUSD", "Euro / U.S. Dollar", "UTC"},
        {"CBOT:ZC1!", "Corn", "America/New_York"},
        {"OANDA:XAUUSD", "Gold Spot / U.S. Dollar", "America/New_York"},
        {"TVC:DXY", "U.S. Dollar Index", "America/New_York"},
        {"CME:ES1!", "E-mini S&P 500", "America/New_York"},
        {"NYSE:BRK-B", "Berkshire Hathaway", "America/New_York"},
    };
    for (const auto& k : kept) {
        SCOPED_TRACE(k.id);
        auto s = find_id(cat, k.id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->description, k.description);
        EXPECT_EQ(s->timezone, k.zone);
    }
    EXPECT_EQ(find_id(cat, "NSE:EMBASSY"), nullptr);  // REIT series rows stay out
    // Every crypto major of the screener's universe is found without the exchange's list.
    for (const auto& pair : core::crypto_major_pairs()) {
        const core::Symbol* s = find_id(cat, pair.id);
        ASSERT_NE(s, nullptr) << pair.id;
        EXPECT_EQ(s->kind, core::AssetClass::Crypto) << pair.id;
    }
    ASSERT_NE(find_id(cat, "BINANCE:DOGEUSDT"), nullptr);
    EXPECT_EQ(find_id(cat, "BINANCE:DOGEUSDT")->tick_size, 0.0001);
}

// Every built-in record fills all seven fields, in its symbol's one zone.
TEST(SearchCatalog, EveryBuiltInRecordIsWhole) {
    for (const auto& s : search_catalog(std::nullopt)) {
        SCOPED_TRACE(s.id);
        EXPECT_NE(s.id.find(':'), std::string::npos);
        EXPECT_FALSE(s.description.empty());
        EXPECT_FALSE(s.currency.empty());
        EXPECT_GT(s.tick_size, 0.0);
        EXPECT_EQ(s.min_qty, 0.0);
        // The zone must agree with the one derived from the id, so a new built-in record cannot
        // choose its own.
        EXPECT_EQ(s.timezone, core::exchange_time_zone(s.id));
    }
}

// A crypto major is found by its ticker and by its coin's name.
TEST(SearchCatalog, AMajorIsFoundByItsName) {
    const auto cat = search_catalog(std::nullopt);
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"DOGE", "BINANCE:DOGEUSDT"},      {"DOGECOIN", "BINANCE:DOGEUSDT"}, {"CARDANO", "BINANCE:ADAUSDT"},
        {"CHAINLINK", "BINANCE:LINKUSDT"}, {"POLKADOT", "BINANCE:DOTUSDT"},  {"BITCOIN CASH", "BINANCE:BCHUSDT"},
    };
    for (const auto& [query, id] : cases) {
        // Repeats a search by hand: records without a score are skipped and the rest are ranked.
        // The id only has to appear in the ranked result, not come first.
        std::vector<ScoredMatch> matches;
        for (const auto& s : cat)
            if (const auto score = match_score(s, query)) matches.push_back({*score, s});
        const auto shown = rank_matches(std::move(matches));
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const core::Symbol& s) { return s.id == id; }))
            << query;
    }
}

TEST(SearchCatalog, DirectoryRowsJoinWithoutReplacingBuiltIns) {
    // Declared before the cache and its handle, so it is destroyed after them.
    test::TempDir dir;
    auto cache = bar_cache_for(dir.path());
    ASSERT_TRUE(cache.has_value());
    std::optional<BarCacheHandle> handle = *cache;
    const std::size_t builtin = search_catalog(std::nullopt).size();
    EXPECT_EQ(search_catalog(handle).size(), builtin);  // an empty symbols table

    // The description and kind differ on purpose from the built-in record, so a replacement would
    // be visible in the checks below.
    core::Symbol btc;
    btc.id = "BINANCE:BTCUSDT";
    btc.description = "Something else";
    btc.kind = core::AssetClass::Stock;
    core::Symbol pepe;
    pepe.id = "BINANCE:PEPEUSDT";
    pepe.description = "PEPE / USDT";
    pepe.kind = core::AssetClass::Crypto;
    // This id is already in the catalogue without a directory, yet here the stored row is expected
    // to win, unlike the one for BTCUSDT.
    core::Symbol doge;
    doge.id = "BINANCE:DOGEUSDT";
    doge.description = "DOGE / USDT";
    doge.kind = core::AssetClass::Crypto;
    ASSERT_TRUE(replace_source_rows(*cache, "binance", {btc, pepe, doge}));
    auto cat = search_catalog(handle);
    // Three rows are stored but only PEPEUSDT brings a new id, hence one more record.
    EXPECT_EQ(cat.size(), builtin + 1);
    EXPECT_EQ(find_id(cat, "BINANCE:DOGEUSDT")->description, "DOGE / USDT") << "the downloaded row is kept";
    EXPECT_EQ(find_id(cat, "BINANCE:BTCUSDT")->description, "Bitcoin / TetherUS");
    EXPECT_EQ(find_id(cat, "BINANCE:BTCUSDT")->kind, core::AssetClass::Crypto);
    EXPECT_NE(find_id(cat, "BINANCE:PEPEUSDT"), nullptr);
}

}  // namespace
}  // namespace orv::data
