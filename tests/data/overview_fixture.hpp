// What the overview, movers and news job tests share: the provider tests'
// loopback HTTPS server with every outside host of these jobs aimed at it,
// the process-wide quote caches emptied, and the faults a reply can have.
#pragma once

#include "data/overview/crypto_overview.hpp"
#include "data/overview/overview_config.hpp"
#include "data/overview/spark_quotes.hpp"
#include "data/providers/yahoo/session.hpp"
#include "data/rotating_hosts.hpp"
#include "tests/data/provider_fixture.hpp"

#include <string>
#include <vector>

namespace orv::data {

class OverviewJobTest : public ProviderTest {
protected:
    void SetUp() override {
        ProviderTest::SetUp();
        clear_spark_cache();
        clear_daily_closes_cache();
        yahoo_session_clear();
        binance_spot_index() = 0;
        record_data_success(0);
    }
    void TearDown() override {
        clear_spark_cache();
        clear_daily_closes_cache();
        yahoo_session_clear();
        ProviderTest::TearDown();
    }
    OverviewConfig config() const {
        OverviewConfig c;
        HttpAgentConfig a;
        a.request_timeout = std::chrono::milliseconds(5000);
        a.connect_timeout = std::chrono::milliseconds(2000);
        a.first_attempt_timeout = std::chrono::milliseconds(2000);
        a.max_body_bytes = 2u * 1024 * 1024;  // "huge" replies stay small enough for a test
        a.clock = &clock;
        c.agent = HttpAgent(a);
        c.exchanges = ExchangeHosts::all_at(server.base_url());
        c.news = NewsHosts::all_at(server.base_url());
        c.lists = ListHosts{server.base_url(), server.base_url()};
        c.clock = &clock;
        return c;
    }
};

// The replies every job is tried against besides its full and empty ones.
struct FaultCase {
    const char* name;
    test::Reply reply;
};

inline std::vector<FaultCase> reply_faults() {
    test::Reply truncated = test::Reply::json(R"({"finance":{"result":[{"quotes":[{"symbol":"AB)");
    truncated.headers.push_back({"Content-Length", "4000"});
    std::string huge = "[" + std::string(3u * 1024 * 1024, ' ') + "]";
    return {
        {"401", test::Reply::status_only(401)},
        {"403", test::Reply::status_only(403)},
        {"429", test::Reply::status_only(429)},
        {"503", test::Reply::status_only(503)},
        {"malformed", test::Reply::json("{\"finance\": [1, 2,")},
        {"truncated", truncated},
        {"huge", test::Reply::json(std::move(huge))},
    };
}

}  // namespace orv::data
