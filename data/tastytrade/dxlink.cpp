#include "data/tastytrade/dxlink.hpp"
#include "data/reply_json.hpp"
#include "base/url.hpp"

#include "data/tastytrade/auth.hpp"

#include <algorithm>

namespace orv::data::tastytrade {

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr auto kHandshake = 8s;
constexpr auto kSilence = 60s;

std::optional<std::int64_t> channel_of(const json& m) {
    auto it = m.find("channel");
    if (it == m.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    const auto v = it->get<std::int64_t>();
    if (v < 0) return std::nullopt;
    return v;
}

std::string_view text_of(const json& m, const char* key) {
    if (!m.is_object()) return {};
    auto it = m.find(key);
    if (it == m.end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
}

}  // namespace

FetchError unexpected_message() { return FetchError::failed(std::string(kUnexpectedText)); }

bool DxlinkConnectionCount::try_take(unsigned limit) {
    unsigned cur = n_.load();
    while (cur < limit)
        if (n_.compare_exchange_weak(cur, cur + 1)) return true;
    return false;
}

Fetched<DxlinkConnection> dxlink_connect(std::string_view url, const WsOptions& options) {
    if (!valid_dxlink_url(url))
        return std::unexpected(FetchError::failed("tastytrade returned an invalid DXLink address."));
    auto endpoint = base::url_endpoint(url, 443);
    if (!endpoint) return std::unexpected(FetchError::failed("tastytrade returned an invalid DXLink address."));
    auto ws = connect_websocket(endpoint->host, endpoint->port, endpoint->target, options);
    if (!ws) return std::unexpected(ws.error());
    set_ws_send_timeout(*ws, 2s);
    const base::Clock* clock = options.clock ? options.clock : &base::system_clock();
    const auto now = clock->mono();
    DxlinkConnection c{std::move(*ws), clock, now, now, 30s, WsKeepalive::starting_now(*clock), false};
    return c;
}

Fetched<void> dxlink_send(DxlinkConnection& c, const json& message) {
    if (!send_ws_text(c.ws, message.dump())) return std::unexpected(FetchError::unreachable());
    c.last_sent = c.clock->mono();
    return {};
}

std::optional<FetchError> dxlink_channel_error(const json& m) {
    const std::string_view type = text_of(m, "type");
    if (type == "CHANNEL_CLOSED")
        return FetchError::service_failed("tastytrade DXLink closed the market-data channel.");
    if (type == "ERROR") {
        if (text_of(m, "error") == "TIMEOUT") return FetchError::service_failed("tastytrade DXLink timed out.");
        return FetchError::failed("tastytrade DXLink rejected a market-data request.");
    }
    return std::nullopt;
}

Dx<std::optional<json>> dxlink_read_message(DxlinkConnection& c) {
    const auto now = c.clock->mono();
    if (now - c.last_received >= kSilence)
        return std::unexpected(DxlinkError::of(FetchError::service_failed("tastytrade DXLink stopped responding.")));
    if (now - c.last_sent >= c.keepalive_every)
        if (auto sent = dxlink_send(c, json{{"channel", 0}, {"type", "KEEPALIVE"}}); !sent)
            return std::unexpected(DxlinkError::of(sent.error()));
    auto r = read_ws_text(c.ws, c.transport);
    if (!r) return std::unexpected(DxlinkError::of(r.error()));
    if (r->kind == WsRead::Kind::Idle) return std::optional<json>{};
    json m = reply_json_or_discarded(r->text);
    if (m.is_discarded()) return std::unexpected(DxlinkError::of(unexpected_message()));
    c.last_received = c.clock->mono();
    auto channel = m.is_object() ? channel_of(m) : std::nullopt;
    if (!channel || !m["type"].is_string()) return std::unexpected(DxlinkError::of(unexpected_message()));
    const std::string_view type = text_of(m, "type");
    if (type == "KEEPALIVE") return std::optional<json>{};
    if (*channel != 0) return std::optional<json>{std::move(m)};
    if (type == "ERROR" && text_of(m, "error") == "UNAUTHORIZED") return std::unexpected(DxlinkError::refused());
    if (type == "AUTH_STATE" && text_of(m, "state") == "UNAUTHORIZED" && c.authorized)
        return std::unexpected(DxlinkError::refused());
    if (auto e = dxlink_channel_error(m)) return std::unexpected(DxlinkError::of(*e));
    return std::optional<json>{std::move(m)};
}

Dx<std::optional<json>> dxlink_read_feed_message(DxlinkConnection& c) {
    auto m = dxlink_read_message(c);
    if (!m || !*m) return m;
    const auto channel = channel_of(**m);
    if (channel != 0 && channel != 3) return std::optional<json>{};
    if (auto e = dxlink_channel_error(**m)) return std::unexpected(DxlinkError::of(*e));
    return m;
}

Dx<std::optional<json>> dxlink_wait_for(DxlinkConnection& c, std::string_view type, std::int64_t channel,
                                        std::chrono::steady_clock::time_point deadline, const KeepGoing& keep_going) {
    for (;;) {
        if (c.clock->mono() >= deadline)
            return std::unexpected(
                DxlinkError::of(FetchError::service_failed("tastytrade DXLink did not finish connecting.")));
        auto m = dxlink_read_feed_message(c);
        if (!m) return m;
        if (*m && text_of(**m, "type") == type && channel_of(**m) == channel) return m;
        if (!keep_going()) return std::optional<json>{};
    }
}

Dx<bool> dxlink_setup(DxlinkConnection& c, std::string_view token, const KeepGoing& keep_going) {
    const auto deadline = c.clock->mono() + kHandshake;
    json setup = {{"acceptKeepaliveTimeout", 60},
                  {"channel", 0},
                  {"keepaliveTimeout", 60},
                  {"type", "SETUP"},
                  {"version", "0.1-orvantis/0.3.4"}};
    if (auto s = dxlink_send(c, setup); !s) return std::unexpected(DxlinkError::of(s.error()));
    auto reply = dxlink_wait_for(c, "SETUP", 0, deadline, keep_going);
    if (!reply) return std::unexpected(reply.error());
    if (!*reply) return false;
    if (auto k = (*reply)->find("keepaliveTimeout"); k != (*reply)->end() && k->is_number()) {
        const double secs = k->get<double>();
        if (secs > 0) {
            const double half = std::clamp(secs / 2, 0.25, 30.0);
            c.keepalive_every = std::chrono::milliseconds(static_cast<std::int64_t>(half * 1000));
        }
    }
    auto state = dxlink_wait_for(c, "AUTH_STATE", 0, deadline, keep_going);
    if (!state) return std::unexpected(state.error());
    if (!*state) return false;
    if (text_of(**state, "state") == "UNAUTHORIZED") {
        if (auto s = dxlink_send(c, json{{"channel", 0}, {"token", token}, {"type", "AUTH"}}); !s)
            return std::unexpected(DxlinkError::of(s.error()));
        state = dxlink_wait_for(c, "AUTH_STATE", 0, deadline, keep_going);
        if (!state) return std::unexpected(state.error());
        if (!*state) return false;
    }
    const std::string_view s = text_of(**state, "state");
    if (s == "AUTHORIZED") {
        c.authorized = true;
        return true;
    }
    if (s == "UNAUTHORIZED") return std::unexpected(DxlinkError::refused());
    return std::unexpected(DxlinkError::of(unexpected_message()));
}

Fetched<void> channel_request_message(DxlinkConnection& c, std::int64_t channel) {
    return dxlink_send(c, json{{"channel", channel},
                               {"parameters", {{"contract", "AUTO"}}},
                               {"service", "FEED"},
                               {"type", "CHANNEL_REQUEST"}});
}

Dx<bool> dxlink_open_feed(DxlinkConnection& c, std::string_view token, const KeepGoing& keep_going) {
    auto setup = dxlink_setup(c, token, keep_going);
    if (!setup || !*setup) return setup;
    const auto deadline = c.clock->mono() + kHandshake;
    if (auto s = channel_request_message(c, 3); !s) return std::unexpected(DxlinkError::of(s.error()));
    auto opened = dxlink_wait_for(c, "CHANNEL_OPENED", 3, deadline, keep_going);
    if (!opened) return std::unexpected(opened.error());
    if (!*opened) return false;
    if (text_of(**opened, "service") != "FEED") return std::unexpected(DxlinkError::of(unexpected_message()));
    return true;
}

void dxlink_close(DxlinkConnection& c) { close_websocket(c.ws); }

}  // namespace orv::data::tastytrade
