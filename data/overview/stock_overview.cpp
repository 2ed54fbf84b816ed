/*
 * Builds the stock overview from spark prices, a per-market file of share counts, and Yahoo market
 * caps that refresh those counts. yahoo_screener_pages runs the sequence: prices, cached counts, a
 * refresh if the cache is old or sparse, then one item for each constituent that has a quote.
 * Market caps are not stored; a count is cap divided by price, and multiplying it by a later price
 * gives the item's size. Whether the sizes are usable is decided last, because that needs the
 * complete item list.
 */
#include "data/overview/stock_overview.hpp"

#include "base/regular_file.hpp"
#include "data/overview/overview_files.hpp"
#include "data/overview/period_returns.hpp"
#include "data/overview/yahoo_quotes.hpp"
#include "data/providers/yahoo/ticker.hpp"
#include "data/reply_json.hpp"

#include "data/json.hpp"

#include <cmath>

namespace orv::data {

namespace {

using nlohmann::json;

constexpr std::size_t kSharesFileLimit = 4u * 1024 * 1024;
// 24 hours. Older counts trigger a refresh but stay in use for symbols the refresh does not
// return.
constexpr std::int64_t kSharesFreshMs = 86'400'000;
// With 250 rows requested per page this reaches rank 3000 at most; symbols further down are left
// to the crumb request.
constexpr int kScreenerPages = 12;

// The text becomes part of the cache file name, such as shares-india.json, so changing it makes an
// existing file unfindable.
const char* market_text(OverviewMarket m) {
    switch (m) {
        case OverviewMarket::Us: return "us";
        case OverviewMarket::India: return "india";
        case OverviewMarket::Crypto: return "crypto";
    }
    return "us";
}

// NaN and infinity fail as well, so a value that passes can be divided by.
bool positive(double v) { return std::isfinite(v) && v > 0.0; }

}  // namespace

std::filesystem::path shares_cache_path(const std::filesystem::path& data_folder, OverviewMarket market) {
    return overview_folder(data_folder) / (std::string("shares-") + market_text(market) + ".json");
}

// The age is taken before the content is read, so a malformed file can report an age beside an
// empty map. The caller therefore also counts missing symbols instead of relying on the age alone.
SharesCache load_shares_cache(const std::filesystem::path& data_folder, OverviewMarket market, std::int64_t now_ms) {
    SharesCache out;
    const auto path = shares_cache_path(data_folder, market);
    out.age_ms = file_age_ms(data_folder, path, now_ms);
    const auto text = base::read_own_file(data_folder, path, kSharesFileLimit);
    if (!text) return out;
    auto parsed = parse_reply_json(*text);
    if (!parsed || !parsed->is_object()) return out;
    for (const auto& [name, value] : parsed->items())
        if (value.is_number() && std::isfinite(value.get<double>()))
            out.shares.insert_or_assign(name, value.get<double>());
    return out;
}

// The replace handler matters because dump would otherwise throw on a symbol that is not valid
// UTF-8. The write result is ignored: the caller goes on with the counts it holds in memory.
void save_shares_cache(const std::filesystem::path& data_folder, OverviewMarket market, const SharesMap& shares) {
    json doc = json::object();
    for (const auto& [symbol, count] : shares)
        if (std::isfinite(count)) doc[symbol] = count;
    (void)base::write_own_file(data_folder, shares_cache_path(data_folder, market),
                               doc.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Keeps the input order, and a symbol listed twice is returned twice.
std::vector<std::string> symbols_missing_from(const std::vector<std::string>& symbols,
                                              const std::set<std::string>& have) {
    std::vector<std::string> out;
    for (const std::string& s : symbols)
        if (!have.contains(s)) out.push_back(s);
    return out;
}

// q is the key into quotes, shares and exchanges; for India it is the Yahoo ticker, not c.symbol.
// Without a quote row there is no item, while a missing share count or exchange still gives one.
std::optional<OverviewItem> stock_overview_item(const Constituent& c, const std::string& q, const QuoteMap& quotes,
                                                OverviewMarket market, const SharesMap& shares,
                                                const std::unordered_map<std::string, std::string>& exchanges,
                                                std::int64_t now_s) {
    const auto it = quotes.find(q);
    if (it == quotes.end()) return std::nullopt;
    const QuoteRow& row = it->second;
    OverviewItem item;
    std::optional<double> day_change;
    if (market == OverviewMarket::India) {
        item.symbol = std::make_shared<const core::Symbol>(nse_constituent_symbol(c));
        item.price = row.price;
        day_change = row.day_change_pct;
    } else {
        // The exchanges map is filled only by a refresh, so with a fresh cache it is empty and the
        // constituent's own exchange is used.
        const auto ex = exchanges.find(q);
        item.symbol = std::make_shared<const core::Symbol>(
            constituent_symbol(c, ex != exchanges.end() ? ex->second : c.exchange));
        // The returns and the size below are computed from this last close; the newest price is
        // carried only in ext_price.
        item.price = row.last_close;
        item.ext_price = row.price;
        item.ext_base = row.last_close;
        item.ext_time = now_s * 1000;
        item.ext_phase = positive(row.price) && positive(row.last_close) ? core::us_extended_phase(item.ext_time)
                                                                         : core::ExtendedPhase::Outside;
    }
    item.returns = period_returns(row.times, row.closes, item.price, day_change, now_s);
    const auto sh = shares.find(q);
    // NaN marks an unknown size until the caller has seen all items. Example: 15 billion shares at
    // 200 give 3 trillion.
    item.size = sh != shares.end() ? sh->second * item.price : std::numeric_limits<double>::quiet_NaN();
    item.sparkline = sparkline_points(row.closes);
    item.name = c.name;
    item.sector = c.sector;
    item.industry = c.industry;
    item.quote_symbol = q;
    return item;
}

Fetched<OverviewData> yahoo_screener_pages(OverviewMarket market, const std::vector<Constituent>& constituents,
                                           const std::filesystem::path& data_folder, const OverviewConfig& config) {
    // symbols[i] belongs to constituents[i]; the item loop below relies on the equal order and
    // length.
    std::vector<std::string> symbols;
    symbols.reserve(constituents.size());
    for (const Constituent& c : constituents)
        symbols.push_back(market == OverviewMarket::India ? yahoo_nse_ticker(c.symbol) : c.symbol);
    const QuoteMap quotes = fetch_spark_quotes(symbols, "2y", config.agent);
    // No item can be built without a quote, so this stops before the share file or the market caps
    // are touched.
    if (quotes.empty())
        return std::unexpected(FetchError::failed("Yahoo didn't send prices this time. Try again in a minute."));

    SharesCache cache = load_shares_cache(data_folder, market, config.clock->now_ms());
    std::size_t missing = 0;
    for (const std::string& s : symbols) missing += !cache.shares.contains(s);
    std::unordered_map<std::string, std::string> exchanges;
    // The division is in integers: 503 symbols allow 50 missing and the 51st forces a refresh,
    // while with fewer than 10 symbols a single missing one is enough.
    if (!cache.age_ms || *cache.age_ms > kSharesFreshMs || missing > symbols.size() / 10) {
        std::vector<MarketCapQuote> rows;
        if (market == OverviewMarket::India) {
            // On failure rows stays empty and the cached counts are used as they are.
            if (auto r = yahoo_quote_with_crumb(symbols, config.agent)) rows = std::move(*r);
        } else {
            std::set<std::string> wanted(symbols.begin(), symbols.end());
            std::set<std::string> kept;
            // wanted shrinks with each match, so paging stops as soon as every symbol is found. As
            // erase succeeds once per symbol, a symbol that shows up again on a later page adds no
            // second row.
            for (int p = 0; p < kScreenerPages && !wanted.empty(); ++p) {
                const std::string url =
                    yahoo_bases()[yahoo_host_index() % 2] +
                    "/v1/finance/screener/predefined/saved?scrIds=largest_market_cap&count=250&start=" +
                    std::to_string(p * 250);
                auto reply = data_http_get(config.agent, url);
                if (!reply) break;
                const auto page = parse_quote_response(*reply);
                // The end of the list is judged by the raw rows, not the parsed ones: a page whose
                // rows are all unreadable does not stop the paging, but one without a list does.
                const json* quotes = yahoo_screener_quotes(*reply);
                const bool empty = !quotes || quotes->empty();
                if (page)
                    for (const MarketCapQuote& q : *page)
                        if (wanted.erase(q.symbol)) {
                            kept.insert(q.symbol);
                            rows.push_back(q);
                        }
                if (empty) break;
            }
            // A failure of this second request leaves the screener rows in place.
            const auto rest = symbols_missing_from(symbols, kept);
            if (!rest.empty())
                if (auto r = yahoo_quote_with_crumb(rest, config.agent))
                    for (auto& q : *r) rows.push_back(std::move(q));
        }
        for (const MarketCapQuote& q : rows) {
            // Example: a cap of 3 trillion at a price of 200 stores 15 billion shares. The
            // exchange is taken even when cap or price is unusable.
            if (positive(q.market_cap) && positive(q.price))
                cache.shares.insert_or_assign(q.symbol, q.market_cap / q.price);
            if (!q.exchange.empty()) exchanges.insert_or_assign(q.symbol, q.exchange);
        }
        if (!cache.shares.empty()) save_shares_cache(data_folder, market, cache.shares);
    }

    OverviewData data;
    const std::int64_t now_s = config.clock->now_ms() / 1000;
    for (std::size_t i = 0; i < constituents.size(); ++i)
        if (auto item =
                stock_overview_item(constituents[i], symbols[i], quotes, market, cache.shares, exchanges, now_s))
            data.items.push_back(std::move(*item));
    std::size_t finite = 0;
    double smallest = std::numeric_limits<double>::infinity();
    for (const OverviewItem& it : data.items)
        if (std::isfinite(it.size)) {
            ++finite;
            smallest = std::min(smallest, it.size);
        }
    // At least half of the items need a finite size: of 100 items, 49 give 98 < 100 and equal
    // sizing, 50 give market cap sizing. With no items the second branch runs and changes nothing.
    if (2 * finite < data.items.size()) {
        data.size_basis = SizeBasis::Equal;
    } else {
        data.size_basis = SizeBasis::MarketCap;
        // Unknown sizes take the smallest known one, so no NaN remains under the market cap basis.
        for (OverviewItem& it : data.items)
            if (!std::isfinite(it.size)) it.size = smallest;
    }
    data.source = "Yahoo";
    data.currency = overview_currency(market);
    data.fetched_at = config.clock->now_ms();
    data.market = market;
    return data;
}

}  // namespace orv::data
