// A loopback exchange for the crypto-source tests: one HTTPS server that
// answers the REST requests and runs the WebSocket scripts, trusted by both
// the HTTP agents and the WebSocket layer, with fast limits and a manual clock.
#pragma once

#include "data/http.hpp"
#include "data/providers/crypto/crypto_common.hpp"
#include "data/ws_connection.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "tests/support/test_server.hpp"
#include "tests/support/test_tls.hpp"
#include "tests/support/test_ws.hpp"

namespace orv::test {

class CryptoExchange : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& certs = TestCertificates::shared();
        ASSERT_TRUE(data::set_extra_trusted_roots(certs.ca_file()));
        data::record_data_success(0);
    }
    void TearDown() override { data::set_extra_trusted_roots({}); }

    data::crypto::CryptoConfig config() const {
        data::crypto::CryptoConfig c;
        data::HttpAgentConfig a;
        // Limits far above a loopback reply on a loaded machine: only a test's
        // own silent peer reaches them.
        a.request_timeout = std::chrono::milliseconds(10'000);
        a.connect_timeout = std::chrono::milliseconds(10'000);
        c.agent = data::HttpAgent(a);
        c.rest = data::ExchangeHosts::all_at(server.base_url());
        c.streams = data::crypto::StreamHosts::all_at("127.0.0.1", server.port());
        c.ws.connect_timeout = std::chrono::milliseconds(10'000);
        c.ws.handshake_timeout = std::chrono::milliseconds(10'000);
        c.ws.read_wait = std::chrono::milliseconds(30);
        c.ws.trusted_roots = std::make_shared<const std::string>(TestCertificates::shared().ca_pem());
        c.clock = &clock;
        c.ws.clock = &clock;
        return c;
    }

    // The request targets the server saw, in order.
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.target);
        return out;
    }

    base::ManualClock clock{1'765'000'000'000};
    TestServer server{TestCertificates::shared()};
};

inline core::Symbol sym(std::string id, core::AssetClass kind = core::AssetClass::Crypto, double tick = 0.01) {
    core::Symbol s;
    s.id = std::move(id);
    s.kind = kind;
    s.tick_size = tick;
    return s;
}

// A sink that records the updates and stops after `stop_after` bars (or after `max_calls` calls).
struct RecordingSink {
    std::vector<data::Bar> bars;
    int nothings = 0;
    std::size_t stop_after = 1;
    int max_calls = 400;
    int calls = 0;
    data::StreamSink sink() {
        return [this](data::StreamItem& item) {
            ++calls;
            if (item.kind == data::StreamItem::Kind::Update) bars.push_back(item.bar);
            else ++nothings;
            return bars.size() < stop_after && calls < max_calls;
        };
    }
};

}  // namespace orv::test
