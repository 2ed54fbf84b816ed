// Blocking HTTP(S) access shared by every market-data provider: the agents
// with their time limits and user agent, one request with its failure
// classification, and the JSON GET that rotates between the Yahoo hosts.
//
// Process-wide state lives here too: the time of the last data reply read in
// full (which tells a broken connection from a broken service) and the Yahoo
// host that answered last. Both are single atomic words.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/clock.hpp"
#include "data/source.hpp"

namespace orv::data {

inline constexpr std::string_view kDataUserAgent = "Mozilla/5.0 (compatible; orvantis/0.3.4)";
// Longest reply body read (after decompression).
inline constexpr std::size_t kMaxReplyBytes = 64u * 1024 * 1024;
// A connection failure within this long of a good reply is blamed on the service.
inline constexpr std::int64_t kRecentSuccessMs = 120'000;

struct HttpAgentConfig {
    std::chrono::milliseconds request_timeout{20'000};       // the whole request, body included
    std::chrono::milliseconds connect_timeout{8'000};        // 0: no limit of its own
    std::chrono::milliseconds first_attempt_timeout{5'000};  // the first of the two Yahoo attempts
    std::string user_agent{kDataUserAgent};                  // empty: the client's own
    bool verify_tls = true;
    std::vector<std::string> headers{};  // "Name: value", sent with every request
    std::size_t max_body_bytes = kMaxReplyBytes;
    bool follow_redirects = true;  // requests without headers of their own only
    // With `verify_tls` off: connect only to loopback addresses, whatever a name resolves to.
    bool loopback_only = false;
    std::chrono::milliseconds stall_timeout{0};  // a body that delivers nothing this long fails; 0: none
    const base::Clock* clock = nullptr;          // null: the system clock
};

// A configured client with its own pool of connections. Copies share the
// pool; any thread may use an agent at any time.
class HttpAgent {
public:
    explicit HttpAgent(HttpAgentConfig config = {});
    const HttpAgentConfig& config() const;
    const base::Clock& clock() const;

    struct Pool;
    Pool& pool() const { return *pool_; }

private:
    std::shared_ptr<Pool> pool_;
};

// The data agent: 20 s per request, 8 s to connect, the data user agent.
HttpAgent data_http_agent();
// The Client Portal gateway's agent: 20 s per request, no connect limit, the
// client's own user agent, certificate checks off only for a loopback host.
HttpAgent gateway_http_agent(std::string_view gateway_url);
// The configured gateway URL without its trailing '/' characters.
std::string trim_gateway_url(std::string_view url);
// "localhost", "127.0.0.1" or "::1", ASCII case-insensitively.
bool is_loopback_host(std::string_view host);

struct ReplyError {
    enum class Kind : std::uint8_t { HttpStatus, TimedOut, NetworkFailed, OtherFailure };
    Kind kind = Kind::OtherFailure;
    std::uint16_t status = 0;  // HttpStatus
    std::string text;          // OtherFailure; TimedOut: what cut the reply short when not the clock

    static ReplyError http_status(std::uint16_t s) { return {Kind::HttpStatus, s, {}}; }
    static ReplyError timed_out() { return {Kind::TimedOut, 0, {}}; }
    // A body longer than the agent reads: the same kind as a slow one, saying what happened.
    static ReplyError too_large(std::size_t cap) {
        return {Kind::TimedOut, 0, "the reply was larger than the " + std::to_string(cap) + " bytes read"};
    }
    static ReplyError network_failed() { return {Kind::NetworkFailed, 0, {}}; }
    static ReplyError other(std::string t) { return {Kind::OtherFailure, 0, std::move(t)}; }
    static ReplyError cancelled() { return other("the request was cancelled"); }
    friend bool operator==(const ReplyError&, const ReplyError&) = default;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;  // "Name: value", after the agent's own
    std::string body;
    std::chrono::milliseconds timeout{0};  // 0: the agent's request limit
    // Asked at least every quarter second while the request runs, and at once
    // on `wake_transfers`; true ends it with `ReplyError::cancelled`, as
    // `stop_all_transfers` does.
    std::function<bool()> cancelled{};
    // Set, when given, to whether the whole request (its headers and body)
    // went out: one that fails or is cancelled after that may have reached
    // its host all the same.
    bool* sent = nullptr;
};

struct HttpResponse {
    std::uint16_t status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The first header of that name (ASCII case-insensitive), or "".
    std::string header(std::string_view name) const;
};

// One request. Every status is an answer; only a reply that did not arrive in
// full is a failure (a 4xx or 5xx whose body broke off is still `HttpStatus`).
// Does not touch the last-success time.
std::expected<HttpResponse, ReplyError> http_perform(const HttpAgent& agent, const HttpRequest& request);

// A request whose body is handed to `on_data` as it arrives (not kept), with
// `on_tick` called about every 250 ms while the transfer runs; either
// answering false ends the transfer, which then reads as success. An error
// status is `HttpStatus` and its body is not handed over.
struct HttpStreamHooks {
    std::function<bool(std::string_view)> on_data;
    std::function<bool()> on_tick;
};
std::expected<std::uint16_t, ReplyError> http_stream(const HttpAgent& agent, const HttpRequest& request,
                                                     const HttpStreamHooks& hooks);

// The host of a URL as libcurl itself reads it (lower case, IPv6 without brackets), for decisions
// about the connection libcurl makes; empty when unreadable. Where libcurl reads a URL at all, its
// host is base::url_host's (a test holds the two together).
std::string client_url_host(std::string_view url);
// A gateway address the client can reach: https anywhere, plain http only on
// this machine, read by the client's own URL parser (never by a prefix test).
bool gateway_url_acceptable(std::string_view url);

// A GET whose 4xx or 5xx answer is `HttpStatus`; the body, read in full,
// records the last-success time. `first_attempt` uses the agent's first-attempt limit.
std::expected<std::string, ReplyError> http_get_text(const HttpAgent& agent, std::string_view url,
                                                     bool first_attempt = false);
// `http_get_text`, then the body parsed as one JSON document (within the
// memory budget of `parse_reply_json`).
std::expected<nlohmann::json, ReplyError> classify_data_reply(const HttpAgent& agent, std::string_view url,
                                                              bool first_attempt);
// `http_get_text`, with the body checked to be one JSON document but not built:
// for replies read with `for_each_reply_element`.
std::expected<std::string, ReplyError> classify_data_reply_text(const HttpAgent& agent, std::string_view url,
                                                                bool first_attempt);
// The shared JSON GET: one attempt for most services, both Yahoo hosts in
// turn for Yahoo URLs; failures come back as the user's texts.
std::expected<nlohmann::json, FetchError> data_http_get(const HttpAgent& agent, std::string_view url);
// The same GET giving the checked reply text, for replies that can be large.
std::expected<std::string, FetchError> data_http_get_text(const HttpAgent& agent, std::string_view url);

// The process is closing: every transfer of the process ends with
// `ReplyError::cancelled` or as unreachable (a running one, a name lookup or a
// connect included: an HTTP transfer at once whatever the network does, a
// WebSocket at its next check within a tenth of a second), and one asked for
// later fails at once. Nothing is retried after.
void stop_all_transfers();
// Every HTTP transfer running asks its request's `cancelled` test again now:
// for whoever changes what that test reads.
void wake_transfers();
// Transfers may run again (a window opening anew, tests that stopped them).
void allow_transfers();
bool transfers_stopped();

// Time of the last data reply read in full (ms since 1970 UTC); 0 before any.
std::int64_t last_data_success_ms();
void record_data_success(std::int64_t now_ms);
// Whether a data reply was read in full less than two minutes before `now_ms`.
bool data_succeeded_recently(std::int64_t now_ms);
// The text the user sees for a failed fetch: an unreachable service is told
// apart from a lost connection by the last good reply.
std::string fetch_error_text(const FetchError& error);
// How `fetch_error_text` begins when the user's own connection is down
// (rather than a data service): the window reads it to show itself offline.
inline constexpr std::string_view kNoConnectionText = "Couldn't connect. Check your internet connection.";

// The two Yahoo API bases ("https://host", no trailing slash).
std::array<std::string, 2> yahoo_bases();
// Points the Yahoo bases elsewhere (tests aim them at loopback servers).
void set_yahoo_bases(std::array<std::string, 2> bases);
void reset_yahoo_bases();
// Index of the Yahoo base that answered last.
unsigned yahoo_host_index();
void set_yahoo_host_index(unsigned index);

// A PEM file of root certificates every agent trusts besides the system's
// (tests trust their own certificate authority); an empty path removes them.
// The file is read by each new connection, so it stays while it is trusted.
// False, and nothing more trusted, when the file cannot be read.
bool set_extra_trusted_roots(const std::filesystem::path& pem_file);

}  // namespace orv::data
