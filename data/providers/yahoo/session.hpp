// Yahoo's cookie-and-crumb session, which its quote-summary and earnings
// requests need, kept process-wide so every user shares one session.
#pragma once

#include "data/http.hpp"
#include "data/source.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv::data {

struct YahooSession {
    std::string cookie;  // the "Cookie" header value
    std::string crumb;
    friend bool operator==(const YahooSession&, const YahooSession&) = default;
};

// The stored pair, copied out under the lock (none while empty). The lock is
// never held across a request; the pair stored last wins.
std::optional<YahooSession> yahoo_session_load();
void yahoo_session_store(YahooSession session);
void yahoo_session_clear();

// Starts a new session: the cookie page, then the crumb with that cookie.
Fetched<YahooSession> yahoo_crumb_session(const HttpAgent& agent);

struct CookieReply {
    std::uint16_t status = 0;
    std::string body;
    std::vector<std::string> set_cookies;
};

// A GET with an optional "Cookie" header; every status is a reply, and only
// a request that got no reply is an error (Unreachable).
Fetched<CookieReply> yahoo_get_with_cookie(const HttpAgent& agent, std::string_view url,
                                           std::optional<std::string_view> cookie);

// A session for a request: the stored one unless `fresh`, else a new one stored for all.
Fetched<YahooSession> yahoo_session_for_request(const HttpAgent& agent, bool fresh);

inline constexpr std::string_view kYahooLimitingText = "Yahoo is limiting requests; try again in a minute.";

// "Yahoo answered with an error (<status>)."
FetchError yahoo_status_error(std::uint16_t status);

// One request with the shared session, as every Yahoo call that needs one
// makes it: a refusal (401 or 403) renews the session and sends once more; a
// second refusal is a failure, and so is a limit (429); any other status comes
// back as the reply for the caller to read. `send` makes the request with the
// session it is given.
Fetched<CookieReply> yahoo_session_request(const HttpAgent& agent,
                                           const std::function<Fetched<CookieReply>(const YahooSession&)>& send);

}  // namespace orv::data
