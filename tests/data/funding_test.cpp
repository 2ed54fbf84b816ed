/*
 * Checks how the funding rate of a perpetual contract is fetched, first in demo mode and then from
 * exchange replies. Demo answers come from the test clock alone and send no request. For the live
 * cases a local server hands out one queued reply per fetch, and the test compares the requested
 * path, the parsed numbers or the error text. The fixture supplies the server, the clock and the
 * configuration.
 */
#include "data/providers/crypto/funding.hpp"

#include "data/providers/crypto/binance.hpp"
#include "data/rotating_hosts.hpp"

#include <gtest/gtest.h>

#include "tests/data/crypto_fixture.hpp"

namespace orv::data::crypto {
namespace {

using test::Reply;

using test::sym;

class Funding : public test::CryptoExchange {
protected:
    // The two host indices are returned by reference and outlive a single test, so they are set
    // back to 0 to start each test on the same host.
    void SetUp() override {
        CryptoExchange::SetUp();
        binance_futures_index() = 0;
        okx_index() = 0;
    }
};

TEST_F(Funding, DemoRateAndNextBoundary) {
    auto cfg = config();
    // Integer division drops the part of the day already gone, which leaves midnight UTC: 20,428
    // whole days, or 1,764,979,200,000 ms.
    const std::int64_t day = 1'765'000'000'000 / 86'400'000 * 86'400'000;
    clock.set_ms(day + 9 * 3'600'000);
    EXPECT_EQ(fetch_funding_rate(sym("BINANCE:BTCUSDT.P"), true, cfg)->next_funding_ms, day + 16 * 3'600'000);
    // Exactly on a boundary the answer is the following one: at 08:00 it is 16:00, the same as at
    // 09:00.
    clock.set_ms(day + 8 * 3'600'000);
    EXPECT_EQ(fetch_funding_rate(sym("X:Y"), true, cfg)->next_funding_ms, day + 16 * 3'600'000);
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Funding, ExchangesPathsAndFields) {
    struct Case {
        const char* id;
        const char* body;
        std::string target;
        std::optional<FundingAnswer> answer;
        std::string error;
    };
    // An empty target skips the path check. The rate may be a quoted or a bare number, but without
    // a readable rate the fetch fails. The time is optional: when it is absent, or written as
    // 1.7e12, the answer carries 0 instead of an error.
    const Case cases[] = {
        {"BYBIT:BTCUSDT.P", R"({"result":{"list":[{"fundingRate":"0.0001","nextFundingTime":"1700000000000"}]}})",
         "/v5/market/tickers?category=linear&symbol=BTCUSDT", FundingAnswer{0.0001, 1'700'000'000'000}, ""},
        {"BYBIT:BTCUSDT.P", R"({"result":{"list":[{"fundingRate":"n/a"}]}})", "", std::nullopt,
         "Bybit: no funding rate"},
        {"BYBIT:BTCUSDT.P", R"({"result":{"list":[{"fundingRate":0.0002}]}})", "", FundingAnswer{0.0002, 0}, ""},
        {"BINANCE:ETHUSDT.P", R"({"lastFundingRate":"0.0003","nextFundingTime":1.7e12})",
         "/fapi/v1/premiumIndex?symbol=ETHUSDT", FundingAnswer{0.0003, 0}, ""},
        {"BINANCE:ETHUSDT.P", R"({"nextFundingTime":1700000000000})", "", std::nullopt, "Binance: no funding rate"},
        {"OKX:BTCUSDT.P", R"({"code":"0","data":[{"fundingRate":"-0.0001","fundingTime":"1700000000000"}]})",
         "/api/v5/public/funding-rate?instId=BTC-USDT-SWAP", FundingAnswer{-0.0001, 1'700'000'000'000}, ""},
        {"OKX:BTCUSDT.P", R"({"code":"0","data":[]})", "", std::nullopt, "OKX: no funding rate"},
    };
    for (const auto& c : cases) {
        // Forgets earlier requests so that the first target belongs to this case.
        server.clear_requests();
        server.enqueue(Reply::json(c.body));
        auto r = fetch_funding_rate(sym(c.id), false, config());
        if (!c.target.empty()) {
            EXPECT_EQ(targets().at(0), c.target);
        }
        if (c.answer) {
            ASSERT_TRUE(r) << c.body;
            EXPECT_EQ(r->rate, c.answer->rate);
            EXPECT_EQ(r->next_funding_ms, c.answer->next_funding_ms) << c.body;
        } else {
            ASSERT_FALSE(r) << c.body;
            EXPECT_EQ(r.error(), c.error);
        }
    }
    server.clear_requests();
    EXPECT_EQ(fetch_funding_rate(sym("KRAKEN:XBTUSD"), false, config()).error(), "No funding rate for this symbol.");
    EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
}  // namespace orv::data::crypto
