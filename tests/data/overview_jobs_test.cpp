// The movers, overview and news jobs against a loopback server: recorded
// replies, empty ones, and every fault a reply can have.
#include "data/http.hpp"
#include "data/overview/movers.hpp"
#include "data/overview/news.hpp"
#include "data/overview/overview_files.hpp"
#include "data/overview/overview_job.hpp"
#include "data/overview/stock_overview.hpp"
#include "data/overview/yahoo_quotes.hpp"
#include "tests/data/overview_fixture.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"

#include <cmath>

namespace orv::data {
namespace {

using test::Reply;

// ---- movers -------------------------------------------------------------------

using MoversJobs = OverviewJobTest;

TEST_F(MoversJobs, UsScreenerKeepsItsOrderAndLeavesUnknownExchangesOut) {
    server.set_default(test::fixture_reply("overview/screener_gainers.http"));
    auto got = load_movers(MoverMarket::Us, MoverList::Gainers, false, config());
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->rows.size(), 3u);
    EXPECT_EQ(got->rows[0].symbol.id, "NASDAQ:ABCD");
    EXPECT_EQ(got->rows[0].symbol.description, "Abcd Inc.");
    EXPECT_EQ(got->rows[1].symbol.id, "NYSE:EFG");
    EXPECT_EQ(got->rows[1].symbol.description, "Efg Holdings");
    EXPECT_EQ(got->rows[2].symbol.id, "AMEX:ARCA");
    EXPECT_EQ(got->rows[2].volume, 0);
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests()[0].target, "/v1/finance/screener/predefined/saved?scrIds=day_gainers&count=30");
}

TEST_F(MoversJobs, UsFaultsEndInAText) {
    std::vector<FaultCase> cases = reply_faults();
    cases.push_back({"empty", Reply::json(R"({"finance":{"result":[{"quotes":[]}]}})")});
    for (const FaultCase& c : cases) {
        server.set_default(c.reply);
        auto got = load_movers(MoverMarket::Us, MoverList::Losers, false, config());
        ASSERT_FALSE(got) << c.name;
        EXPECT_FALSE(got.error().empty()) << c.name;
    }
    server.set_default(Reply::status_only(401));
    EXPECT_EQ(load_movers(MoverMarket::Us, MoverList::Losers, false, config()).error(),
              "Yahoo answered with an error (401).");
    server.set_default(Reply::json(R"({"finance":{"result":[{"quotes":[]}]}})"));
    EXPECT_EQ(load_movers(MoverMarket::Us, MoverList::Losers, false, config()).error(),
              "Yahoo didn't send a list this time. Try again later.");
}

TEST_F(MoversJobs, UsScreenerRowsThatAreNoQuoteAreLeftOut) {
    // A 100,000-character symbol, prices that are no price, a name longer
    // than any company's: only the sound row becomes a mover.
    const std::string huge(100'000, 'A');
    const nlohmann::json reply = {{"finance",
                                   {{"result",
                                     {{{"quotes",
                                        {{{"symbol", huge}, {"exchange", "NMS"}, {"regularMarketPrice", 10.0}},
                                         {{"symbol", "NEG"}, {"exchange", "NMS"}, {"regularMarketPrice", -5.0}},
                                         {{"symbol", "ZERO"}, {"exchange", "NYQ"}, {"regularMarketPrice", 0.0}},
                                         {{"symbol", "<b>X</b>"}, {"exchange", "NYQ"}, {"regularMarketPrice", 3.0}},
                                         {{"symbol", "LONG"},
                                          {"shortName", std::string(5'000, 'n')},
                                          {"exchange", "NYQ"},
                                          {"regularMarketPrice", 2.0},
                                          {"regularMarketVolume", -7.0}},
                                         {{"symbol", "BRK-B"},
                                          {"shortName", "Berkshire"},
                                          {"exchange", "NYQ"},
                                          {"regularMarketPrice", 400.5},
                                          {"regularMarketChangePercent", 1.5}}}}}}}}}};
    server.set_default(Reply::json(reply.dump()));
    auto got = load_movers(MoverMarket::Us, MoverList::Gainers, false, config());
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->rows.size(), 2u);
    EXPECT_EQ(got->rows[0].symbol.id, "NYSE:LONG");
    EXPECT_EQ(got->rows[0].symbol.description, "LONG");
    EXPECT_EQ(got->rows[0].volume, 0.0);
    EXPECT_EQ(got->rows[1].symbol.id, "NYSE:BRK-B");
    EXPECT_EQ(got->rows[1].price, 400.5);
}

TEST_F(MoversJobs, CryptoTickersOneTickRuleForSubCentCoins) {
    server.set_default(test::fixture_reply("overview/binance_24hr.http"));
    auto got = load_movers(MoverMarket::Crypto, MoverList::Gainers, false, config());
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->rows.size(), 3u);
    EXPECT_EQ(got->rows[0].symbol.id, "BINANCE:PEPEUSDT");
    EXPECT_EQ(got->rows[1].symbol.id, "BINANCE:BTCUSDT");
    EXPECT_EQ(got->rows[2].symbol.id, "BINANCE:ETHUSDT");
    EXPECT_DOUBLE_EQ(got->rows[1].volume, 20000);
    EXPECT_LE(got->rows[0].symbol.tick_size, 1e-8);  // a 0.00001234 price keeps its digits
    EXPECT_EQ(got->rows[1].symbol.tick_size, 0.01);
}

TEST_F(MoversJobs, CryptoEmptyIsAnEmptyListAndANonListIsAFailure) {
    server.set_default(Reply::json("[]"));
    auto empty = load_movers(MoverMarket::Crypto, MoverList::Gainers, false, config());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->rows.empty());
    std::vector<FaultCase> cases = reply_faults();
    cases.push_back({"object", Reply::json(R"({"code":-1121,"msg":"Invalid symbol."})")});
    for (const FaultCase& c : cases) {
        server.set_default(c.reply);
        auto got = load_movers(MoverMarket::Crypto, MoverList::Losers, false, config());
        EXPECT_FALSE(got) << c.name;
        if (!got) {
            EXPECT_FALSE(got.error().empty()) << c.name;
        }
    }
}

