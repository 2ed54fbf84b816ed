/*
 * Checks the parts the data providers share: time and number texts, the bar grid, history rows,
 * keyed JSON requests, and the choice of a source or quote service for a symbol. The pure
 * functions are tested on tables of cases, while the request tests send real HTTP to the fixture's
 * local server. Routing depends on credentials stored for the whole process, so those tests store
 * them before asking for a source and clear them on the way out. The last tests cover symbol
 * details that must stay unchanged and the agreement between a polling source and its sink about
 * who waits.
 */
#include "data/watch_quotes.hpp"
#include "data/builder.hpp"
#include "data/credentials.hpp"
#include "data/demo.hpp"
#include "data/providers/alpaca/bars.hpp"
#include "data/providers/bar_grid.hpp"
#include "data/providers/crypto/binance.hpp"
#include "data/providers/crypto/bybit.hpp"
#include "data/providers/crypto/coinbase.hpp"
#include "data/providers/crypto/kraken.hpp"
#include "data/providers/crypto/okx.hpp"
#include "data/providers/history_row.hpp"
#include "data/providers/ibkr/ibkr.hpp"
#include "data/providers/json_lenient.hpp"
#include "data/providers/oanda/oanda.hpp"
#include "data/quote_routing.hpp"
#include "data/providers/request.hpp"
#include "data/reply_json.hpp"
#include "data/providers/upstox/upstox.hpp"
#include "data/providers/yahoo/chart.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"

#include <cmath>

#include "core/markets.hpp"
#include "tests/data/provider_fixture.hpp"

