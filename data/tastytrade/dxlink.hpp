// The DXLink protocol layer: the connection at the quote token's address,
// the SETUP/AUTH handshake, feed channels, KEEPALIVE messages, one message
// read at a time with a silence limit, and the texts of every failure.
#pragma once

#include "data/source.hpp"
#include "data/ws_connection.hpp"

#include "data/json.hpp"

#include <atomic>
#include <functional>

namespace orv::data::tastytrade {

// A failure of the DXLink layer: a FetchError, or the server's refusal of the quote token.
struct DxlinkError {
    bool token_refused = false;
    FetchError error;

    static DxlinkError refused() { return {true, {}}; }
    static DxlinkError of(FetchError e) { return {false, std::move(e)}; }
    friend bool operator==(const DxlinkError&, const DxlinkError&) = default;
};
template <class T>
using Dx = std::expected<T, DxlinkError>;

// Open DXLink connections of one tastytrade context.
class DxlinkConnectionCount {
public:
    // Takes a slot while fewer than `limit` are open.
    bool try_take(unsigned limit);
    void give_back() { n_.fetch_sub(1); }
    unsigned open() const { return n_.load(); }

private:
    std::atomic<unsigned> n_{0};
};

// A taken slot, given back when it goes.
class DxlinkSlot {
public:
    explicit DxlinkSlot(DxlinkConnectionCount& c) : count_(&c) {}
    ~DxlinkSlot() {
        if (count_) count_->give_back();
    }
    DxlinkSlot(const DxlinkSlot&) = delete;
    DxlinkSlot& operator=(const DxlinkSlot&) = delete;

private:
    DxlinkConnectionCount* count_;
};

inline constexpr std::string_view kConnectionLimitText =
    "tastytrade market data is at its connection limit. Close an active chart or retry shortly.";
inline constexpr std::string_view kUnexpectedText = "tastytrade DXLink sent an unexpected market-data message.";
inline constexpr std::string_view kRefusedText = "tastytrade DXLink refused the quote token.";
FetchError unexpected_message();

struct DxlinkConnection {
    WsConnection ws;
    const base::Clock* clock;
    std::chrono::steady_clock::time_point last_sent;
    std::chrono::steady_clock::time_point last_received;
    std::chrono::milliseconds keepalive_every{30'000};
    WsKeepalive transport;
    bool authorized = false;
};

// Connects to a quote token's "dxlink-url".
Fetched<DxlinkConnection> dxlink_connect(std::string_view url, const WsOptions& options = {});
Fetched<void> dxlink_send(DxlinkConnection& c, const nlohmann::json& message);
// One message (none: nothing this time), after a KEEPALIVE when one is due.
Dx<std::optional<nlohmann::json>> dxlink_read_message(DxlinkConnection& c);
// The failure a CHANNEL_CLOSED or ERROR message stands for.
std::optional<FetchError> dxlink_channel_error(const nlohmann::json& message);
// A message of channel 0 or 3 (others are dropped).
Dx<std::optional<nlohmann::json>> dxlink_read_feed_message(DxlinkConnection& c);

using KeepGoing = std::function<bool()>;
// The awaited message, or none when `keep_going` said stop.
Dx<std::optional<nlohmann::json>> dxlink_wait_for(DxlinkConnection& c, std::string_view type, std::int64_t channel,
                                                  std::chrono::steady_clock::time_point deadline,
                                                  const KeepGoing& keep_going);
// True when authorised, false when abandoned.
Dx<bool> dxlink_setup(DxlinkConnection& c, std::string_view token, const KeepGoing& keep_going);
Fetched<void> channel_request_message(DxlinkConnection& c, std::int64_t channel);
// The handshake and feed channel 3: true when open, false when abandoned.
Dx<bool> dxlink_open_feed(DxlinkConnection& c, std::string_view token, const KeepGoing& keep_going);
void dxlink_close(DxlinkConnection& c);

}  // namespace orv::data::tastytrade