TEST_F(MoversJobs, IndiaMostActiveRanksByVolumeWhenGiven) {
    server.set_default(test::fixture_reply("overview/spark_nse.http"));
    auto got = load_movers(MoverMarket::India, MoverList::MostActive, false, config());
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->rows.size(), 2u);
    EXPECT_EQ(got->rows[0].symbol.id, "NSE:TCS");
    EXPECT_TRUE(got->note.empty());
    EXPECT_NEAR(got->rows[1].change_pct, 2.0, 1e-9);
    EXPECT_EQ(got->rows[1].price, 2958);
}

TEST_F(MoversJobs, IndiaMostActiveWithoutVolumesSaysSo) {
    server.set_default(Reply::json(R"({"TCS.NS":{"timestamp":[1,86401],"close":[100,101]},
                                       "RELIANCE.NS":{"timestamp":[1,86401],"close":[50,49]}})"));
    auto got = load_movers(MoverMarket::India, MoverList::MostActive, false, config());
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->rows.size(), 2u);
    EXPECT_EQ(got->rows[0].symbol.id, "NSE:RELIANCE");  // list order
    EXPECT_EQ(got->note, kByListOrder);
}

TEST_F(MoversJobs, IndiaFaultsSayNoPricesCame) {
    std::vector<FaultCase> cases = reply_faults();
    cases.push_back({"empty", Reply::json("{}")});
    for (const FaultCase& c : cases) {
        clear_spark_cache();
        server.set_default(c.reply);
        auto got = load_movers(MoverMarket::India, MoverList::Gainers, false, config());
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error(), "Yahoo didn't send prices this time. Try again later.") << c.name;
    }
}

// ---- spark quotes -----------------------------------------------------------------

using SparkQuotes = OverviewJobTest;