namespace orv::data {
namespace {

using test::Reply;

TEST(ProviderText, Rfc3339BothWays) {
    EXPECT_EQ(format_rfc3339_utc(0), "1970-01-01T00:00:00Z");
    // Milliseconds are dropped, not rounded: 999 of them still give second 20.
    EXPECT_EQ(format_rfc3339_utc(1'700'000'000'999), "2023-11-14T22:13:20Z");
    // Times before 1970 round down as well, so one millisecond before the epoch belongs to the
    // last second of 1969. Cutting towards zero would give 1970.
    EXPECT_EQ(format_rfc3339_utc(-1), "1969-12-31T23:59:59Z");
    // A time beyond the supported range, here near the end of the year 9999, gives an empty text,
    // which callers have to expect.
    EXPECT_EQ(format_rfc3339_utc(253'402'207'200'001), "");
    struct Case {
        const char* text;
        std::optional<std::int64_t> ms;
    } cases[] = {
        {"2024-06-10T04:00:00Z", 1'717'992'000'000},
        {"2024-06-10T04:00:00.250Z", 1'717'992'000'250},
        {"2024-06-10T00:00:00-04:00", 1'717'992'000'000},
        {"2024-06-10T09:30:00+05:30", 1'717'992'000'000},
        {"2024-06-10T04:00:00.123456789Z", 1'717'992'000'123},
        {"2024-06-10T04:00:00", std::nullopt},
        {"2024-02-30T04:00:00Z", std::nullopt},
        {"2024-06-10T04:00:00Zx", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(rfc3339_to_ms(c.text), c.ms) << c.text;
}

TEST(ProviderText, LenientNumbersAndQuoteCurrencies) {
    using nlohmann::json;
    EXPECT_EQ(json_f64_lenient(json("12.5")), 12.5);
    EXPECT_EQ(json_f64_lenient(json(7)), 7.0);
    // The whole text must be a number; even one leading space makes it invalid.
    EXPECT_EQ(json_f64_lenient(json(" 12.5")), std::nullopt);
    EXPECT_EQ(json_f64_lenient(json(nullptr)), std::nullopt);
    EXPECT_EQ(json_f64_lenient(json("1,000")), std::nullopt);
    // "NaN" parses, and the result is a value that holds NaN. Callers that build bars therefore
    // need their own check for finite prices.
    EXPECT_TRUE(std::isnan(*json_f64_lenient(json("NaN"))));
    EXPECT_EQ(json_f64_lenient(json("+2e3")), 2000.0);

    struct Case {
        const char* ticker;
        const char* base;  // null: no split
        const char* quote;
    } cases[] = {{"BTCUSDT", "BTC", "USDT"}, {"ETHFDUSD", "ETH", "FDUSD"}, {"EURUSD", "EUR", "USD"},
                 {"ETHBTC", "ETH", "BTC"},   {"USDTRY", "USD", "TRY"},     {"USDT", nullptr, nullptr},
                 {"BUSD", "B", "USD"},       {"FDUSD", "FD", "USD"},       {"USD", nullptr, nullptr},
                 {"XAUUSD", "XAU", "USD"},   {"BTCTUSD", "BTCT", "USD"},   {"btcusdt", nullptr, nullptr}};
    for (const auto& c : cases) {
        auto s = split_quote_currency(c.ticker);
        // Stops the test when the outcome differs from the table, so the reads of s below never
        // touch an empty optional.
        ASSERT_EQ(s.has_value(), c.base != nullptr) << c.ticker;
        if (!s) continue;
        EXPECT_EQ(s->first, c.base) << c.ticker;
        EXPECT_EQ(s->second, c.quote) << c.ticker;
    }
}

TEST(BarGrid, AnchorsIntradayBucketsAtTheSeedBar) {
    const date::time_zone* india = core::find_zone("Asia/Kolkata");
    const std::int64_t h = 3'600'000, m = 60'000;
    // 14:30 UTC is 20:00 local: anchor 0.
    EXPECT_EQ(bar_builder_new(1, core::TimeUnit::Hour, india, Bar{1'718'029'800'000}).anchor, 0);
    // 09:15 local is 03:45 UTC.
    const std::int64_t seed = 1'717'991'100'000;
    BarBuilder b = bar_builder_new(1, core::TimeUnit::Hour, india, Bar{seed});
    EXPECT_EQ(b.anchor, 15 * m);
    // With an anchor of 15 minutes the hours start at 09:15, 10:15 and so on. The price comes 1 h
    // 25 min after the 09:15 seed, and its bucket began one hour after the seed.
    EXPECT_EQ(bar_bucket_start(b, seed + h + 25 * m), seed + h) << "10:40 local falls in the 10:15 bucket";
    // Days: a quote at 20:00 UTC is already the next day in Kolkata.
    BarBuilder d = bar_builder_new(1, core::TimeUnit::Day, india, std::nullopt);
    // 20:00 UTC on 10 June is 01:30 on 11 June in Kolkata. The day bar carries 00:00 UTC of that
    // local date, not the moment of local midnight.
    EXPECT_EQ(bar_bucket_start(d, 1'718'049'600'000), 1'718'064'000'000);
}

TEST(HistoryRows, NonFinitePricesAreRefusedAndNegativeOnesKept) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // Whether a row is kept depends on its four prices. A negative price is valid, and a volume
    // that isn't finite is replaced, so it doesn't cost the row.
    struct Case {
        const char* name;
        double o, h, l, c, v;
        bool kept;
    };
    const Case cases[] = {
        {"plain", 1, 2, 0.5, 1.5, 10, true},       {"negative prices", -3, -1, -4, -2, 5, true},
        {"open nan", nan, 2, 0.5, 1.5, 10, false}, {"close inf", 1, 2, 0.5, inf, 10, false},
        {"low -inf", 1, 2, -inf, 1.5, 10, false},  {"volume nan counts as none", 1, 2, 0.5, 1.5, nan, true},
    };
    for (const Case& c : cases) {
        auto bar = history_bar(7, c.o, c.h, c.l, c.c, c.v);
        EXPECT_EQ(bar.has_value(), c.kept) << c.name;
        if (bar) {
            // Infinite or NaN volume must not leave history_bar, since one such value would spoil
            // a sum over many bars.
            EXPECT_TRUE(std::isfinite(bar->volume)) << c.name;
        }
    }
}

TEST(HistoryRows, EveryHistoryParserDropsTheRowsWithNanOrInfPrices) {
    using nlohmann::json;
    // One good row between a row with open "nan" and one with close "inf", in each service's form.
    struct Case {
        const char* name;
        // The parsers differ in their arguments and results, so each case wraps its own and
        // reports just the number of bars kept.
        std::function<std::size_t()> parsed;
    };
    const Case cases[] = {
        {"Binance",
         [] {
             return crypto::parse_binance_klines(json::parse(R"([[60000,"nan","2","0.5","1.5","10"],
                 [120000,"1","2","0.5","1.5","10"],[180000,"1","2","0.5","inf","10"]])"))
                 .size();
         }},
        {"Bybit",
         [] {
             return crypto::parse_bybit_kline_list(json::parse(R"([["60000","nan","2","0.5","1.5","10"],
                 ["120000","1","2","0.5","1.5","10"],["180000","1","2","0.5","inf","10"]])"))
                 .size();
         }},
        {"OKX",
         [] {
             std::size_t n = 0;
             // parse_okx_candle_row takes one row at a time, so the loop adds up the rows that
             // gave a bar.
             for (const char* row :
                  {R"(["60000","nan","2","0.5","1.5","10"])", R"(["120000","1","2","0.5","1.5","10"])",
                   R"(["180000","1","2","0.5","inf","10"])"})
                 n += crypto::parse_okx_candle_row(json::parse(row), 5).has_value();
             return n;
         }},
        {"Coinbase",
         [] {
             // Coinbase puts low and high before open and close, so the "nan" in fourth place is
             // the open. Its times are in seconds, like Kraken's.
             return crypto::parse_coinbase_rows(json::parse(R"([[1700000000,"0.5","2","nan","1.5","10"],
                 [1700000060,"0.5","2","1","1.5","10"],[1700000120,"0.5","2","1","inf","10"]])"))
                 .size();
         }},
        {"Kraken",
         [] {
             // Kraken rows hold an average price between close and volume, so the volume is the
             // seventh element.
             return crypto::parse_kraken_rows(json::parse(R"([[1700000000,"nan","2","0.5","1.5","1","10",3],
                 [1700000060,"1","2","0.5","1.5","1","10",3],[1700000120,"1","2","0.5","inf","1","10",3]])"))
                 .size();
         }},
        {"Upstox",
         [] {
             return parse_upstox_candles(json::parse(R"({"status":"success","data":{"candles":[
                 ["2024-06-10T09:15:00+05:30","nan",2,0.5,1.5,10],["2024-06-10T09:16:00+05:30",1,2,0.5,1.5,10],
                 ["2024-06-10T09:17:00+05:30",1,2,0.5,"inf",10]]}})"),
                                         false)
                 ->size();
         }},
        {"OANDA",
         [] {
             std::size_t n = 0;
             // Just the close changes here, and the middle one of the three is valid.
             for (const char* c : {"nan", "1.5", "inf"}) {
                 json e = {{"time", "2024-06-10T09:15:00Z"},
                           {"volume", 3},
                           {"mid", {{"o", "1"}, {"h", "2"}, {"l", "0.5"}, {"c", c}}}};
                 n += parse_oanda_candle(e).has_value();
             }
             return n;
         }},
    };
    // A count of 1 shows that a bad row is dropped by itself and doesn't make the parser give up
    // the whole reply.
    for (const Case& c : cases) EXPECT_EQ(c.parsed(), 1u) << c.name;
}

