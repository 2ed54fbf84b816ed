#include "data/providers/crypto/okx.hpp"

#include "data/rotating_hosts.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"

#include "tests/data/crypto_fixture.hpp"

namespace orv::data::crypto {
namespace {

using core::Timeframe;
using core::TimeUnit;
using nlohmann::json;
using test::Reply;
using test::WsStep;

using test::sym;

std::string candles(std::vector<std::int64_t> newest_first) {
    json data = json::array();
    for (auto t : newest_first) data.push_back({std::to_string(t), "1", "2", "0.5", "1.5", "10", "20", "30", "1"});
    return json{{"code", "0"}, {"msg", ""}, {"data", data}}.dump();
}

TEST(OkxNames, InstIdsAndBarCodes) {
    struct Inst {
        const char* id;
        const char* inst;
    };
    const Inst insts[] = {{"OKX:BTCUSDT", "BTC-USDT"},  {"OKX:BTCUSDT.P", "BTC-USDT-SWAP"},
                          {"OKX:BTC-USDT", "BTC-USDT"}, {"OKX:ETHBTC", "ETH-BTC"},
                          {"OKX:ABCXYZ", "ABCXYZ"},     {"OKX:ABCXYZ.P", "ABCXYZ-SWAP"}};
    for (const auto& c : insts) EXPECT_EQ(okx_inst_id(c.id), c.inst) << c.id;
    struct Code {
        Timeframe tf;
        std::optional<std::string> code;
    };
    const Code codes[] = {
        {{1, TimeUnit::Minute}, "1m"},  {{2, TimeUnit::Minute}, std::nullopt}, {{4, TimeUnit::Hour}, "4H"},
        {{6, TimeUnit::Hour}, "6Hutc"}, {{12, TimeUnit::Hour}, "12Hutc"},      {{1, TimeUnit::Day}, "1Dutc"},
        {{1, TimeUnit::Week}, "1Wutc"}, {{1, TimeUnit::Month}, "1Mutc"},       {{1, TimeUnit::Second}, std::nullopt}};
    for (const auto& c : codes) EXPECT_EQ(okx_bar_code(c.tf), c.code) << core::format_timeframe(c.tf);
}

TEST(OkxNames, CandleRows) {
    struct Case {
        const char* row;
        std::size_t column;
        bool used;
    };
    const Case cases[] = {
        {R"(["1700000000000","1","2","0.5","1.5","10"])", 5, true},
        {R"(["1700000000000","1","2","0.5","1.5"])", 5, false},       // spot row without volume
        {R"(["1700000000000","1","2","0.5","1.5","10"])", 6, false},  // swap row without column 6
        {R"(["abc","1","2","0.5","1.5","10"])", 5, false},
        {R"([1700000000000,1,2,0.5,1.5,10,20])", 6, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_okx_candle_row(json::parse(c.row), c.column).has_value(), c.used) << c.row;
    auto two = parse_okx_ws_candles(
        json::parse(
            R"({"arg":{"channel":"candle1m","instId":"X"},"data":[["2","1","1","1","1","1"],["1","1","1","1","1","1"]]})"),
        5);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].time, 2);  // message order, no reversal
    EXPECT_TRUE(parse_okx_ws_candles(json::parse(R"({"event":"subscribe"})"), 5).empty());
    EXPECT_TRUE(parse_okx_ws_candles(json::parse(R"({"arg":{"channel":"tickers"},"data":[]})"), 5).empty());
}

class Okx : public test::CryptoExchange {
protected:
    void SetUp() override {
        CryptoExchange::SetUp();
        okx_index() = 0;
    }
};

TEST_F(Okx, PathsCodesAndVolumeColumn) {
    server.enqueue(Reply::json(candles({3000, 2000})));
    server.enqueue(Reply::json(candles({})));
    OkxSource okx(config());
    auto r = okx.latest(sym("OKX:BTCUSDT.P"), {1, TimeUnit::Hour}, 5);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ(r->front().time, 2000);
    EXPECT_EQ(r->front().volume, 20);  // swaps read column 6
    EXPECT_EQ(targets(), (std::vector<std::string>{
                             "/api/v5/market/candles?instId=BTC-USDT-SWAP&bar=1H&limit=300",
                             "/api/v5/market/history-candles?instId=BTC-USDT-SWAP&bar=1H&limit=100&after=2000"}));
    server.enqueue(Reply::json(R"({"code":0,"msg":"bad code type"})"));
    auto bad = okx.latest(sym("OKX:BTCUSDT"), {1, TimeUnit::Hour}, 5);
    EXPECT_EQ(bad.error(), FetchError::failed("OKX: bad code type"));
    EXPECT_EQ(okx.latest(sym("OKX:BTCUSDT"), {2, TimeUnit::Minute}, 5).error(),
              FetchError::failed("OKX has no 2m bars"));
}

TEST_F(Okx, BeforeCutsToCountAndSinceIsBounded) {
    server.enqueue(Reply::json(candles({900, 800, 700})));
    server.enqueue(Reply::json(candles({600, 500})));
    OkxSource okx(config());
    auto r = okx.before(sym("OKX:BTCUSDT"), {1, TimeUnit::Minute}, 1000, 4);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 4u);
    EXPECT_EQ(r->front().time, 600);
    EXPECT_TRUE(okx.before(sym("OKX:BTCUSDT"), {1, TimeUnit::Minute}, 1000, 0)->empty());
    EXPECT_EQ(server.request_count(), 2u);

    server.clear_requests();
    server.set_handler([](const test::RecordedRequest& req) -> std::optional<Reply> {
        auto at = req.target.find("after=");
        std::int64_t after = at == std::string::npos ? 100000 : std::stoll(req.target.substr(at + 6));
        return Reply::json(candles({after - 1}));
    });
    auto cfg = config();
    cfg.max_pages = 3;
    OkxSource bounded(cfg);
    auto far = bounded.since(sym("OKX:BTCUSDT"), {1, TimeUnit::Minute}, 0);
    ASSERT_FALSE(far);
    EXPECT_EQ(far.error(), FetchError::failed(too_much_history_text("OKX")));
    EXPECT_EQ(server.request_count(), 4u);
}

TEST_F(Okx, StreamSubscriptionAndPing) {
    const std::string candle =
        R"({"arg":{"channel":"candle1m","instId":"BTC-USDT"},"data":[["60000","1","2","0.5","1.5","10","20"]]})";
    server.on_websocket("/ws/v5/business",
                        test::ws_script({WsStep::expect(), WsStep::text("pong"), WsStep::text(candle)}));
    OkxSource okx(config());
    test::RecordingSink rec;
    ASSERT_TRUE(okx.stream(sym("OKX:BTCUSDT"), {1, TimeUnit::Minute}, rec.sink()));
    ASSERT_EQ(rec.bars.size(), 1u);
    EXPECT_EQ(rec.bars[0].volume, 10);
    server.stop();
    auto msgs = test::ws_messages(server);
    ASSERT_GE(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].payload, R"({"args":[{"channel":"candle1m","instId":"BTC-USDT"}],"op":"subscribe"})");
}

}  // namespace
}  // namespace orv::data::crypto
