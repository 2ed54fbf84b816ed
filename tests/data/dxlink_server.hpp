// A scripted DXLink server for the tastytrade tests: it answers SETUP, AUTH
// and CHANNEL_REQUEST as the options say, records what the client sent, and
// after a FEED_SUBSCRIPTION sends the scripted feed messages.
#pragma once

#include "data/json.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/test_ws.hpp"

namespace orv::test {

// The tastytrade REST answers every DXLink test needs: an access token, and a
// quote token whose address is the server's own "/realtime".
inline void route_tastytrade_tokens(TestServer& server) {
    server.route("/oauth/token", Reply::json(R"({"access_token":"tok","expires_in":900})"));
    const std::string url = "wss://127.0.0.1:" + std::to_string(server.port()) + "/realtime";
    server.route("/api-quote-tokens",
                 Reply::json(nlohmann::json{{"data", {{"token", "qt"}, {"dxlink-url", url}}}}.dump()));
}

struct DxlinkScript {
    bool authorized_first = false;  // AUTH_STATE AUTHORIZED before any AUTH
    bool refuse_token = false;      // AUTH_STATE UNAUTHORIZED after AUTH
    nlohmann::json keepalive_timeout = 60;
    std::string channel_service = "FEED";
    std::vector<std::string> before_setup_reply;  // sent first, before the SETUP reply
    // Sent once the client subscribed; "$CH" stands for the channel it subscribed on.
    std::vector<std::string> after_subscription;
    std::chrono::milliseconds stay = kHangDeadline;  // then keeps reading until the client leaves or this passes
};

class DxlinkServer {
public:
    explicit DxlinkServer(DxlinkScript script) : state_(std::make_shared<State>()) {
        state_->script = std::move(script);
    }

    // The handler shares the server's state, so it may outlive this object.
    WsHandler handler() {
        return [st = state_](WsConnection& ws) {
            const DxlinkScript& script_ = st->script;
            auto send = [&](const nlohmann::json& j) { ws.send_text(j.dump()); };
            const auto until = std::chrono::steady_clock::now() + script_.stay;
            while (!ws.closed() && !ws.server_stopping() && std::chrono::steady_clock::now() < until) {
                auto f = ws.receive(std::chrono::milliseconds(50));
                if (!f) continue;
                auto m = nlohmann::json::parse(f->payload, nullptr, false);
                {
                    std::lock_guard lock(st->m);
                    st->received.push_back(m);
                }
                const std::string type = m.value("type", "");
                if (type == "SETUP") {
                    for (const auto& t : script_.before_setup_reply) ws.send_text(t);
                    send({{"type", "SETUP"},
                          {"channel", 0},
                          {"keepaliveTimeout", script_.keepalive_timeout},
                          {"version", "x"}});
                    send({{"type", "AUTH_STATE"},
                          {"channel", 0},
                          {"state", script_.authorized_first ? "AUTHORIZED" : "UNAUTHORIZED"}});
                } else if (type == "AUTH") {
                    send({{"type", "AUTH_STATE"},
                          {"channel", 0},
                          {"state", script_.refuse_token ? "UNAUTHORIZED" : "AUTHORIZED"}});
                } else if (type == "CHANNEL_REQUEST") {
                    send({{"type", "CHANNEL_OPENED"}, {"channel", m["channel"]}, {"service", script_.channel_service}});
                } else if (type == "FEED_SUBSCRIPTION") {
                    const std::string ch = m["channel"].dump();
                    for (std::string t : script_.after_subscription) {
                        for (auto at = t.find("\"$CH\""); at != std::string::npos; at = t.find("\"$CH\""))
                            t.replace(at, 5, ch);
                        ws.send_text(t);
                    }
                }
            }
        };
    }

    std::vector<nlohmann::json> received() const {
        std::lock_guard lock(state_->m);
        return state_->received;
    }
    std::vector<std::string> types() const {
        std::vector<std::string> out;
        for (const auto& m : received()) out.push_back(m.value("type", "?"));
        return out;
    }

private:
    struct State {
        DxlinkScript script;
        std::mutex m;
        std::vector<nlohmann::json> received;
    };
    std::shared_ptr<State> state_;
};

}  // namespace orv::test
