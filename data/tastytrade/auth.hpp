// The tastytrade REST side: one client per set of credentials with its OAuth
// access token, the quote token for DXLink, and the instrument look-ups that
// give DXLink streamer symbols. Every reply becomes a JSON document or a
// user text naming tastytrade.
#pragma once

#include "base/clock.hpp"
#include "data/http.hpp"
#include "data/source.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orv::data::tastytrade {

inline constexpr std::string_view kProductionUrl = "https://api.tastyworks.com";
inline constexpr std::string_view kSandboxUrl = "https://api.cert.tastyworks.com";

// The client's agent: "orvantis/0.3.4", 10 s per request, 5 s to connect.
HttpAgent tastytrade_http_agent();

struct AccessToken {
    std::string header;  // "Bearer <token>": never logged or shown
    std::chrono::steady_clock::time_point expiry;
};
using AccessTokenPtr = std::shared_ptr<const AccessToken>;

struct QuoteToken {
    std::string dxlink_url;
    std::string token;
    std::chrono::steady_clock::time_point expiry;
};

struct LookupState {
    std::unordered_map<std::string, std::pair<std::string, std::chrono::steady_clock::time_point>> equities;
    std::set<std::string> in_flight;
    unsigned running = 0;
};

class TastytradeClient {
public:
    TastytradeClient(std::string base_url, std::string client_secret, std::string refresh_token,
                     HttpAgent agent = tastytrade_http_agent(), const base::Clock* clock = &base::system_clock());

    const std::string base_url;
    const std::string client_secret;
    const std::string refresh_token;
    const HttpAgent agent;
    const base::Clock* const clock;

    std::mutex token_lock;
    AccessTokenPtr token;
    std::mutex quote_lock;  // taken before token_lock, never after it
    std::optional<QuoteToken> quote;
    std::mutex lookup_lock;
    std::condition_variable lookup_done;
    LookupState lookups;
};

// The current access token, refreshed when due (one refresh at a time).
Fetched<AccessTokenPtr> tastytrade_oauth(TastytradeClient& client);
// Forgets `token` when it is still the stored one.
void tastytrade_forget_token(TastytradeClient& client, const AccessTokenPtr& token);
// A reply as its JSON document, or the error its status stands for.
Fetched<nlohmann::json> tastytrade_status_text(const HttpResponse& reply, std::string_view label,
                                               const base::Clock& clock);
// An authorised GET, tried once more with a fresh token after HTTP 401.
Fetched<nlohmann::json> tastytrade_get_json(TastytradeClient& client, std::string_view path, std::string_view label);

// "tastytrade returned an invalid <label> reply."
FetchError invalid_reply(std::string_view label);

struct QuoteTokenText {
    std::string dxlink_url;
    std::string token;
};
Fetched<QuoteTokenText> tastytrade_quote_token(TastytradeClient& client);
void tastytrade_forget_quote_token(TastytradeClient& client, std::string_view token);
// Whether a DXLink address is a usable "wss" URL (no fragment, no user information, a host).
bool valid_dxlink_url(std::string_view url);

}  // namespace orv::data::tastytrade
