// What the provider tests share: an HTTPS loopback server that every provider
// host points at, trusted through the test CA, and a manual clock.
#pragma once

#include "base/clock.hpp"
#include "data/http.hpp"
#include "data/hub_messages.hpp"
#include "data/providers/hosts.hpp"
#include "data/source.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/hang.hpp"
#include "tests/support/test_server.hpp"
#include "tests/support/test_tls.hpp"

namespace orv::data {

class ProviderTest : public ::testing::Test {
protected:
    // 2024-06-10T14:00:00Z, a Monday.
    static constexpr std::int64_t kNow = 1'718'028'000'000;

    ProviderTest() : server(test::TestCertificates::shared()) {}

    void SetUp() override {
        ASSERT_TRUE(set_extra_trusted_roots(test::TestCertificates::shared().ca_file()));
        set_yahoo_bases({server.base_url(), server.base_url()});
        set_yahoo_host_index(0);
        ProviderHosts h;
        h.yahoo_cookie_page = h.nasdaq = h.alpaca_data = h.upstox_api = h.upstox_lists = h.oanda_practice =
            h.oanda_live = h.oanda_practice_stream = h.oanda_live_stream = h.ibkr_gateway = server.base_url();
        set_provider_hosts(h);
    }
    void TearDown() override {
        reset_yahoo_bases();
        set_provider_hosts({});
        set_extra_trusted_roots({});
    }

    HttpAgent agent() const {
        HttpAgentConfig c;
        // Far above a loopback reply on a loaded machine: only a silent peer reaches them.
        c.request_timeout = std::chrono::milliseconds(10'000);
        c.connect_timeout = std::chrono::milliseconds(10'000);
        c.first_attempt_timeout = std::chrono::milliseconds(5'000);
        c.clock = &clock;
        return HttpAgent(c);
    }

    static core::Timeframe tf(const char* text) { return *core::parse_timeframe_text(text); }
    static core::Symbol symbol(std::string id, std::string zone = "America/New_York") {
        core::Symbol s;
        s.id = std::move(id);
        s.timezone = std::move(zone);
        return s;
    }

    // Requests the server got for that path.
    std::size_t count(std::string_view path) const {
        std::size_t n = 0;
        for (const auto& r : server.requests()) n += r.path() == path;
        return n;
    }

    base::ManualClock clock{kNow};
    test::TestServer server;
};

// The events of one kind, in order.
template <class E>
std::vector<E> events_of(const std::vector<HubEvent>& events) {
    std::vector<E> out;
    for (const auto& e : events)
        if (auto* x = std::get_if<E>(&e)) out.push_back(*x);
    return out;
}

// Collects what a stream hands over; stops after `max_items` items.
struct SinkLog {
    std::vector<series::Bar> bars;
    int idles = 0;
    int items = 0;
    int max_items = 1'000'000;
    bool operator()(StreamItem& item) {
        if (item.kind == StreamItem::Kind::Pause) return true;  // not taken: the source sleeps
        ++items;
        if (item.kind == StreamItem::Kind::Update) bars.push_back(item.bar);
        if (item.kind == StreamItem::Kind::Idle) ++idles;
        return items < max_items;
    }
};

inline bool same_bar(const series::Bar& a, const series::Bar& b) {
    auto near = [](double x, double y) { return std::abs(x - y) <= 1e-9 * std::max(1.0, std::abs(y)); };
    return a.time == b.time && near(a.open, b.open) && near(a.high, b.high) && near(a.low, b.low) &&
           near(a.close, b.close) && near(a.volume, b.volume);
}

}  // namespace orv::data
