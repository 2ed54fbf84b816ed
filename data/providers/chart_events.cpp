/*
 * Gathers the events drawn under a stock chart. Dividends and splits come from one plain chart
 * request, while earnings come from three requests made one after another, two through the shared
 * Yahoo session and one to Nasdaq. Each earnings step turns its reply into rows dated by
 * local_day_stamp in the symbol's time zone, so that rows from different services can be compared
 * by day. A step with nothing to tell returns an empty list, not an error, and that difference
 * decides whether the whole fetch fails. The joined rows then go through finish_earnings_rows.
 */
#include "data/providers/chart_events.hpp"
#include "data/reply_json.hpp"

#include "core/markets.hpp"
#include "core/sessions.hpp"
#include "core/symbol_text.hpp"
#include "data/chart_feed.hpp"
#include "data/providers/hosts.hpp"
#include "data/providers/json_lenient.hpp"
#include "data/providers/json_walk.hpp"
#include "data/providers/request.hpp"
#include "data/providers/yahoo/chart.hpp"
#include "data/providers/yahoo/session.hpp"
#include "data/providers/yahoo/ticker.hpp"

#include <date/date.h>
#include <fmt/format.h>
#include "data/json.hpp"

namespace orv::data {

using nlohmann::json;

namespace {

// The same cap is given to the agent built in the symbol-only fetch_chart_events and checked again
// in parse_body, which also covers agents passed in by a caller.
constexpr std::size_t kMaxEventsBody = 10u * 1024 * 1024;

using json_walk::first_element;
using json_walk::member;

std::optional<double> number(const json& v) { return json_walk::number_of(&v); }

// An oversized body and one that is not JSON both give nothing; the callers turn that into their
// own error.
std::optional<json> parse_body(const std::string& body) {
    if (body.size() > kMaxEventsBody) return std::nullopt;
    auto tree = parse_reply_json(body);
    if (!tree) return std::nullopt;
    return std::move(*tree);
}

// One Yahoo request with the shared session, its reply read as JSON.
template <class Send>
Fetched<json> with_yahoo_session(const HttpAgent& agent, Send&& send) {
    auto reply = yahoo_session_request(agent, send);
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto parsed = parse_body(reply->body);
    // The status is not tested here: a body that parses is returned whatever its status, and the
    // status is used for the error when the body can't be read.
    if (!parsed) return std::unexpected(yahoo_status_error(reply->status));
    return std::move(*parsed);
}

// Seconds outside the accepted range become 0 instead of being multiplied. In next_report that
// puts the date around the start of 1970, so the check for past reports drops the row.
std::int64_t instant_from_seconds(std::int64_t s) { return valid_yahoo_seconds(s) ? s * 1000 : 0; }

Fetched<std::vector<EarningsRow>> earnings_search(const HttpAgent& agent, const std::string& ticker,
                                                  const date::time_zone* zone) {
    // The order of `includeFields` is a contract with parse_visualization_rows, which reads
    // columns by position: 1 is the start time, 2 the estimate, 3 the actual value, 4 the surprise
    // and 5 the event type. Change both together. The descending sort with a size of 100 asks for
    // the newest hundred entries.
    json body = {
        {"sortType", "DESC"},
        {"entityIdType", "earnings"},
        {"sortField", "startdatetime"},
        {"includeFields", {"ticker", "startdatetime", "epsestimate", "epsactual", "epssurprisepct", "eventtype"}},
        {"query", {{"operator", "eq"}, {"operands", {"ticker", ticker}}}},
        {"offset", 0},
        {"size", 100}};
    const std::string text = body.dump();
    auto reply = with_yahoo_session(agent, [&](const YahooSession& s) -> Fetched<CookieReply> {
        HttpRequest req;
        req.method = "POST";
        req.url = fmt::format("{}/v1/finance/visualization?crumb={}&lang=en-US&region=US", yahoo_bases()[0],
                              percent_encode(s.crumb));
        req.headers = {"Cookie: " + s.cookie, "Content-Type: application/json"};
        req.body = text;
        auto r = http_perform(agent, req);
        if (!r) {
            // An HTTP error status is handed on as a reply with an empty body, so the session code
            // gets to see the status. Other failures have no status to give and become an
            // unreachable error.
            if (r.error().kind == ReplyError::Kind::HttpStatus) return CookieReply{r.error().status, {}, {}};
            return std::unexpected(FetchError::unreachable());
        }
        return CookieReply{r->status, std::move(r->body), {}};
    });
    if (!reply) return std::unexpected(std::move(reply.error()));
    const json* doc = first_element(member(first_element(member(member(&*reply, "finance"), "result")), "documents"));
    const json* rows = member(doc, "rows");
    // No rows in the reply is a valid answer, so this source still counts as having succeeded.
    if (rows == nullptr) return std::vector<EarningsRow>{};
    return parse_visualization_rows(*rows, zone);
}

Fetched<std::vector<EarningsRow>> next_report(const HttpAgent& agent, const std::string& ticker,
                                              const date::time_zone* zone) {
    auto reply = with_yahoo_session(agent, [&](const YahooSession& s) {
        return yahoo_get_with_cookie(agent,
                                     fmt::format("{}/v10/finance/quoteSummary/{}?modules=calendarEvents&crumb={}",
                                                 yahoo_bases()[1], percent_encode(ticker), percent_encode(s.crumb)),
                                     s.cookie);
    });
    if (!reply) return std::unexpected(std::move(reply.error()));
    const json* e =
        member(member(first_element(member(member(&*reply, "quoteSummary"), "result")), "calendarEvents"), "earnings");
    // Of the dates listed, the first is used. Without a readable one the result is an empty list.
    auto raw = json_walk::int64_of(member(first_element(member(e, "earningsDate")), "raw"));
    std::vector<EarningsRow> out;
    if (!raw) return out;
    EarningsRow row;
    row.date = local_day_stamp(instant_from_seconds(*raw), zone);
    // A report is kept until a full day after its date stamp, so one due today is not dropped
    // while the day is still running.
    if (row.date + 86'400'000 < agent.clock().now_ms()) return out;
    if (const json* est = member(member(e, "earningsAverage"), "raw")) row.estimate = number(*est);
    out.push_back(row);
    return out;
}

Fetched<std::vector<EarningsRow>> nasdaq_table(const HttpAgent& agent, std::string_view id,
                                               const date::time_zone* zone) {
    const std::string_view ex = core::symbol_exchange(id);
    // Symbols from other exchanges get an empty list without a request being sent. In
    // fetch_chart_events this counts as an answer, so for such a symbol the whole fetch succeeds
    // even if both Yahoo steps fail.
    if (ex != "NYSE" && ex != "AMEX" && ex != "NASDAQ") return std::vector<EarningsRow>{};
    HttpRequest req;
    req.url = fmt::format("{}/api/company/{}/earnings-surprise", provider_hosts().nasdaq,
                          percent_encode(core::symbol_ticker(id)));
    req.headers = {"Accept: application/json"};
    auto reply = http_perform(agent, req);
    if (!reply) {
        // An error status is Nasdaq's own answer, not a broken connection.
        if (reply.error().kind == ReplyError::Kind::HttpStatus)
            return std::unexpected(
                FetchError::failed(fmt::format("Nasdaq answered with an error ({}).", reply.error().status)));
        return std::unexpected(FetchError::unreachable());
    }
    if (reply->status >= 400)
        return std::unexpected(FetchError::failed(fmt::format("Nasdaq answered with an error ({}).", reply->status)));
    auto parsed = parse_body(reply->body);
    if (!parsed) return std::unexpected(FetchError::failed("Nasdaq sent no earnings."));
    const json* rows = member(member(member(&*parsed, "data"), "earningsSurpriseTable"), "rows");
    if (rows == nullptr) return std::vector<EarningsRow>{};
    return parse_nasdaq_earnings(*rows, zone);
}

// "M/D/YYYY" as a civil date; nothing unless every part is a valid decimal number.
std::optional<date::year_month_day> us_date(std::string_view s) {
    // Cuts the text at its first two slashes and takes the rest as the year: "3/7/2024" gives the
    // parts 3, 7 and 2024.
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        auto slash = s.find('/');
        std::string_view p = i < 2 ? s.substr(0, slash) : s;
        if (i < 2 && slash == std::string_view::npos) return std::nullopt;
        bool neg = i == 2 && p.starts_with('-');
        if (neg) p.remove_prefix(1);
        // At most four digits keep the sum within 9999, so it can't overflow the int, and the year
        // also fits the 16-bit field that parse_nasdaq_earnings casts it to. The year's minus sign
        // is removed before this count.
        if (p.empty() || p.size() > 4) return std::nullopt;
        int v = 0;
        for (char c : p) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        parts[i] = neg ? -v : v;
        if (i < 2) s.remove_prefix(slash + 1);
    }
    date::year_month_day ymd{date::year(parts[2]), date::month(static_cast<unsigned>(parts[0])),
                             date::day(static_cast<unsigned>(parts[1]))};
    if (parts[0] < 1 || parts[0] > 12 || parts[1] < 1 || !ymd.ok()) return std::nullopt;
    return ymd;
}

}  // namespace

