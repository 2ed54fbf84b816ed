/*
 * Runs the Alpaca trade stream against a loopback server and checks how trades become bars. The
 * server offers a seed bar over HTTPS and a scripted WebSocket conversation, in which the client
 * authenticates, subscribes and folds incoming trades into bars for the sink. The stream ends here
 * either with an error the feed reports or normally, once the sink returns false.
 */
#include "data/providers/alpaca/bars.hpp"
#include "data/ws_connection.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"

#include "tests/data/provider_fixture.hpp"
#include "tests/support/test_ws.hpp"

namespace orv::data {
namespace {

using namespace std::chrono_literals;
using test::Reply;

class AlpacaStream : public ProviderTest {
protected:
    void SetUp() override {
        ProviderTest::SetUp();
        // The seed: a 5-minute bar at 09:30 New York.
        server.route("/v2/stocks/AAPL/bars",
                     Reply::json(R"({"bars":[{"t":"2024-06-10T13:30:00Z","o":1,"h":1,"l":1,"c":1,"v":1}]})"));
    }
    void TearDown() override { ProviderTest::TearDown(); }
    AlpacaSource source() {
        AlpacaConfig c{"key-id", "sekret", false, server.base_url(), server.ws_url("")};
        // The stream configuration carries its own root certificates, so the test CA is handed
        // over here as well as in ProviderTest::SetUp.
        c.stream.trusted_roots = std::make_shared<const std::string>(test::TestCertificates::shared().ca_pem());
        return AlpacaSource(std::move(c), agent());
    }
};

TEST_F(AlpacaStream, FoldsTradesUntilTheFeedReportsAnError) {
    server.on_websocket("/v2/iex", [](test::WsConnection& ws) {
        (void)ws.receive(orv::test::kHangDeadline);
        (void)ws.receive(orv::test::kHangDeadline);
        ws.send_text(R"([{"T":"success","msg":"authenticated"}])");
        // A trade belongs to the five-minute span that contains it: 13:37:10 opens the 13:35 bar
        // and 13:40:00 exactly opens the next. The quote and the trade with a text price give no
        // bar. The 13:31 trade is older than the current bar, so its price of 9 must not lower
        // that bar.
        ws.send_text(R"([{"T":"t","S":"AAPL","p":10,"s":5,"t":"2024-06-10T13:37:10Z"},{"T":"q","bp":1},
                        {"T":"t","S":"AAPL","p":11,"s":1,"t":"2024-06-10T13:40:00Z"},
                        {"T":"t","S":"AAPL","p":9,"s":1,"t":"2024-06-10T13:31:00Z"},
                        {"T":"t","S":"AAPL","p":"bad","s":1,"t":"2024-06-10T13:41:00Z"}])");
        ws.send_text(R"([{"T":"error","code":406,"msg":"connection limit exceeded"}])");
        ws.wait(orv::test::kHangDeadline);  // the line stays open until the client leaves
    });
    SinkLog log;
    // Without std::ref the sink would fill a copy and log would stay empty.
    StreamSink sink = std::ref(log);
    auto end = source().stream(symbol("NASDAQ:AAPL"), tf("5m"), sink);
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().text, "Alpaca: connection limit exceeded");
    ASSERT_EQ(log.bars.size(), 3u);
    EXPECT_TRUE(same_bar(log.bars[0], {1'718'026'500'000, 10, 10, 10, 10, 5})) << "09:37:10 is in the 09:35 bar";
    EXPECT_TRUE(same_bar(log.bars[1], {1'718'026'800'000, 11, 11, 11, 11, 1}));
    EXPECT_TRUE(same_bar(log.bars[2], log.bars[1])) << "a late trade re-sends the bar unchanged";
    auto sent = test::ws_messages(server);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].payload, R"({"action":"auth","key":"key-id","secret":"sekret"})");
    EXPECT_EQ(sent[1].payload, R"({"action":"subscribe","trades":["AAPL"]})");
}

TEST_F(AlpacaStream, ADecliningSinkClosesTheSocket) {
    server.on_websocket("/v2/iex", [](test::WsConnection& ws) {
        (void)ws.receive(orv::test::kHangDeadline);
        (void)ws.receive(orv::test::kHangDeadline);
        ws.send_text(
            R"([{"T":"t","p":10,"s":5,"t":"2024-06-10T13:37:10Z"},{"T":"t","p":12,"s":5,"t":"2024-06-10T13:37:20Z"}])");
        (void)ws.receive(orv::test::kHangDeadline);  // the close
    });
    SinkLog log;
    // The first bar brings items to 1, and 1 < 1 is false, so the sink declines at once.
    log.max_items = 1;
    StreamSink sink = std::ref(log);
    EXPECT_TRUE(source().stream(symbol("NASDAQ:AAPL"), tf("5m"), sink));
    EXPECT_EQ(log.bars.size(), 2u) << "a declining sink still receives the rest of the message's trades";
}

}  // namespace
}  // namespace orv::data
