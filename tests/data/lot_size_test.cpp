/*
 * Tests the job that asks Binance spot for a symbol's quantity step and reports it as a hub event.
 * The job tries a shared list of hosts, reads the LOT_SIZE filter from the reply and sends one
 * event, or none if no usable step is found. The host list and the index of the current host
 * outlive a single test, so each test that runs the job sets the hosts first.
 */
#include "data/lot_size.hpp"
#include "data/rotating_hosts.hpp"
#include "tests/support/test_server.hpp"

#include <gtest/gtest.h>

namespace orv::data {
namespace {

struct Case {
    const char* name;
    const char* reply;
    int status;
    // No value means that the job must send nothing at all.
    std::optional<double> step;
};

TEST(LotSize, StepFromTheLotSizeFilter) {
    const Case cases[] = {
        {"step",
         R"({"symbols":[{"filters":[{"filterType":"PRICE_FILTER","tickSize":"0.01"},)"
         R"({"filterType":"LOT_SIZE","stepSize":"0.00001000"}]}]})",
         200, 0.00001},
        {"empty list", R"({"symbols":[]})", 200, std::nullopt},
        {"zero step", R"({"symbols":[{"filters":[{"filterType":"LOT_SIZE","stepSize":"0.0"}]}]})", 200, std::nullopt},
        {"error status", R"({"code":-1121})", 400, std::nullopt},
        {"not json", "<html></html>", 200, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh server for each case keeps the request count below at exactly one.
        test::TestServer server;
        server.route("/api/v3/exchangeInfo", test::Reply::json(c.reply, c.status));
        set_binance_spot_bases({server.base_url()});
        auto [tx, rx] = base::make_channel<HubEvent>();
        lot_size_job(HubEventSink{tx, nullptr, nullptr}, "BTCUSDT", 7);
        // The events are drained without waiting, so the job must have sent them by the time it
        // returns.
        auto got = drain_hub_events(rx);
        if (!c.step) {
            EXPECT_TRUE(got.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << c.name;
        auto& lot = std::get<ev::LotSize>(got[0]);
        EXPECT_EQ(lot.session_id, 7u);
        // Exact comparison works because "0.00001000" and 0.00001 denote the same number and so
        // round to the same double.
        EXPECT_EQ(lot.step, *c.step);
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].target, "/api/v3/exchangeInfo?symbol=BTCUSDT");
    }
}

TEST(LotSize, TickerIsOneEncodedQueryValue) {
    test::TestServer server;
    server.route("/api/v3/exchangeInfo", test::Reply::json(R"({"symbols":[]})"));
    set_binance_spot_bases({server.base_url()});
    auto [tx, rx] = base::make_channel<HubEvent>();
    // Unescaped, "&" would start a second parameter and "#" would cut the query short; they must
    // arrive as %26 and %23.
    lot_size_job(HubEventSink{tx, nullptr, nullptr}, "BTC&x=1#frag", 7);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/api/v3/exchangeInfo?symbol=BTC%26x%3D1%23frag");
}

TEST(LotSize, SecondHostAnswersAndIsRememberedNext) {
    test::TestServer good;
    good.route("/api/v3/exchangeInfo",
               test::Reply::json(R"({"symbols":[{"filters":[{"filterType":"LOT_SIZE","stepSize":"0.1"}]}]})"));
    set_binance_spot_bases({"http://127.0.0.1:" + std::to_string(test::closed_port()), good.base_url()});
    // Earlier jobs may have moved the shared index, so it is reset to make the closed port the
    // first host tried.
    binance_spot_index() = 0;
    auto [tx, rx] = base::make_channel<HubEvent>();
    lot_size_job(HubEventSink{tx, nullptr, nullptr}, "ETHUSDT", 1);
    EXPECT_EQ(drain_hub_events(rx).size(), 1u);
    // The index stays on the host that answered, so the next job starts there.
    EXPECT_EQ(binance_spot_index().load(), 1u);
}

TEST(LotSize, OnlyBinanceSpotWithoutStepOutsideDemo) {
    core::Symbol s;
    s.id = "BINANCE:BTCUSDT";
    EXPECT_TRUE(wants_lot_size(s, false));
    EXPECT_FALSE(wants_lot_size(s, true));
    s.min_qty = 0.001;
    EXPECT_FALSE(wants_lot_size(s, false));
    // Zero stands for an unknown step; resetting it makes the id alone decide the remaining cases.
    s.min_qty = 0;
    s.id = "BINANCE:BTCUSDT.P";
    EXPECT_FALSE(wants_lot_size(s, false));
    s.id = "BYBIT:BTCUSDT";
    EXPECT_FALSE(wants_lot_size(s, false));
}

}  // namespace
}  // namespace orv::data