std::vector<EarningsRow> parse_visualization_rows(const json& rows, const date::time_zone* zone) {
    std::vector<EarningsRow> out;
    if (!rows.is_array()) return out;
    for (const json& row : rows) {
        if (!row.is_array()) continue;
        // A row whose event type is a string other than "2" is passed over. A row that is too
        // short to have the column, or has another JSON type there, is kept.
        if (row.size() > 5 && row[5].is_string() && row[5].get_ref<const std::string&>() != "2") continue;
        if (row.size() < 2 || !row[1].is_string()) continue;
        auto t = rfc3339_to_ms(row[1].get_ref<const std::string&>());
        if (!t) continue;
        EarningsRow r;
        r.date = local_day_stamp(*t, zone);
        // Only the start time is required. A short row or an unreadable number leaves its field
        // empty and the row is still used.
        if (row.size() > 2) r.estimate = number(row[2]);
        if (row.size() > 3) r.actual = number(row[3]);
        if (row.size() > 4) r.surprise = number(row[4]);
        out.push_back(r);
    }
    return out;
}

std::vector<EarningsRow> parse_nasdaq_earnings(const json& rows, const date::time_zone* zone) {
    std::vector<EarningsRow> out;
    if (!rows.is_array()) return out;
    // Spaces, tabs and line ends are stripped from text values before the lenient reading; values
    // of other JSON types go to it unchanged.
    auto lenient_trimmed = [](const json* v) -> std::optional<double> {
        if (v == nullptr) return std::nullopt;
        if (v->is_string()) {
            std::string_view s = v->get_ref<const std::string&>();
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
                s.remove_prefix(1);
            while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
                s.remove_suffix(1);
            return json_f64_lenient(json(std::string(s)));
        }
        return json_f64_lenient(*v);
    };
    for (const json& row : rows) {
        const json* reported = member(&row, "dateReported");
        if (reported == nullptr || !reported->is_string()) continue;
        auto ymd = us_date(reported->get_ref<const std::string&>());
        if (!ymd) continue;
        // The table gives a calendar day without a time. Taking midnight of that day in the
        // symbol's zone and passing it through local_day_stamp gives the same kind of date as the
        // Yahoo rows have. A day whose midnight can't be resolved is skipped.
        auto midnight = core::local_civil_time(zone,
                                               core::CivilDate{static_cast<std::int16_t>(int(ymd->year())),
                                                               static_cast<std::uint8_t>(unsigned(ymd->month())),
                                                               static_cast<std::uint8_t>(unsigned(ymd->day()))},
                                               core::LocalTime{0, 0});
        if (!midnight) continue;
        EarningsRow r;
        r.date = local_day_stamp(*midnight, zone);
        r.actual = lenient_trimmed(member(&row, "eps"));
        r.estimate = lenient_trimmed(member(&row, "consensusForecast"));
        r.surprise = lenient_trimmed(member(&row, "percentageSurprise"));
        out.push_back(r);
    }
    return out;
}

