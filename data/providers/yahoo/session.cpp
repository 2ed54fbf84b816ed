/*
 * Hands one cookie-and-crumb pair to the requests that need it and replaces the pair when Yahoo
 * refuses it. A call enters through yahoo_session_request, which takes the stored pair or has
 * yahoo_crumb_session make one, gives it to the caller's send and sorts the reply by status. The
 * mutex covers just the copy into or out of g_session, so two threads may each build a session at
 * the same time.
 */
#include "data/providers/yahoo/session.hpp"

#include "base/text.hpp"
#include "data/providers/hosts.hpp"

#include <mutex>

namespace orv::data {

namespace {

std::mutex g_yahoo_session_lock;
std::optional<YahooSession> g_session;

constexpr std::string_view kNoSession = "Yahoo didn't start a session.";

}  // namespace

std::optional<YahooSession> yahoo_session_load() {
    std::lock_guard lock(g_yahoo_session_lock);
    return g_session;
}

void yahoo_session_store(YahooSession session) {
    std::lock_guard lock(g_yahoo_session_lock);
    g_session = std::move(session);
}

void yahoo_session_clear() {
    std::lock_guard lock(g_yahoo_session_lock);
    g_session.reset();
}

Fetched<CookieReply> yahoo_get_with_cookie(const HttpAgent& agent, std::string_view url,
                                           std::optional<std::string_view> cookie) {
    HttpRequest req;
    req.url = std::string(url);
    if (cookie) req.headers.push_back("Cookie: " + std::string(*cookie));
    auto reply = http_perform(agent, req);
    if (!reply) {
        // An error status whose body broke off is still an answer.
        if (reply.error().kind == ReplyError::Kind::HttpStatus) return CookieReply{reply.error().status, {}, {}};
        return std::unexpected(FetchError::unreachable());
    }
    CookieReply out;
    out.status = reply->status;
    out.body = std::move(reply->body);
    // The size test spares lowercasing names that can't match, as "set-cookie" has ten characters.
    // Repeated headers are kept one by one in the order they came.
    for (const auto& [k, v] : reply->headers)
        if (k.size() == 10 && base::to_lower(k) == "set-cookie") out.set_cookies.push_back(v);
    return out;
}

Fetched<YahooSession> yahoo_crumb_session(const HttpAgent& agent) {
    auto page = yahoo_get_with_cookie(agent, provider_hosts().yahoo_cookie_page, std::nullopt);
    if (!page) return std::unexpected(std::move(page.error()));
    std::string cookie;
    for (const std::string& c : page->set_cookies) {
        // Keeps the name=value part and drops the attributes: "A=1; Path=/" and "B=2; Secure"
        // become "A=1; B=2". Without a semicolon find gives npos and the whole string stays.
        std::string_view pair = std::string_view(c).substr(0, c.find(';'));
        if (!cookie.empty()) cookie += "; ";
        cookie += pair;
    }
    // The page's status isn't looked at; a cookie is what counts, so an error page that sets one
    // will do.
    if (cookie.empty()) return std::unexpected(FetchError::failed(std::string(kNoSession)));
    auto crumb = yahoo_get_with_cookie(agent, yahoo_bases()[1] + "/v1/test/getcrumb", cookie);
    if (!crumb) return std::unexpected(std::move(crumb.error()));
    if (crumb->status == 429) return std::unexpected(FetchError::failed(std::string(kYahooLimitingText)));
    std::string_view text = base::trim(crumb->body);
    // After trimming, a crumb must be 1 to 64 bytes without a space, so a message or an HTML page
    // sent with status 200 isn't stored as one.
    if (crumb->status != 200 || text.empty() || text.find(' ') != std::string_view::npos || text.size() >= 65)
        return std::unexpected(FetchError::failed(std::string(kNoSession)));
    return YahooSession{std::move(cookie), std::string(text)};
}

Fetched<YahooSession> yahoo_session_for_request(const HttpAgent& agent, bool fresh) {
    if (!fresh) {
        if (auto stored = yahoo_session_load()) return *stored;
    }
    auto made = yahoo_crumb_session(agent);
    // A failed attempt leaves the stored pair as it was.
    if (made) yahoo_session_store(*made);
    return made;
}

FetchError yahoo_status_error(std::uint16_t status) {
    return FetchError::failed("Yahoo answered with an error (" + std::to_string(status) + ").");
}

Fetched<CookieReply> yahoo_session_request(const HttpAgent& agent,
                                           const std::function<Fetched<CookieReply>(const YahooSession&)>& send) {
    // The first pass may use the stored pair, the second forces a new one. A stale pair answered
    // with 401 is thus replaced for everyone before the second send.
    for (bool fresh : {false, true}) {
        auto session = yahoo_session_for_request(agent, fresh);
        if (!session) return std::unexpected(std::move(session.error()));
        auto reply = send(*session);
        if (!reply) return reply;
        const bool refused = reply->status == 401 || reply->status == 403;
        if (refused && !fresh) continue;
        if (refused) return std::unexpected(yahoo_status_error(reply->status));
        if (reply->status == 429) return std::unexpected(FetchError::failed(std::string(kYahooLimitingText)));
        return reply;
    }
    return std::unexpected(FetchError::unreachable());  // not reached
}

}  // namespace orv::data
