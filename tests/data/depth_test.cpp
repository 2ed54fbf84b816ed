/*
 * Checks order books from the bottom up: reading one row, building the demo book, fetching from an
 * exchange, and the job that turns a result into an event. The row and demo tests are pure calls,
 * while the rest use a fixture whose server object supplies the replies and records the request
 * targets. A reply has to be set or queued before the fetch that consumes it. Failures come back
 * as text in the result, so the tests compare exact messages, and changing the wording breaks
 * them.
 */
#include "data/providers/crypto/depth.hpp"

#include "data/providers/crypto/binance.hpp"
#include "data/rotating_hosts.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"

#include <cmath>
#include <limits>

#include "tests/data/crypto_fixture.hpp"

namespace orv::data::crypto {
namespace {

using nlohmann::json;
using test::Reply;

using test::sym;

TEST(DepthRows, ReadBookRow) {
    struct Case {
        const char* row;
        std::optional<BookLevel> level;
    };
    // Price and size may each be a string or a number, and elements after the second are ignored.
    // A size of 0 is kept, but the price must be above 0, so ["0","5"] gives no level.
    const Case cases[] = {
        {R"(["101.5","0"])", BookLevel{101.5, 0}},
        {R"([101.5,2,1700000000])", BookLevel{101.5, 2}},
        {R"(["0","5"])", std::nullopt},
        {R"(["abc","1"])", std::nullopt},
        {R"([101.5])", std::nullopt},
        {R"({"p":1})", std::nullopt},
        {R"([-1,1])", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(read_book_row(json::parse(c.row)), c.level) << c.row;
    // A body that isn't an object gives empty sides instead of throwing.
    EXPECT_TRUE(parse_book_sides(json::parse("[1,2]")).bids.empty());
}

TEST(DepthRows, DemoBook) {
    auto b = *demo_book(100, 0.01);
    ASSERT_EQ(b.bids.size(), 25u);
    EXPECT_NEAR(b.bids[0].price, 99.98, 1e-9);
    // Exact comparison is deliberate for sizes: the same inputs must give the same book each time,
    // down to the last bit.
    EXPECT_EQ(b.bids[0].size, 3.488900263062243);
    EXPECT_NEAR(b.asks[0].price, 100.02, 1e-9);
    EXPECT_EQ(b.asks[0].size, 3.1591960665613987);
    // The best ask sits 0.02% above the reference: 65000 * 0.0002 = 13, just as 100 gives 0.02
    // above.
    EXPECT_NEAR(demo_book(65000, 0.1)->asks[0].price - 65000, 13, 1e-6);
    EXPECT_NEAR(demo_book(100, 0)->bids[0].price, 99.98, 1e-9);        // no tick: 0.01
    // Here 0.02% of 0.001 is far less than a tick, so the gap becomes one whole tick: 0.001 + 0.01
    // = 0.011.
    EXPECT_NEAR(demo_book(0.001, 0.01)->asks[0].price, 0.011, 1e-12);  // at least one tick
}

TEST(DepthRows, NoDemoBookWithoutAFiniteReferencePrice) {
    for (double reference :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(demo_book(reference, 0.01)) << reference;
}

class Depth : public test::CryptoExchange {
protected:
    void SetUp() override {
        CryptoExchange::SetUp();
        // These indices outlive a single test, so they go back to 0 to keep one test's host choice
        // from carrying over into the next.
        binance_spot_index() = 0;
        binance_futures_index() = 0;
        okx_index() = 0;
    }
};

TEST_F(Depth, RequestsPerExchange) {
    // One body serves all the exchanges by holding each one's layout at once: top-level bids and
    // asks, Bybit's result with b and a, and OKX's data array. Empty sides still count as a
    // successful fetch.
    server.set_default(Reply::json(
        R"({"bids":[["1","2"]],"asks":[["3","4"]],"retCode":0,"code":"0","data":[{"bids":[],"asks":[]}],"result":{"b":[],"a":[]}})"));
    const char* ids[] = {"BINANCE:BTCUSDT.P", "BINANCE:BTCUSDT", "BYBIT:ETHUSDT.P",
                         "BYBIT:ETHUSDT",     "OKX:BTCUSDT",     "COINBASE:BTCUSD"};
    for (const char* id : ids) EXPECT_TRUE(fetch_order_book(sym(id), config())) << id;
    EXPECT_EQ(targets(), (std::vector<std::string>{
                             "/fapi/v1/depth?symbol=BTCUSDT&limit=50",
                             "/api/v3/depth?symbol=BTCUSDT&limit=50",
                             "/v5/market/orderbook?category=linear&symbol=ETHUSDT&limit=50",
                             "/v5/market/orderbook?category=spot&symbol=ETHUSDT&limit=50",
                             "/api/v5/market/books?instId=BTC-USDT&sz=50",
                             "/products/BTC-USD/book?level=2",
                         }));
    auto okx_perp = fetch_order_book(sym("OKX:BTCUSDT.P"), config());
    EXPECT_EQ(okx_perp.error(),
              "OKX's perpetual order book counts contracts, so it isn't shown. Binance and Bybit perpetuals have one.");
    auto stock = fetch_order_book(sym("NASDAQ:AAPL"), config());
    EXPECT_EQ(stock.error(), "There's no free order book for this market. The DOM works for crypto exchanges.");
    // Still six, so the OKX perpetual and the stock were refused before any request went out.
    EXPECT_EQ(server.request_count(), 6u);
}

TEST_F(Depth, LongBooksAreCutTo50) {
    // Coinbase's request carries no row limit, so the cut has to happen after the reply arrives.
    // Both sides start well above 50, at 300 and 280 rows.
    json bids = json::array(), asks = json::array();
    for (int i = 0; i < 300; ++i) bids.push_back({std::to_string(100 - i * 0.01), "1"});
    for (int i = 0; i < 280; ++i) asks.push_back({std::to_string(101 + i * 0.01), "1"});
    server.enqueue(Reply::json(json{{"bids", bids}, {"asks", asks}}.dump()));
    auto b = fetch_order_book(sym("COINBASE:BTCUSD"), config());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->bids.size(), 50u);
    EXPECT_EQ(b->asks.size(), 50u);
}

TEST_F(Depth, ErrorBodiesAreFailuresNotEmptyBooks) {
    struct Case {
        const char* id;
        const char* body;
        const char* text;
    };
    // Each exchange signals failure in its own way: a nonzero retCode, a code string other than
    // "0", a message without a book, or a filled error array. The last case has no error but also
    // no book, which must fail too.
    const Case cases[] = {
        {"BYBIT:ETHUSDT", R"({"retCode":10001,"retMsg":"Invalid symbol","result":{}})", "Bybit: Invalid symbol"},
        {"OKX:BTCUSDT", R"({"code":"51001","msg":"Instrument ID does not exist","data":[]})",
         "OKX: Instrument ID does not exist"},
        {"BINANCE:NOPE", R"({"code":-1121,"msg":"Invalid symbol."})", "Binance: Invalid symbol."},
        {"COINBASE:NOPE", R"({"message":"NotFound"})", "Coinbase: NotFound"},
        {"KRAKEN:BTCUSD", R"({"error":["EQuery:Unknown asset pair"]})", "Kraken: EQuery:Unknown asset pair"},
        {"KRAKEN:BTCUSD", R"({"error":[],"result":{}})", "Kraken: unexpected reply"},
    };
    for (const auto& c : cases) {
        server.enqueue(Reply::json(c.body));
        auto b = fetch_order_book(sym(c.id), config());
        ASSERT_FALSE(b) << c.body;
        EXPECT_EQ(b.error(), c.text);
    }
}

TEST_F(Depth, KrakenReadsTheFirstResultAndSymbolsAreEncoded) {
    // The reply's key, XXBTZUSD, differs from the requested pair, XBTUSD, so a lookup by the
    // requested name would find nothing.
    server.enqueue(Reply::json(R"({"error":[],"result":{"XXBTZUSD":{"bids":[["1","2",1]],"asks":[["3","4",1]]}}})"));
    auto b = fetch_order_book(sym("KRAKEN:BTCUSD"), config());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->bids.size(), 1u);
    EXPECT_EQ(targets()[0], "/0/public/Depth?pair=XBTUSD&count=50");
    server.enqueue(Reply::json(R"({"bids":[],"asks":[]})"));
    // Left raw, the & would end the symbol parameter early and start another one.
    ASSERT_TRUE(fetch_order_book(sym("BINANCE:A&B/C"), config()));
    EXPECT_EQ(targets()[1], "/api/v3/depth?symbol=A%26B%2FC&limit=50");
}

TEST_F(Depth, JobSendsOneEventWithTheRequestId) {
    auto [tx, rx] = base::make_channel<HubEvent>();
    HubEventSink sink{std::move(tx), nullptr, nullptr};
    req::LoadOrderBook r{sym("NASDAQ:AAPL"), 77, 100.0};
    // The flag picks the demo book, which works even for a stock that has no real one. Both calls
    // share request id 77 and differ only in that flag.
    depth_job(r, true, sink, config());
    depth_job(r, false, sink, config());
    auto events = drain_hub_events(rx);
    ASSERT_EQ(events.size(), 2u);
    const auto& demo = std::get<ev::OrderBook>(events[0]);
    EXPECT_EQ(demo.request_id, 77u);
    ASSERT_TRUE(demo.book);
    EXPECT_EQ(demo.book->bids.size(), 25u);
    const auto& real = std::get<ev::OrderBook>(events[1]);
    // The demo book sits on the symbol's own price, even before the window has one.
    req::LoadOrderBook unpriced{sym("NASDAQ:AAPL"), 78, std::nan("")};
    // demo_book gives nothing for a NaN reference, so the job has to swap in a usable price before
    // building the book.
    depth_job(unpriced, true, sink, config());
    auto priced = drain_hub_events(rx);
    ASSERT_EQ(priced.size(), 1u);
    ASSERT_TRUE(std::get<ev::OrderBook>(priced[0]).book);
    EXPECT_EQ(std::get<ev::OrderBook>(priced[0]).book->bids.size(), 25u);
    EXPECT_FALSE(real.book);
    EXPECT_EQ(real.error, "There's no free order book for this market. The DOM works for crypto exchanges.");
}

}  // namespace
}  // namespace orv::data::crypto
