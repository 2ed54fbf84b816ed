/*
 * Checks how trading-day prices are fetched for a list of pairs and how the job reports them as
 * hub events. The server's handler builds each answer from the symbols in the request itself, so a
 * test need not queue replies for however many requests a list is split into. Request counts and
 * targets then show how the splitting went.
 */
#include "data/providers/crypto/day_prices.hpp"
#include "data/overview/day_prices.hpp"

#include "data/rotating_hosts.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"

#include "tests/data/crypto_fixture.hpp"

namespace orv::data::crypto {
namespace {

using nlohmann::json;
using test::Reply;

// The JSON list of the symbols query key, decoded.
json asked(const std::string& target) {
    // Takes everything after the key as its value, so `symbols` must be present and come last in
    // the target.
    auto at = target.find("symbols=");
    std::string enc = target.substr(at + 8), out;
    for (std::size_t i = 0; i < enc.size(); ++i) {
        if (enc[i] == '%') {
            // "%5B" gives hex 5B, the character '['. The two digits are skipped here and the
            // percent sign by the loop's own step.
            out.push_back(static_cast<char>(std::stoi(enc.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(enc[i]);
        }
    }
    return json::parse(out);
}

class DayPrices : public test::CryptoExchange {
protected:
    void SetUp() override {
        CryptoExchange::SetUp();
        // This index lives outside the fixture, so a value left by one test would carry over into
        // the next.
        binance_spot_index() = 0;
        // Answers every listed pair but "BAD", whose presence fails the whole request.
        server.set_handler([](const test::RecordedRequest& r) -> std::optional<Reply> {
            json rows = json::array();
            for (const auto& s : asked(r.target)) {
                // Rows already gathered are dropped: one bad pair costs its neighbours their
                // prices too, until they are asked for without it.
                if (s == "BAD") return Reply::json(R"({"code":-1121,"msg":"Invalid symbol."})", 400);
                rows.push_back({{"symbol", s}, {"openPrice", "100"}, {"lastPrice", "110"}});
            }
            return Reply::json(rows.dump());
        });
    }
};

TEST_F(DayPrices, TheSymbolListKeepsItsCommasPlain) {
    auto m = fetch_trading_day_prices(std::vector<std::string>{"BTCUSDT", "ETHUSDT"}, config());
    EXPECT_EQ(m.size(), 2u);
    ASSERT_EQ(targets().size(), 1u);
    EXPECT_EQ(targets()[0], "/api/v3/ticker/tradingDay?type=MINI&symbols=%5B%22BTCUSDT%22,%22ETHUSDT%22%5D");
}

TEST_F(DayPrices, RunsOfAHundredAndHalvingAroundABadPair) {
    std::vector<std::string> pairs;
    // 250 pairs make runs of 100, 100 and 50, hence three requests.
    for (int i = 0; i < 250; ++i) pairs.push_back("P" + std::to_string(i) + "USDT");
    auto m = fetch_trading_day_prices(pairs, config());
    EXPECT_EQ(m.size(), 250u);
    EXPECT_EQ(server.request_count(), 3u);
    EXPECT_EQ(targets()[0].rfind("/api/v3/ticker/tradingDay?type=MINI&symbols=%5B%22P0USDT%22", 0), 0u);

    server.clear_requests();
    // The four fail together; split in halves, CUSDT and DUSDT pass, and AUSDT passes once it is
    // parted from BAD.
    auto some = fetch_trading_day_prices(std::vector<std::string>{"AUSDT", "BAD", "CUSDT", "DUSDT"}, config());
    EXPECT_EQ(some.size(), 3u);
    EXPECT_FALSE(some.contains("BAD"));
}

TEST_F(DayPrices, JobAnswersOnceWithChangesOrTheText) {
    auto [tx, rx] = base::make_channel<HubEvent>();
    HubEventSink sink{std::move(tx), nullptr, nullptr};
    day_prices_job({{"BTCUSDT"}, 5, MarketScope::Crypto}, false, sink, config());
    day_prices_job({{}, 6, MarketScope::Crypto}, false, sink, config());
    day_prices_job({{"BAD"}, 7, MarketScope::Crypto}, false, sink, config());
    // Drained without waiting, so each job must have posted its event before it returned, in the
    // order of the calls.
    auto events = drain_hub_events(rx);
    ASSERT_EQ(events.size(), 3u);
    const auto& a = std::get<ev::DayPrices>(events[0]);
    ASSERT_TRUE(a.prices);
    EXPECT_NEAR(a.prices->prices.at("BTCUSDT").change_pct, 10.0, 1e-9);
    const auto& b = std::get<ev::DayPrices>(events[1]);
    // An empty list is answered with an empty set of prices, not with an error.
    ASSERT_TRUE(b.prices);
    EXPECT_TRUE(b.prices->prices.empty());
    const auto& c = std::get<ev::DayPrices>(events[2]);
    EXPECT_EQ(c.error, "No prices came this time.");
    // One request each for BTCUSDT and BAD, none for the empty list: a lone pair that fails is not
    // asked for again.
    EXPECT_EQ(server.request_count(), 2u);
}

}  // namespace
}  // namespace orv::data::crypto
