/*
 * Turns the client's refresh token into a short-lived access token, uses that for authorised GETs,
 * and fetches the quote token that opens DXLink. Both tokens are cached in the client, under
 * separate locks, with expiries on the monotonic clock. A quote token request runs with quote_lock
 * held and goes through tastytrade_get_json into tastytrade_oauth, which takes token_lock, so the
 * locks must be taken in that order. Replies become JSON or an error text in
 * tastytrade_status_text.
 */
#include "data/providers/json_walk.hpp"
#include "data/reply_json.hpp"
#include "data/tastytrade/auth.hpp"
#include "base/url.hpp"
#include "data/providers/json_walk.hpp"

#include "data/providers/crypto/crypto_common.hpp"

#include <fmt/format.h>
#include "data/json.hpp"

#include <algorithm>

namespace orv::data::tastytrade {

using nlohmann::json;
using std::chrono::seconds;

namespace {

constexpr std::size_t kMaxBody = 65'536;

// The range 0x21 to 0x7E leaves out spaces, line breaks and other control characters, so an
// accepted token stays in one piece inside a header line. Empty text fails.
bool visible_ascii(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

using json_walk::member;

}  // namespace

HttpAgent tastytrade_http_agent() {
    HttpAgentConfig c;
    c.request_timeout = std::chrono::milliseconds(10'000);
    c.connect_timeout = std::chrono::milliseconds(5'000);
    c.user_agent = "orvantis/0.3.4";
    c.max_body_bytes = kMaxBody + 1;  // one byte more tells an oversized body
    return HttpAgent(c);
}

TastytradeClient::TastytradeClient(std::string base, std::string secret, std::string refresh, HttpAgent a,
                                   const base::Clock* c)
    : base_url(std::move(base)),
      client_secret(std::move(secret)),
      refresh_token(std::move(refresh)),
      agent(std::move(a)),
      clock(c) {}

FetchError invalid_reply(std::string_view label) {
    return FetchError::failed(fmt::format("tastytrade returned an invalid {} reply.", label));
}

Fetched<json> tastytrade_status_text(const HttpResponse& reply, std::string_view label, const base::Clock& clock) {
    record_data_success(clock.now_ms());
    const int s = reply.status;
    if (s >= 200 && s <= 299) {
        // The agent's limit is one byte higher, so a body of 65,536 bytes is parsed and one of
        // 65,537 is refused here.
        if (reply.body.size() > kMaxBody) return std::unexpected(invalid_reply(label));
        json v = reply_json_or_discarded(reply.body);
        if (v.is_discarded()) return std::unexpected(invalid_reply(label));
        return v;
    }
    if (s >= 300 && s <= 399)
        return std::unexpected(
            FetchError::failed(fmt::format("tastytrade redirected the {} request (HTTP {}).", label, s)));
    if (s == 400 || s == 401 || s == 403)
        return std::unexpected(
            FetchError::failed(fmt::format("tastytrade refused the {} request (HTTP {}). Check the read-only grant and "
                                           "environment in Settings \u2192 Data providers.",
                                           label, s)));
    if (s == 404)
        return std::unexpected(FetchError::failed(
            fmt::format("tastytrade did not find the requested resource for {} (HTTP 404).", label)));
    if (s == 429) return std::unexpected(FetchError::service_failed("tastytrade is limiting requests right now."));
    if (s >= 500 && s <= 599)
        return std::unexpected(
            FetchError::service_failed(fmt::format("tastytrade isn't answering right now (HTTP {}).", s)));
    return std::unexpected(FetchError::failed(fmt::format("tastytrade returned HTTP {} for {}.", s, label)));
}

Fetched<AccessTokenPtr> tastytrade_oauth(TastytradeClient& client) {
    // Held through the HTTP request, so a second caller waits here and then finds the token the
    // first one stored instead of requesting its own.
    std::lock_guard lock(client.token_lock);
    const auto now = client.clock->mono();
    if (client.token && now < client.token->expiry) return client.token;
    json body = {{"client_secret", client.client_secret},
                 {"grant_type", "refresh_token"},
                 {"refresh_token", client.refresh_token},
                 {"scope", "read"}};
    HttpRequest req;
    req.method = "POST";
    req.url = client.base_url + "/oauth/token";
    req.headers = {"Accept: application/json", "Content-Type: application/json"};
    req.body = body.dump();
    auto reply = http_perform(client.agent, req);
    if (!reply) return std::unexpected(FetchError::unreachable());
    auto doc = tastytrade_status_text(*reply, "OAuth token", *client.clock);
    if (!doc) return std::unexpected(doc.error());
    const json* access = member(*doc, "access_token");
    if (!access || !access->is_string() || !visible_ascii(access->get_ref<const std::string&>()))
        return std::unexpected(invalid_reply("OAuth token"));
    // Used when expires_in is missing, not an integer or negative. A given value is capped at 900
    // and loses 30 seconds: 3600 gives 870, 300 gives 270, and 20 gives 0, which stores a token
    // already due, so the next call asks again.
    std::int64_t lifetime = 870;
    if (const json* e = member(*doc, "expires_in"); e && e->is_number_integer()) {
        auto v = crypto::json_i64(*e);
        if (v && *v >= 0) lifetime = std::max<std::int64_t>(std::min<std::int64_t>(*v, 900) - 30, 0);
    }
    client.token = std::make_shared<const AccessToken>(
        AccessToken{"Bearer " + access->get<std::string>(), client.clock->mono() + seconds(lifetime)});
    return client.token;
}

void tastytrade_forget_token(TastytradeClient& client, const AccessTokenPtr& token) {
    std::lock_guard lock(client.token_lock);
    // Compares pointers, not text: when another thread has already replaced the refused token, its
    // newer one stays. Callers still holding the old pointer keep a valid object.
    if (client.token == token) client.token.reset();
}

namespace {
std::expected<HttpResponse, FetchError> authorised_get(TastytradeClient& client, std::string_view path,
                                                       const AccessToken& token) {
    HttpRequest req;
    req.url = client.base_url + std::string(path);
    req.headers = {"Accept: application/json", "Authorization: " + token.header};
    auto reply = http_perform(client.agent, req);
    if (!reply) return std::unexpected(FetchError::unreachable());
    return std::move(*reply);
}
}  // namespace

Fetched<json> tastytrade_get_json(TastytradeClient& client, std::string_view path, std::string_view label) {
    auto token = tastytrade_oauth(client);
    if (!token) return std::unexpected(token.error());
    auto reply = authorised_get(client, path, **token);
    if (!reply) return std::unexpected(reply.error());
    if (reply->status == 401) {
        // Must come before the second tastytrade_oauth call, which would otherwise return the same
        // cached token while its expiry lies ahead.
        tastytrade_forget_token(client, *token);
        token = tastytrade_oauth(client);
        if (!token) return std::unexpected(token.error());
        reply = authorised_get(client, path, **token);
        if (!reply) return std::unexpected(reply.error());
        // A second 401 is not retried; the token is dropped so the next request starts with a new
        // one, and the status text below reports the refusal.
        if (reply->status == 401) tastytrade_forget_token(client, *token);
    }
    return tastytrade_status_text(*reply, label, *client.clock);
}

bool valid_dxlink_url(std::string_view url) {
    if (url.find('#') != std::string_view::npos || !url.starts_with("wss://")) return false;
    const base::UrlAuthority a = base::url_authority(url);
    return !a.has_userinfo && !a.host.empty();
}

Fetched<QuoteTokenText> tastytrade_quote_token(TastytradeClient& client) {
    std::lock_guard lock(client.quote_lock);
    if (client.quote && client.clock->mono() < client.quote->expiry)
        return QuoteTokenText{client.quote->dxlink_url, client.quote->token};
    auto doc = tastytrade_get_json(client, "/api-quote-tokens", "quote token");
    if (!doc) return std::unexpected(doc.error());
    const json* data = member(*doc, "data");
    const json* url = data ? member(*data, "dxlink-url") : nullptr;
    const json* token = data ? member(*data, "token") : nullptr;
    if (!url || !url->is_string() || !valid_dxlink_url(url->get_ref<const std::string&>()) || !token ||
        !token->is_string() || !visible_ascii(token->get_ref<const std::string&>()))
        return std::unexpected(invalid_reply("quote token"));
    // A day in milliseconds, both the default when expires-at is missing or not a string and the
    // cap when it is given. A string that can't be parsed is an error, not a reason for the
    // default.
    std::int64_t lifetime_ms = 86'400'000;
    const json* expires = member(*data, "expires-at");
    if (expires && expires->is_string()) {
        auto at = crypto::rfc3339_ms(expires->get_ref<const std::string&>());
        if (!at) return std::unexpected(invalid_reply("quote token"));
        // The wall clock is needed here because expires-at is a calendar time; the remainder is
        // then stored on the monotonic clock, which a changed system time doesn't shift.
        const std::int64_t now = client.clock->now_ms();
        if (*at <= now) return std::unexpected(FetchError::failed("tastytrade returned an expired quote token."));
        lifetime_ms = std::min<std::int64_t>(*at - now, 86'400'000);
    }
    // Drops the token a minute early: ten minutes left are kept as nine, while 45 seconds left
    // become 0, so this caller gets the token and the next one fetches another.
    const auto keep = std::chrono::milliseconds(std::max<std::int64_t>(lifetime_ms - 60'000, 0));
    client.quote = QuoteToken{url->get<std::string>(), token->get<std::string>(), client.clock->mono() + keep};
    return QuoteTokenText{client.quote->dxlink_url, client.quote->token};
}

void tastytrade_forget_quote_token(TastytradeClient& client, std::string_view token) {
    std::lock_guard lock(client.quote_lock);
    // Matched by text because callers hold a copy; a different token fetched since then stays.
    if (client.quote && client.quote->token == token) client.quote.reset();
}

}  // namespace orv::data::tastytrade