Fetched<ChartEventsData> yahoo_chart_events(const HttpAgent& agent, std::string_view symbol_id) {
    // Asks for daily bars from the epoch up to now; the clock's milliseconds are divided by 1000
    // because the period is given in seconds. The "%7C" is the escaped bar between the two event
    // names.
    std::string url =
        fmt::format("{}/v8/finance/chart/{}?interval=1d&period1=0&period2={}&events=div%7Csplit", yahoo_bases()[0],
                    percent_encode(yahoo_ticker_for(symbol_id)), agent.clock().now_ms() / 1000);
    auto reply = data_http_get(agent, url);
    if (!reply) return std::unexpected(std::move(reply.error()));
    return parse_yahoo_chart(*reply);
}

Fetched<std::vector<EarningsRow>> fetch_chart_events(const HttpAgent& agent, const core::Symbol& symbol) {
    const date::time_zone* zone = core::find_zone(symbol.timezone);
    const std::string ticker = yahoo_ticker_for(symbol.id);
    // A braced list is evaluated from left to right, so the requests run one after another in this
    // order, and a failed one does not stop those after it.
    Fetched<std::vector<EarningsRow>> steps[] = {earnings_search(agent, ticker, zone), next_report(agent, ticker, zone),
                                                 nasdaq_table(agent, symbol.id, zone)};
    std::vector<EarningsRow> rows;
    std::optional<FetchError> error;
    bool any = false;
    for (auto& step : steps) {
        if (!step) {
            // Each failure replaces the one before, so when all three fail the caller gets
            // Nasdaq's error. If one step succeeds, even with no rows, the errors of the others
            // are dropped.
            error = std::move(step.error());
            continue;
        }
        any = true;
        rows.insert(rows.end(), step->begin(), step->end());
    }
    // `error` is certain to be set here: with no success, every step has stored one.
    if (!any) return std::unexpected(std::move(*error));
    return finish_earnings_rows(std::move(rows));
}

Fetched<std::vector<EarningsRow>> fetch_chart_events(const core::Symbol& symbol) {
    HttpAgentConfig c;
    c.max_body_bytes = kMaxEventsBody;
    return fetch_chart_events(HttpAgent(c), symbol);
}

}  // namespace orv::data