TEST(BarGrid, ANonFinitePriceNeverBecomesAClose) {
    std::optional<Bar> bar;
    // With no bar yet, an invalid price must not start one, as its NaN would become the open,
    // high, low and close.
    fold_live_price(bar, 60'000, std::nan(""), 1);
    EXPECT_FALSE(bar);
    fold_live_price(bar, 60'000, 10, 1);
    // The volume that comes with an invalid price is dropped too, which is why the volume is still
    // 1 below.
    fold_live_price(bar, 60'000, std::nan(""), 1);
    fold_live_price(bar, 60'000, INFINITY, 1);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->close, 10);
    EXPECT_EQ(bar->volume, 1);
    // The bucket start 0 lies before the current bar's 60,000, so both the price of 99 and its
    // volume are ignored.
    fold_live_price(bar, 0, 99, 1);  // a late price changes nothing
    EXPECT_EQ(bar->close, 10);
    // Same bucket, so the bar is extended: the high rises to 12 and the volume becomes 1 + 2 = 3.
    fold_live_price(bar, 60'000, 12, 2);
    EXPECT_EQ(bar->high, 12);
    EXPECT_EQ(bar->volume, 3);
}

class ProviderRequests : public ProviderTest {};

// A reply with an error status becomes a failure with fixed words, and the service's own message
// for 401 or 403 is not passed on. A connection closed without a reply is unreachable, a separate
// kind that callers can tell apart.
TEST_F(ProviderRequests, KeyedJsonGetWordsEveryFailure) {
    struct Case {
        const char* name;
        Reply reply;
        std::optional<FetchError> error;
    } cases[] = {
        {"ok", Reply::json(R"({"a":1})"), std::nullopt},
        {"401", Reply::json(R"({"message":"no"})", 401), FetchError::failed(std::string(kRefusedKeyText))},
        {"403", Reply::json(R"({"message":"forbidden"})", 403), FetchError::failed(std::string(kRefusedKeyText))},
        {"429", Reply::status_only(429), FetchError::failed("The data service answered with an error (429).")},
        {"500", Reply::status_only(500), FetchError::failed("The data service answered with an error (500).")},
        {"close",
         [] {
             Reply r;
             r.close_without_reply = true;
             return r;
         }(),
         FetchError::unreachable()},
    };
    const HeaderPair headers[] = {{"X-Key", "secret-value"}};
    for (auto& c : cases) {
        server.enqueue("/k", c.reply);
        auto r = provider_json_get(agent(), server.url("/k"), headers);
        ASSERT_EQ(r.has_value(), !c.error.has_value()) << c.name;
        if (c.error) {
            EXPECT_EQ(r.error(), *c.error) << c.name;
        }
    }
    // A reply whose tree would pass the budget of every reply is refused, not built.
    std::string objects = "[{}";
    while (objects.size() < 4u * 1024 * 1024) objects += ",{}";
    server.enqueue("/k", Reply::json(objects + "]"));
    auto large = provider_json_get(agent(), server.url("/k"), headers);
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().text, "Unexpected reply from the data service: " + std::string(kReplyTooLarge));
    // Drops the earlier requests, so that at(0) below is the one made after this point.
    server.clear_requests();
    server.enqueue("/k", Reply::text("{truncated"));
    auto r = provider_json_get(agent(), server.url("/k"), headers);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.starts_with("Unexpected reply from the data service: ")) << r.error().text;
    // An error text may be shown or logged, so it must not repeat the key sent in the header.
    EXPECT_EQ(r.error().text.find("secret-value"), std::string::npos);
    EXPECT_EQ(server.requests().at(0).header("X-Key"), "secret-value");
    EXPECT_EQ(server.requests().at(0).target.find("secret"), std::string::npos);
}

TEST_F(ProviderRequests, ACompressedReplyIsBoundedOnceDecompressed) {
    Reply big = Reply::json("[\"" + std::string(4 * 1024 * 1024, 'x') + "\"]");
    big.gzip = true;  // a few kilobytes on the wire
    server.route("/big", big);
    HttpAgentConfig c = agent().config();
    // The body is a little over 4 MiB once unpacked. A cap of 1 MiB refuses it and one of 8 MiB
    // accepts it, though the bytes on the wire are the same, so the cap has to apply to the
    // unpacked size.
    c.max_body_bytes = 1024 * 1024;
    auto r = provider_json_get(HttpAgent(c), server.url("/big"), {});
    EXPECT_FALSE(r);
    c.max_body_bytes = 8 * 1024 * 1024;
    EXPECT_TRUE(provider_json_get(HttpAgent(c), server.url("/big"), {}));
}

TEST_F(ProviderRequests, ATimedOutRequestIsUnreachable) {
    server.enqueue("/slow", [] {
        Reply r = Reply::json("{}");
        r.delay = orv::test::kHangDeadline;
        return r;
    }());
    HttpAgentConfig c = agent().config();
    // The reply is held back for the full hang deadline, so the timeout has to end the request
    // first.
    c.request_timeout = std::chrono::milliseconds(1000);
    auto r = provider_json_get(HttpAgent(c), server.url("/slow"), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, FetchError::Kind::Unreachable);
}

// ---- wiring ---------------------------------------------------------------------------

class SourceRouting : public ProviderTest {
protected:
    // Stored credentials outlast a test. Left in place, they would send symbols of later tests to
    // a broker instead of Yahoo.
    void TearDown() override {
        store_credentials({});
        ProviderTest::TearDown();
    }
};

TEST_F(SourceRouting, EachExchangeGoesToItsProvider) {
    ProviderCredentials none;
    ProviderCredentials all;
    all.alpaca = ProviderCredentials::Alpaca{"id", "secret", false};
    all.oanda = ProviderCredentials::Oanda{"tok", "101-1", false};
    all.upstox_token = "up";
    struct Case {
        const char* id;
        bool with_keys;
        // A reference, because std::type_info can't be copied; the objects behind typeid live as
        // long as the program.
        const std::type_info& type;
    } cases[] = {
        {"NASDAQ:AAPL", false, typeid(YahooSource)}, {"NASDAQ:AAPL", true, typeid(AlpacaSource)},
        {"NSE:TCS", false, typeid(YahooSource)},     {"NSE:TCS", true, typeid(UpstoxSource)},
        {"OANDA:EURUSD", true, typeid(OandaSource)}, {"OANDA:EURUSD", false, typeid(UnavailableSource)},
        {"IBKR:AAPL", false, typeid(IbkrSource)},    {"FX:EURUSD", false, typeid(YahooSource)},
        {"SP:SPX", true, typeid(YahooSource)},       {"CME:ES1!", false, typeid(YahooSource)},
    };
    for (const auto& c : cases) {
        store_credentials(c.with_keys ? all : none);
        SourcePtr s = data_source_for(symbol(c.id), false);
        // Applied to a reference to a polymorphic class, typeid gives the type of the actual
        // object and not DataSource.
        const DataSource& ref = *s;
        EXPECT_EQ(typeid(ref), c.type) << c.id << " " << c.with_keys;
        EXPECT_EQ(typeid(*data_source_for(symbol(c.id), true)), typeid(DemoSource)) << "demo mode stays local";
    }
}

TEST_F(SourceRouting, QuotesComeFromYahooUnlessABrokerTookTheExchange) {
    struct Case {
        const char* id;
        bool with_keys;
        bool yahoo;
    } cases[] = {{"NASDAQ:AAPL", false, true},   {"NASDAQ:AAPL", true, false}, {"nasdaq:AAPL", true, true},
                 {"NSE:TCS", false, true},       {"NSE:TCS", true, false},     {"BINANCE:BTCUSDT", false, false},
                 {"OANDA:EURUSD", false, false}, {"IBKR:AAPL", false, false},  {"AAPL", false, true},
                 {"TVC:DXY", true, true}};
    ProviderCredentials all;
    all.alpaca = ProviderCredentials::Alpaca{"id", "secret", false};
    all.upstox_token = "up";
    for (const auto& c : cases) {
        store_credentials(c.with_keys ? all : ProviderCredentials{});
        EXPECT_EQ(uses_yahoo_quotes(symbol(c.id)), c.yahoo) << c.id << " " << c.with_keys;
    }
    EXPECT_EQ(index_future_spec("CME:ES1!"), "ES");
    EXPECT_EQ(index_future_spec("TASTYTRADE:/NQ"), "NQ");
    // The match is exact, so neither lower case nor another number after the root is accepted.
    EXPECT_EQ(index_future_spec("cme:es1!"), std::nullopt);
    EXPECT_EQ(index_future_spec("CME:ES2!"), std::nullopt);
}

TEST_F(SourceRouting, SnapshotQuoteOfASingleDailyBar) {
    store_credentials({});
    // In this JSON notation a brace list made up of name and value pairs becomes an object and any
    // other list an array, so {9} is an array with one number. The extra braces around "meta" and
    // "open" are needed to get arrays of objects.
    nlohmann::json reply = {
        {"chart",
         {{"result",
           {{{"meta", {{"exchangeTimezoneName", "America/New_York"}, {"dataGranularity", "1d"}}},
             {"timestamp", {1'718'026'200}},
             {"indicators",
              {{"quote", {{{"open", {9}}, {"high", {11}}, {"low", {8}}, {"close", {10}}, {"volume", {1}}}}}}}}}}}}};
    server.route("/v8/finance/chart/XYZ", Reply::json(reply.dump()));
    auto q = daily_snapshot_quote(symbol("NYSE:XYZ"));
    ASSERT_TRUE(q);
    // The first value is the close of 10. With a single bar there is no previous close to compare
    // with, so the second value is that bar's open of 9.
    EXPECT_EQ(*q, std::make_pair(10.0, 9.0));
}

TEST(SymbolDetails, DemoModeAndNonCryptoListsStayUnchanged) {
    auto [tx, rx] = base::make_channel<HubEvent>();
    core::Symbol s;
    s.id = "BINANCE:OLDUSDT";
    s.kind = core::AssetClass::Crypto;
    // Demo mode must leave even a crypto symbol alone. The folder doesn't exist, so nothing stored
    // there can play a part.
    auto out = publish_symbol_details({s}, "/nonexistent/folder", true, HubEventSink{tx, nullptr, nullptr});
    EXPECT_EQ(out.front().id, "BINANCE:OLDUSDT");
    core::Symbol stock;
    stock.id = "NASDAQ:AAPL";
    out = publish_symbol_details({stock}, "/nonexistent/folder", false, HubEventSink{tx, nullptr, nullptr});
    EXPECT_EQ(out.front().id, "NASDAQ:AAPL");
    // Both calls wrote to the same channel, so one look at the end shows that neither sent an
    // event.
    EXPECT_TRUE(drain_hub_events(rx).empty());
}

// A polling source's wait between looks: a sink that waits on its own stop
// takes it and the source does not sleep; one that does not gets the source's
// sleep and then an idle item; a stop during the wait ends the stream.
TEST(IdleTick, TheSinkMayTakeTheWait) {
    struct Case {
        bool take;
        bool stop_in_pause;
        bool go_on;
        std::int64_t slept_ms;  // by the source itself
        int idles;
    };
    const Case cases[] = {{false, false, true, 250, 1}, {true, false, true, 0, 0}, {true, true, false, 0, 0}};
    for (const Case& c : cases) {
        // The clock starts at 0 and moves when the source sleeps on it, so its reading at the end
        // is the time slept, and the test takes no real time.
        base::ManualClock clock(0);
        int idles = 0;
        const bool go_on = idle_tick(clock, std::chrono::milliseconds(250), [&](StreamItem& item) {
            if (item.kind == StreamItem::Kind::Idle) ++idles;
            // Idle items are counted and accepted; only the Pause item gets the case's answer.
            if (item.kind != StreamItem::Kind::Pause) return true;
            EXPECT_EQ(item.instant, 250);
            EXPECT_EQ(item.clock, &clock);
            // The sink answers through the item it was given: a flag of 1 says it has done the
            // waiting, and 0 leaves the sleep to the source.
            item.flag = c.take ? 1 : 0;
            return !c.stop_in_pause;
        });
        EXPECT_EQ(go_on, c.go_on) << c.take << c.stop_in_pause;
        EXPECT_EQ(clock.now_ms(), c.slept_ms) << c.take << c.stop_in_pause;
        EXPECT_EQ(idles, c.idles) << c.take << c.stop_in_pause;
    }
}

}  // namespace
}  // namespace orv::data
