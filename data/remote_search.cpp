/*
 * Answers one symbol search from two services and merges nothing: Yahoo's matches and the Binance
 * lookups travel side by side in one outcome. The Binance half runs on a helper thread while the
 * calling thread asks Yahoo, and the two meet at a join before the outcome is filled. Yahoo's
 * quotes are turned into chart symbols by a chain of id rules, tried from the most specific to a
 * plain "YAHOO:" prefix. A failed request costs only its own half of the answer.
 */
#include "data/remote_search.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

#include "data/json.hpp"

#include "base/percent_encoding.hpp"
#include "base/thread.hpp"
#include "core/catalogues.hpp"
#include "core/markets.hpp"
#include "data/exchange_lists.hpp"
#include "data/expr.hpp"
#include "data/http.hpp"
#include "data/providers/yahoo/ticker.hpp"
#include "data/rotating_hosts.hpp"

namespace orv::data {

namespace {

using nlohmann::json;

struct YahooExchange {
    std::string_view code;
    std::string_view prefix;
    std::string_view suffix;  // stripped from Yahoo's symbol
};

// Several Yahoo codes share one chart prefix. Each code has three letters, which the length test
// in `yahoo_chart_id` relies on: a row with a longer or shorter code would not be found.
constexpr YahooExchange kYahooExchanges[] = {
    {"NMS", "NASDAQ", ""}, {"NGM", "NASDAQ", ""}, {"NCM", "NASDAQ", ""}, {"NAS", "NASDAQ", ""},
    {"NYQ", "NYSE", ""},   {"NYS", "NYSE", ""},   {"PCX", "AMEX", ""},   {"ASE", "AMEX", ""},
    {"BTS", "AMEX", ""},   {"NSI", "NSE", ".NS"}, {"BSE", "BSE", ".BO"}, {"CCY", "FX", "=X"},
};

// The chart id of a Yahoo continuous future ("GC=F"), or nothing.
std::optional<std::string> builtin_future_id(std::string_view yahoo_symbol) {
    std::vector<core::Symbol> futures = core::commodity_futures();
    for (core::Symbol& f : core::equity_index_futures()) futures.push_back(std::move(f));
    for (const auto& f : futures)
        if (yahoo_ticker_for(f.id) == yahoo_symbol) return f.id;
    return std::nullopt;
}

// The order of the rules matters. A world index is matched by its ticker first, whatever exchange
// Yahoo names; then the exchange table applies, so "EURUSD=X" on "CCY" becomes "FX:EURUSD"; then a
// "=F" ticker is looked for among the built-in futures. What is left keeps Yahoo's full ticker
// behind "YAHOO:".
std::string yahoo_chart_id(const std::string& s, const std::optional<std::string>& exchange) {
    for (const auto& row : core::world_index_table())
        if (row.yahoo_ticker == s) return std::string(row.id);
    if (exchange && exchange->size() == 3) {
        for (const auto& e : kYahooExchanges)
            if (e.code == *exchange) return std::string(e.prefix) + ":" + strip_ticker_suffix(s, e.suffix);
    }
    if (std::string_view(s).ends_with("=F")) {
        if (auto id = builtin_future_id(s)) return *id;
    }
    return "YAHOO:" + s;
}

core::AssetClass kind_of_quote_type(std::string_view type) {
    if (type == "ETF" || type == "MUTUALFUND") return core::AssetClass::Fund;
    if (type == "INDEX") return core::AssetClass::Index;
    if (type == "CURRENCY") return core::AssetClass::Forex;
    if (type == "FUTURE") return core::AssetClass::Futures;
    return core::AssetClass::Stock;
}

// Nothing means that the request failed, while an empty list means that Yahoo answered without a
// usable quote.
std::optional<std::vector<core::Symbol>> ask_yahoo(const std::string& query) {
    std::string url = yahoo_bases()[yahoo_host_index() % 2] + "/v1/finance/search?q=" + base::percent_encode(query) +
                      "&quotesCount=20&newsCount=0";
    auto reply = data_http_get(data_http_agent(), url);
    // Failures are only a shorter list: the user sees no Yahoo error here.
    if (!reply) return std::nullopt;
    return parse_yahoo_search(*reply);
}

// Also the body of the helper thread, where an escaping exception would end the program. One
// exception discards the whole batch, including lookups already finished.
std::vector<BinanceLookup> lookups_or_empty(const std::vector<std::string>& candidates) {
    try {
        return binance_symbol_search(candidates);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::string strip_ticker_suffix(std::string_view text, std::string_view suffix) {
    if (!suffix.empty() && text.ends_with(suffix)) text.remove_suffix(suffix.size());
    return std::string(text);
}

std::optional<core::Symbol> parse_yahoo_quote(const json& quote) {
    if (!quote.is_object()) return std::nullopt;
    auto sym = quote.find("symbol");
    if (sym == quote.end() || !sym->is_string()) return std::nullopt;
    const std::string s = sym->get<std::string>();
    std::optional<std::string> exchange;
    if (auto e = quote.find("exchange"); e != quote.end() && e->is_string()) exchange = e->get<std::string>();
    // A quote without a text type is taken as a share, so it is kept and not filtered out below.
    std::string type = "EQUITY";
    if (auto t = quote.find("quoteType"); t != quote.end() && t->is_string()) type = t->get<std::string>();
    if (type == "CRYPTOCURRENCY" || type == "OPTION") return std::nullopt;

    core::Symbol out;
    out.id = yahoo_chart_id(s, exchange);
    if (auto l = quote.find("longname"); l != quote.end() && l->is_string()) out.description = l->get<std::string>();
    else if (auto n = quote.find("shortname"); n != quote.end() && n->is_string())
        out.description = n->get<std::string>();
    else out.description = s;
    out.kind = kind_of_quote_type(type);
    // Derived from the chart id, so the id must be set first.
    out.timezone = std::string(core::exchange_time_zone(out.id));
    out.currency.clear();
    out.tick_size = 0.01;
    out.min_qty = 0;
    return out;
}

std::vector<core::Symbol> parse_yahoo_search(const json& reply) {
    std::vector<core::Symbol> out;
    if (!reply.is_object()) return out;
    auto quotes = reply.find("quotes");
    if (quotes == reply.end() || !quotes->is_array()) return out;
    for (const auto& q : *quotes)
        if (auto s = parse_yahoo_quote(q)) out.push_back(std::move(*s));
    return out;
}

std::vector<BinanceLookup> binance_symbol_search(const std::vector<std::string>& candidates) {
    std::vector<BinanceLookup> out;
    out.reserve(candidates.size());
    for (const auto& c : candidates) {
        BinanceLookup lookup{c, std::nullopt};
        // The candidate goes into the URL unescaped, so only ASCII letters and digits are let
        // through. Others still get an entry, without an instrument, which keeps the results in
        // step with the candidates.
        bool plain = !c.empty() && std::all_of(c.begin(), c.end(), [](char ch) {
            return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
        });
        if (plain) {
            const auto bases = binance_spot_bases();
            auto reply =
                get_rotating_hosts(data_http_agent(), bases, binance_spot_index(), "/api/v3/exchangeInfo?symbol=" + c);
            if (reply && reply->is_object()) {
                auto symbols = reply->find("symbols");
                if (symbols != reply->end() && symbols->is_array()) {
                    for (const auto& el : *symbols) {
                        if (!el.is_object()) continue;
                        auto status = el.find("status");
                        if (status == el.end() || !status->is_string() || status->get<std::string>() != "TRADING")
                            continue;
                        lookup.instrument = parse_binance_exchange_info(el);
                        // The first entry with status "TRADING" settles the lookup; later ones are
                        // not read.
                        break;
                    }
                }
            }
        }
        out.push_back(std::move(lookup));
    }
    return out;
}

void remote_search(RemoteSearchJob job) {
    std::vector<BinanceLookup> lookups;
    base::NamedThread lookup_thread;
    bool parallel = false;
    if (!job.candidates.empty()) {
        try {
            // The thread writes `lookups` and reads `job.candidates` by reference, so neither may
            // be touched, moved or destroyed until the join below.
            lookup_thread = base::NamedThread(
                "symbol-lookups", [&lookups, &candidates = job.candidates] { lookups = lookups_or_empty(candidates); });
            parallel = true;
        } catch (const std::system_error&) {
            // Looked up after Yahoo instead, so the search still gets its answer.
        }
    }
    RemoteSearchOutcome outcome;
    if (!job.demo && !job.prefix) {
        try {
            outcome.yahoo = ask_yahoo(job.query);
        } catch (const std::exception&) {
            outcome.yahoo.reset();
        }
    }
    // Joining first makes the thread's result visible here and ends its use of the job. If the
    // thread never started, the same work is done now, so the outcome has the same content, only
    // later.
    if (parallel) lookup_thread.join();
    else if (!job.candidates.empty()) lookups = lookups_or_empty(job.candidates);
    outcome.query = std::move(job.query);
    outcome.matches = std::move(job.matches);
    outcome.lookups = std::move(lookups);
    outcome.request_id = job.request_id;
    job.reply.send(std::move(outcome));
}

bool spawn_remote_search(RemoteSearchJob job) {
    try {
        // The thread is detached and outlives this call, so the lambda owns the job outright; it
        // is mutable so that the job can be moved on.
        base::NamedThread t("symbol-search", [job = std::move(job)]() mutable { remote_search(std::move(job)); });
        t.detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace orv::data
