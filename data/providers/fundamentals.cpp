#include "data/providers/fundamentals.hpp"
#include "data/reply_json.hpp"

#include "data/http.hpp"
#include "data/providers/request.hpp"
#include "data/providers/yahoo/session.hpp"
#include "data/providers/yahoo/ticker.hpp"

#include <fmt/format.h>
#include "data/json.hpp"

#include <cmath>
#include <limits>

namespace orv::data {

using nlohmann::json;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const json& at(const json& o, const char* key) {
    static const json null_value;
    if (!o.is_object()) return null_value;
    auto it = o.find(key);
    return it == o.end() ? null_value : *it;
}

std::string text_or_empty(const json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

}  // namespace

double raw_number(const json& value) {
    const json& v = value.is_object() && value.contains("raw") ? value["raw"] : value;
    return v.is_number() ? v.get<double>() : kNaN;
}

std::expected<CompanyFundamentals, std::string> read_quote_summary(const json& reply) {
    const json& summary = at(reply, "quoteSummary");
    const json& result = at(summary, "result");
    const json* candidate = result.is_array() && !result.empty() ? &result[0] : nullptr;
    if (candidate == nullptr || candidate->is_null()) {
        const json& desc = at(at(summary, "error"), "description");
        if (desc.is_string()) return std::unexpected(desc.get<std::string>());
        return std::unexpected(std::string("No fundamentals for this symbol."));
    }
    const json& price = at(*candidate, "price");
    const json& detail = at(*candidate, "summaryDetail");
    const json& stats = at(*candidate, "defaultKeyStatistics");
    const json& fin = at(*candidate, "financialData");
    auto finite = [](double v) { return std::isfinite(v); };

    CompanyFundamentals f{};
    f.market_cap = raw_number(at(price, "marketCap"));
    const double quote_price = raw_number(at(price, "regularMarketPrice"));
    f.shares = raw_number(at(stats, "sharesOutstanding"));
    if (!finite(f.shares)) f.shares = raw_number(at(stats, "impliedSharesOutstanding"));
    if (!finite(f.shares)) f.shares = finite(f.market_cap) && quote_price > 0 ? f.market_cap / quote_price : kNaN;
    f.trailing_pe = raw_number(at(detail, "trailingPE"));
    if (!finite(f.trailing_pe)) f.trailing_pe = raw_number(at(stats, "trailingPE"));
    const double float_count = raw_number(at(stats, "floatShares"));
    f.currency = text_or_empty(at(price, "currency"));
    const std::string statement_currency = text_or_empty(at(fin, "financialCurrency"));
    const double net_income = raw_number(at(stats, "netIncomeToCommon"));
    const double ebitda = raw_number(at(fin, "ebitda"));
    f.enterprise_value = raw_number(at(stats, "enterpriseValue"));
    const double ev_to_ebitda = raw_number(at(stats, "enterpriseToEbitda"));
    const double revenue = raw_number(at(fin, "totalRevenue"));
    f.revenue_growth = raw_number(at(fin, "revenueGrowth"));
    f.gross_margin = raw_number(at(fin, "grossMargins"));
    f.ebitda_margin = raw_number(at(fin, "ebitdaMargins"));
    f.operating_margin = raw_number(at(fin, "operatingMargins"));
    f.profit_margin = raw_number(at(fin, "profitMargins"));

    // Statements may be kept in another currency than the quote: the market cap
    // over P/E is the net income in the quote currency, which gives the rate.
    double factor = 1.0;
    if (!f.currency.empty() && !statement_currency.empty() && f.currency != statement_currency) {
        factor = finite(f.trailing_pe) && f.market_cap > 0 && f.trailing_pe > 0 && finite(net_income) && net_income > 0
                     ? f.market_cap / f.trailing_pe / net_income
                     : kNaN;
    }
    f.ebitda = ebitda * factor;
    f.revenue = revenue * factor;
    f.net_income = net_income * factor;
    f.ev_to_ebitda = factor == 1.0 ? ev_to_ebitda : f.enterprise_value / f.ebitda;
    f.float_shares = float_count > 0 && float_count <= f.shares * 1.0001 ? float_count : kNaN;
    return f;
}

CompanyFundamentals demo_fundamentals(std::string_view symbol_id, std::string_view currency) {
    std::uint64_t x = 0x14650FB0739D0383ull;
    for (unsigned char c : symbol_id) {
        x ^= c;
        x *= 0x100000001B3ull;
    }
    double d[11] = {};
    for (int k = 1; k <= 10; ++k) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        d[k] = static_cast<double>(x % 10000) / 10000.0;
    }
    CompanyFundamentals f{};
    f.currency = std::string(currency);
    f.shares = 200'000'000.0 + 3'000'000'000.0 * d[1];
    f.revenue = 50'000'000'000.0 + 900'000'000'000.0 * d[2];
    f.gross_margin = 0.18 + 0.4 * d[3];
    f.ebitda_margin = f.gross_margin * (0.35 + 0.4 * d[4]);
    f.operating_margin = f.ebitda_margin * (0.6 + 0.3 * d[5]);
    f.profit_margin = f.operating_margin * (0.55 + 0.3 * d[6]);
    f.trailing_pe = 12 + 45 * d[7];
    f.net_income = f.revenue * f.profit_margin;
    f.market_cap = f.net_income * f.trailing_pe;
    f.enterprise_value = f.market_cap * (0.9 + 0.3 * d[8]);
    f.ebitda = f.revenue * f.ebitda_margin;
    f.ev_to_ebitda = f.enterprise_value / f.ebitda;
    f.float_shares = f.shares * (0.3 + 0.65 * d[9]);
    f.revenue_growth = 0.3 * d[10] - 0.05;
    return f;
}

std::expected<CompanyFundamentals, std::string> answer_fundamentals(const HttpAgent& agent, const core::Symbol& symbol,
                                                                    bool demo) {
    if (demo) return demo_fundamentals(symbol.id, symbol.currency);
    if (symbol.kind == core::AssetClass::Crypto || symbol.kind == core::AssetClass::Forex)
        return std::unexpected(std::string("No company fundamentals for this market."));
    const std::string ticker = percent_encode(yahoo_ticker_for(symbol.id));
    auto reply = yahoo_session_request(agent, [&](const YahooSession& session) {
        const std::string url = fmt::format(
            "{}/v10/finance/quoteSummary/{}?modules=price,summaryDetail,defaultKeyStatistics,financialData&crumb={}",
            yahoo_bases()[1], ticker, percent_encode(session.crumb));
        return yahoo_get_with_cookie(agent, url, session.cookie);
    });
    if (!reply) return std::unexpected(fetch_error_text(reply.error()));
    auto tree = parse_reply_json(reply->body);
    if (!tree) return std::unexpected(yahoo_status_error(reply->status).text);
    try {
        return read_quote_summary(*tree);
    } catch (const json::exception&) {
        return std::unexpected(yahoo_status_error(reply->status).text);
    }
}

void fundamentals_job(base::Receiver<FundamentalsRequest> requests, HubEventSink sink, bool demo) {
    while (auto request = requests.recv()) {
        auto result = answer_fundamentals(data_http_agent(), request->symbol, demo);
        ev::Fundamentals e;
        e.symbol_id = request->symbol.id;
        e.request_id = request->request_number;
        if (result) {
            auto data = std::make_shared<FundamentalsData>();
            static_cast<CompanyFundamentals&>(*data) = std::move(*result);
            e.data = std::move(data);
        } else {
            e.error = std::move(result.error());
        }
        emit_hub_event(sink, std::move(e));
    }
}

}  // namespace orv::data
