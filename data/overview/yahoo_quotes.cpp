/*
 * Requests market caps, prices and exchanges in chunks and turns Yahoo's JSON into MarketCapQuote
 * rows. parse_quote_response finds the list in either of two reply shapes, and parse_quote_row
 * reads each entry, with unusable entries dropped. Callers must tell two results apart: nothing
 * means the reply held no quote list, an empty vector means a list without usable rows.
 */
#include "data/overview/yahoo_quotes.hpp"

#include "base/percent_encoding.hpp"
#include "data/providers/yahoo/session.hpp"
#include "data/reply_json.hpp"

#include "data/json.hpp"

namespace orv::data {

namespace {

using nlohmann::json;

constexpr std::size_t kQuoteChunk = 50;

// The result points into reply and is valid only while reply lives unchanged.
const json* quote_rows_of(const json& reply) {
    if (const json* rows = yahoo_screener_quotes(reply)) return rows;
    if (!reply.is_object()) return nullptr;
    if (auto q = reply.find("quoteResponse"); q != reply.end() && q->is_object())
        if (auto r = q->find("result"); r != q->end() && r->is_array()) return &*r;
    return nullptr;
}

}  // namespace

const json* yahoo_screener_quotes(const json& reply) {
    if (!reply.is_object()) return nullptr;
    const auto f = reply.find("finance");
    if (f == reply.end() || !f->is_object()) return nullptr;
    const auto r = f->find("result");
    // The empty check has to come before [0], since indexing past the end of a const array is
    // undefined.
    if (r == f->end() || !r->is_array() || r->empty() || !(*r)[0].is_object()) return nullptr;
    const json& first = (*r)[0];
    const auto q = first.find("quotes");
    return q != first.end() && q->is_array() ? &*q : nullptr;
}

// The returned view refers to a string literal, so it may outlive code.
std::string_view yahoo_exchange_name(std::string_view code) {
    if (code.size() != 3) return {};
    if (code == "NMS" || code == "NGM" || code == "NCM" || code == "NAS") return "NASDAQ";
    if (code == "NYQ" || code == "NYS") return "NYSE";
    if (code == "PCX" || code == "ASE" || code == "BTS") return "AMEX";
    return {};
}

// Symbol and market cap are required. A missing price stays NaN, which keeps the row from yielding
// a share count while its exchange can still be used.
std::optional<MarketCapQuote> parse_quote_row(const json& v) {
    if (!v.is_object()) return std::nullopt;
    const auto sym = v.find("symbol");
    const auto cap = v.find("marketCap");
    if (sym == v.end() || !sym->is_string() || cap == v.end() || !cap->is_number()) return std::nullopt;
    MarketCapQuote q;
    q.symbol = sym->get<std::string>();
    q.market_cap = cap->get<double>();
    if (auto p = v.find("regularMarketPrice"); p != v.end() && p->is_number()) q.price = p->get<double>();
    if (auto e = v.find("exchange"); e != v.end() && e->is_string())
        q.exchange = yahoo_exchange_name(e->get_ref<const std::string&>());
    return q;
}

std::optional<std::vector<MarketCapQuote>> parse_quote_response(const json& reply) {
    const json* rows = quote_rows_of(reply);
    if (!rows) return std::nullopt;
    std::vector<MarketCapQuote> out;
    for (const json& r : *rows)
        if (auto q = parse_quote_row(r)) out.push_back(std::move(*q));
    return out;
}

Fetched<std::vector<MarketCapQuote>> yahoo_quote_with_crumb(std::span<const std::string> symbols,
                                                            const HttpAgent& agent) {
    std::vector<MarketCapQuote> out;
    for (std::size_t at = 0; at < symbols.size(); at += kQuoteChunk) {
        std::string joined;
        // 120 symbols go out as chunks of 50, 50 and 20.
        for (std::size_t i = at; i < std::min(symbols.size(), at + kQuoteChunk); ++i) {
            if (!joined.empty()) joined += ',';
            // Each symbol is encoded on its own so that the separating commas stay literal.
            joined += base::percent_encode(symbols[i]);
        }
        // The URL is built inside the callback because the crumb belongs to the session: a renewed
        // session needs a new URL as well as a new cookie.
        auto reply = yahoo_session_request(agent, [&](const YahooSession& session) {
            const std::string url =
                yahoo_bases()[1] + "/v7/finance/quote?symbols=" + joined +
                "&fields=marketCap,regularMarketPrice,exchange&crumb=" + base::percent_encode(session.crumb);
            return yahoo_get_with_cookie(agent, url, session.cookie);
        });
        if (!reply) return std::unexpected(std::move(reply.error()));
        auto parsed = parse_reply_json(reply->body);
        // A body that is not JSON, or is JSON without a quote list, is reported through the HTTP
        // status.
        if (!parsed) return std::unexpected(yahoo_status_error(reply->status));
        auto rows = parse_quote_response(*parsed);
        if (!rows) return std::unexpected(yahoo_status_error(reply->status));
        for (auto& r : *rows) out.push_back(std::move(r));
    }
    return out;
}

}  // namespace orv::data