TEST_F(SparkQuotes, ChunksOfTwentyFourAtATimeAndTheCacheServesRepeats) {
    server.set_handler([](const test::RecordedRequest& r) -> std::optional<Reply> {
        if (r.path() != "/v8/finance/spark") return std::nullopt;
        const std::string q = r.query();
        const std::string list = q.substr(8, q.find('&') - 8);  // after "symbols="
        nlohmann::json out = nlohmann::json::object();
        std::size_t at = 0;
        for (;;) {
            const std::size_t comma = list.find(',', at);
            out[list.substr(at, comma - at)] = {{"timestamp", {1, 86401}}, {"close", {10, 11}}};
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        return Reply::json(out.dump());
    });
    std::vector<std::string> symbols;
    for (int i = 0; i < 41; ++i) symbols.push_back("S" + std::to_string(i));
    symbols.push_back("S0");
    auto got = fetch_spark_quotes(symbols, "5d", config().agent);
    EXPECT_EQ(got.size(), 41u);
    EXPECT_EQ(server.request_count(), 3u);
    EXPECT_EQ(got["S3"].price, 11);
    fetch_spark_quotes(symbols, "5d", config().agent);  // fresh: no request
    EXPECT_EQ(server.request_count(), 3u);
    fetch_spark_quotes(symbols, "2y", config().agent);  // a longer range asks again
    EXPECT_EQ(server.request_count(), 6u);
    clock.advance(std::chrono::seconds(15));
    fetch_spark_quotes(std::vector<std::string>{"S1"}, "5d", config().agent);
    EXPECT_EQ(server.request_count(), 7u);
}

TEST(SparkReply, RowsOfOneReply) {
    const auto rows = parse_spark_reply(nlohmann::json::parse(R"({
        "A":{"timestamp":[1,2,3],"close":[10,11,null]},
        "B":{"timestamp":[1,2],"close":[10,null]},
        "C":{"timestamp":[1,2],"close":[null,null]},
        "D":{"timestamp":[1,2],"close":[10,11],"fulldayPrice":12.5,"fulldayChangePercent":"2"},
        "E":{"close":[1]}, "F":7})"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.at("A").price, 11);
    EXPECT_EQ(rows.at("A").last_close, 11);
    EXPECT_EQ(rows.at("B").price, 10);
    EXPECT_EQ(rows.at("D").price, 12.5);
    EXPECT_EQ(rows.at("D").last_close, 11);
    EXPECT_FALSE(rows.at("D").day_change_pct);
}

TEST(PrevClose, FromTheDayChangeOrTheCloses) {
    QuoteRow r;
    r.price = 102;
    r.day_change_pct = 2.0;
    r.closes = {99.0, 100.001, 101.3};
    EXPECT_EQ(derive_prev_close(r, true), (std::pair{102.0, 100.001}));
    r.closes = {99.0, 98.0, 97.0};
    EXPECT_EQ(derive_prev_close(r, true), (std::pair{102.0, 100.0}));
    QuoteRow n;
    n.closes = {9.5, 10, std::nan("")};
    n.last_close = 10.4;
    EXPECT_EQ(derive_prev_close(n, false), (std::pair{10.4, 10.0}));
    n.closes = {9.5, 10};
    n.last_close = 10;
    EXPECT_EQ(derive_prev_close(n, false), (std::pair{10.0, 9.5}));
    n.closes = {10};
    EXPECT_FALSE(derive_prev_close(n, false));
}

// ---- market overview --------------------------------------------------------------

using OverviewJobs = OverviewJobTest;

TEST_F(OverviewJobs, UsOverviewSizesTilesFromShareCounts) {
    test::TempDir dir;
    server.set_handler([](const test::RecordedRequest& r) -> std::optional<Reply> {
        if (r.path() == "/v8/finance/spark")
            return Reply::json(R"({"AAPL":{"timestamp":[1718000000],"close":[200],"fulldayPrice":201},
                                    "MSFT":{"timestamp":[1718000000],"close":[400]}})");
        if (r.path() == "/v1/finance/screener/predefined/saved")
            return Reply::json(R"({"finance":{"result":[{"quotes":[
                {"symbol":"AAPL","marketCap":3000000000000,"regularMarketPrice":200,"exchange":"NMS"}]}]}})");
        if (r.path() == "/") return Reply::status_only(404).with_header("Set-Cookie", "A=1; Path=/");
        if (r.path() == "/v1/test/getcrumb") return Reply::text("crumb");
        if (r.path() == "/v7/finance/quote")
            return Reply::json(R"({"quoteResponse":{"result":[
                {"symbol":"MSFT","marketCap":4000000000000,"regularMarketPrice":400,"exchange":"NMS"}]}})");
        return std::nullopt;
    });
    auto got = load_market_overview(OverviewMarket::Us, dir.path() / "cache", false, config());
    ASSERT_TRUE(got) << got.error().text;
    ASSERT_EQ(got->items.size(), 2u);
    EXPECT_EQ(got->size_basis, SizeBasis::MarketCap);
    EXPECT_EQ(got->source, "Yahoo");
    for (const OverviewItem& it : got->items) {
        if (it.quote_symbol == "AAPL") {
            EXPECT_EQ(it.price, 200);
            EXPECT_DOUBLE_EQ(it.size, 3e12);
            EXPECT_EQ(it.symbol->id, "NASDAQ:AAPL");
        }
        if (it.quote_symbol == "MSFT") {
            EXPECT_DOUBLE_EQ(it.size, 4e12);
        }
    }
    const SharesCache saved = load_shares_cache(dir.path(), OverviewMarket::Us, clock.now_ms());
    EXPECT_DOUBLE_EQ(saved.shares.at("AAPL"), 1.5e10);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "overview" / "sp500.csv"));  // the download failed: built-in list
}

TEST_F(OverviewJobs, StockFaultsSayNoPricesCame) {
    test::TempDir dir;
    std::vector<FaultCase> cases = reply_faults();
    cases.push_back({"empty", Reply::json("{}")});
    for (const FaultCase& c : cases) {
        clear_spark_cache();
        server.set_default(c.reply);
        auto got = load_market_overview(OverviewMarket::India, dir.path() / "cache", false, config());
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().text, "Yahoo didn't send prices this time. Try again in a minute.") << c.name;
    }
}

TEST_F(OverviewJobs, CryptoOverviewFromTickersTradingDayAndCloses) {
    test::TempDir dir;
    const std::int64_t day = clock.now_ms() / 1000 / 86'400 * 86'400;
    server.set_handler([day](const test::RecordedRequest& r) -> std::optional<Reply> {
        if (r.path() == "/api/v3/ticker/24hr") return test::fixture_reply("overview/binance_24hr.http");
        if (r.path() == "/api/v3/ticker/tradingDay")
            return Reply::json(R"([{"symbol":"BTCUSDT","openPrice":"50000","lastPrice":"55000"}])");
        if (r.path() == "/api/v3/klines") {
            nlohmann::json rows = nlohmann::json::array();
            for (int i = 9; i >= 0; --i) rows.push_back({(day - i * 86'400) * 1000, "1", "2", "0.5", "40000"});
            return Reply::json(rows.dump());
        }
        return std::nullopt;  // the exchange list: 404
    });
    auto got = load_market_overview(OverviewMarket::Crypto, dir.path() / "cache", false, config());
    ASSERT_TRUE(got) << got.error().text;
    ASSERT_EQ(got->items.size(), 3u);
    const OverviewItem& btc = got->items[0];
    EXPECT_EQ(btc.symbol->id, "BINANCE:BTCUSDT");
    EXPECT_EQ(btc.quote_symbol, "BTCUSDT");
    EXPECT_EQ(btc.price, 55000);
    EXPECT_NEAR(btc.returns[0], 10.0, 1e-9);
    EXPECT_NEAR(btc.returns[1], 37.5, 1e-9);  // against the 40000 close a week back
    EXPECT_EQ(btc.sparkline.size(), 10u);
    EXPECT_EQ(got->size_basis, SizeBasis::Volume24h);
    EXPECT_EQ(got->items[1].price, 3000);  // no trading day: the 24-hour figures stay
}

TEST_F(OverviewJobs, CryptoFaultsEndInAText) {
    test::TempDir dir;
    std::vector<FaultCase> cases = reply_faults();
    cases.push_back({"empty", Reply::json("[]")});
    for (const FaultCase& c : cases) {
        server.set_default(c.reply);
        auto got = load_market_overview(OverviewMarket::Crypto, dir.path() / "cache", false, config());
        ASSERT_FALSE(got) << c.name;
    }
    server.set_default(Reply::json("[]"));
    EXPECT_EQ(load_market_overview(OverviewMarket::Crypto, dir.path() / "cache", false, config()).error().text,
              "No coin prices came this time. Try again in a minute.");
    // A web page in place of the prices: said plainly, not in the JSON reader's words.
    server.set_default(Reply::text("<html><body>Blocked</body></html>", 200, "text/html"));
    EXPECT_EQ(load_market_overview(OverviewMarket::Crypto, dir.path() / "cache", false, config()).error().text,
              "Unexpected reply from the data service: it isn't what the service sends");
}

// ---- quotes with the session ------------------------------------------------------------

using CrumbQuotes = OverviewJobTest;

TEST_F(CrumbQuotes, ASecondRefusalIsAFailure) {
    server.set_handler([](const test::RecordedRequest& r) -> std::optional<Reply> {
        if (r.path() == "/") return Reply::status_only(200).with_header("Set-Cookie", "B=2; Secure");
        if (r.path() == "/v1/test/getcrumb") return Reply::text("abc\n");
        if (r.path() == "/v7/finance/quote") return Reply::json("{}", 401);
        return std::nullopt;
    });
    const std::vector<std::string> symbols{"AAPL"};
    auto got = yahoo_quote_with_crumb(symbols, config().agent);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, "Yahoo answered with an error (401).");
    std::size_t cookie_pages = 0;
    for (const auto& r : server.requests()) cookie_pages += r.path() == "/";
    EXPECT_EQ(cookie_pages, 2u);  // the refused session was renewed once
}

TEST_F(CrumbQuotes, FaultsEndInAFailure) {
    struct Case {
        const char* name;
        Reply quote;
        const char* text;
    } cases[] = {
        {"429", Reply::status_only(429), "Yahoo is limiting requests; try again in a minute."},
        {"503 page", Reply::text("<html>busy</html>", 503), "Yahoo answered with an error (503)."},
        {"no quote list", Reply::json(R"({"other":1})"), "Yahoo answered with an error (200)."},
    };
    for (const Case& c : cases) {
        yahoo_session_clear();
        // The server's threads keep the handler past this case: it holds its own reply.
        server.set_handler([quote = c.quote](const test::RecordedRequest& r) -> std::optional<Reply> {
            if (r.path() == "/") return Reply::status_only(200).with_header("Set-Cookie", "B=2");
            if (r.path() == "/v1/test/getcrumb") return Reply::text("abc");
            if (r.path() == "/v7/finance/quote") return quote;
            return std::nullopt;
        });
        const std::vector<std::string> symbols{"AAPL"};
        auto got = yahoo_quote_with_crumb(symbols, config().agent);
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().text, c.text) << c.name;
    }
}

// ---- news --------------------------------------------------------------------------

using NewsJobs = OverviewJobTest;

core::Symbol apple_stock() {
    core::Symbol s;
    s.id = "NASDAQ:AAPL";
    s.description = "Apple Inc.";
    s.kind = core::AssetClass::Stock;
    return s;
}

TEST_F(NewsJobs, MergedNewestFirstWithoutRepeatsStaleOrFutureItems) {
    server.route("/rss/search", test::fixture_reply("overview/google_news.http"));
    server.route("/v1/finance/search", test::fixture_reply("overview/yahoo_news.http"));
    auto got = news_job(apple_stock(), false, config());
    ASSERT_TRUE(got) << got.error().text;
    ASSERT_EQ(got->size(), 3u);
    EXPECT_EQ((*got)[0].title, "Apple beats estimates");
    EXPECT_EQ((*got)[0].source, "Reuters");
    EXPECT_EQ((*got)[1].title, "Apple ships a phone");
    EXPECT_EQ((*got)[2].title, "Apple & Google talk");
    bool google_query = false, yahoo_query = false;
    for (const auto& r : server.requests()) {
        google_query |= r.target == "/rss/search?q=%22Apple%22+stock+when%3A7d&hl=en-US&gl=US&ceid=US:en";
        yahoo_query |= r.target == "/v1/finance/search?q=AAPL&quotesCount=0&newsCount=15";
    }
    EXPECT_TRUE(google_query);
    EXPECT_TRUE(yahoo_query);
}

TEST_F(NewsJobs, EveryQueryValueIsPercentEncoded) {
    server.set_default(Reply::json(R"({"news":[]})"));
    auto got = yahoo_news_search(config().agent, "A&B=C^D #E");
    ASSERT_TRUE(got);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/v1/finance/search?q=A%26B%3DC%5ED%20%23E&quotesCount=0&newsCount=15");
}

TEST_F(NewsJobs, FaultsOfEverySourceEndInAText) {
    std::vector<FaultCase> cases = reply_faults();
    for (const FaultCase& c : cases) {
        server.set_default(c.reply);
        auto got = news_job(apple_stock(), false, config());
        ASSERT_FALSE(got) << c.name;
        EXPECT_FALSE(fetch_error_text(got.error()).empty()) << c.name;
    }
    server.set_default(Reply::text("<rss><channel></channel></rss>", 200, "application/rss+xml"));
    server.route("/v1/finance/search", Reply::json(R"({"news":[]})"));
    auto quiet = news_job(apple_stock(), false, config());
    ASSERT_TRUE(quiet);
    EXPECT_TRUE(quiet->empty());
}

}  // namespace
}  // namespace orv::data
