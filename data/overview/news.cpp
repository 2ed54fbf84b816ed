#include "data/overview/news.hpp"

#include "base/text.hpp"
#include "core/markets.hpp"
#include "core/symbol_text.hpp"
#include "data/http.hpp"
#include "data/providers/yahoo/ticker.hpp"

#include <algorithm>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace orv::data {

namespace {

constexpr std::size_t kMostNews = 50;
constexpr std::int64_t kStaleNewsMs = 1'209'600'000;  // 14 days
constexpr std::int64_t kFutureNewsMs = 86'400'000;    // a clock a day off is a wrong date, not news from tomorrow

constexpr std::pair<std::string_view, std::string_view> kCryptoNewsNames[] = {
    {"BTC", "Bitcoin"},
    {"ETH", "Ethereum"},
    {"SOL", "Solana"},
    {"XRP", "XRP"},
    {"BNB", "BNB"},
    {"DOGE", "Dogecoin"},
    {"ADA", "Cardano"},
    {"TRX", "Tron"},
    {"AVAX", "Avalanche"},
    {"DOT", "Polkadot"},
    {"TON", "Toncoin"},
    {"SHIB", "Shiba Inu"},
    {"LTC", "Litecoin"},
    {"BCH", "Bitcoin Cash"},
    {"XLM", "Stellar"},
    {"SUI", "Sui"},
    {"NEAR", "Near Protocol"},
    {"APT", "Aptos"},
    {"LINK", "Chainlink"},
    {"ZEC", "Zcash"},
    {"UNI", "Uniswap"},
    {"PEPE", "Pepe"},
    {"ATOM", "Cosmos"},
    {"ARB", "Arbitrum"},
    {"OP", "Optimism"},
    {"FIL", "Filecoin"},
    {"HBAR", "Hedera"},
    {"ICP", "Internet Computer"},
    {"AAVE", "Aave"},
    {"HYPE", "Hyperliquid"},
};

constexpr std::string_view kLegalEndings[] = {" Limited", " Ltd.", " Ltd", ", Inc.", " Inc.", " Inc",  " Corporation",
                                              " Corp.",   " Corp", " Co.", " plc",   " PLC",  " Index"};

constexpr std::string_view kDemoLink = "https://example.com/news";

bool is_crypto_exchange(std::string_view ex) {
    return ex == "OKX" || ex == "BYBIT" || ex == "KRAKEN" || ex == "BINANCE" || ex == "COINBASE";
}

}  // namespace

std::string news_ticker(std::string_view id) {
    if (!is_crypto_exchange(core::symbol_exchange(id))) return yahoo_ticker_for(id);
    std::string t(core::symbol_ticker(id));
    if (t.size() > 4 && (t.ends_with("USDT") || t.ends_with("USDC"))) t.resize(t.size() - 4);
    else if (t.size() > 3 && (t.ends_with("USD") || t.ends_with("BTC") || t.ends_with("EUR"))) t.resize(t.size() - 3);
    return t + "-USD";
}

NewsPlan news_plan(const core::Symbol& symbol, const NewsHosts& hosts) {
    NewsPlan plan;
    const std::string ticker(core::symbol_ticker(symbol.id));
    std::string second;
    if (symbol.kind != core::AssetClass::Crypto) {
        const std::string_view desc = symbol.description;
        std::string name(base::trim(desc.substr(0, desc.find(" / "))));
        if (name.empty()) {
            name = ticker;
        } else if (name != ticker) {
            for (std::string_view ending : kLegalEndings)
                if (name.ends_with(ending)) {
                    name.resize(name.size() - ending.size());
                    while (name.ends_with(',')) name.pop_back();
                    break;
                }
        }
        plan.subject = std::move(name);
        second = ticker;
    } else {
        std::string base = news_ticker(symbol.id);
        while (base.ends_with("-USD")) base.resize(base.size() - 4);
        plan.subject = base;
        for (const auto& [b, n] : kCryptoNewsNames)
            if (b == base) plan.subject = std::string(n);
        second = std::move(base);
    }
    plan.terms.push_back(base::to_lower(plan.subject));
    if (std::string t = base::to_lower(second); t.size() >= 3 && t != plan.terms.front())
        plan.terms.push_back(std::move(t));

    const std::string_view ex = core::symbol_exchange(symbol.id);
    const bool india = core::is_indian_exchange(ex);
    using Kind = NewsPlan::Task::Kind;
    const std::string quoted = "\"" + plan.subject + "\"";
    auto feed = [&](const std::string& host, std::string_view path, std::string_view name, bool keep_all) {
        NewsPlan::Task t;
        t.kind = Kind::Feed;
        t.feed = FeedSource{plan.terms, host + std::string(path), std::string(name), keep_all};
        plan.tasks.push_back(std::move(t));
    };
    if (symbol.kind == core::AssetClass::Crypto) {
        plan.tasks.push_back({Kind::Google, quoted + " crypto", false, {}});
        feed(hosts.coindesk, "/arc/outboundfeeds/rss/", "CoinDesk", false);
        feed(hosts.cointelegraph, "/rss", "Cointelegraph", false);
        feed(hosts.decrypt, "/feed", "Decrypt", false);
        feed(hosts.the_block, "/rss.xml", "The Block", false);
        return plan;
    }
    std::string query;
    switch (symbol.kind) {
        case core::AssetClass::Stock: query = quoted + (india ? " share" : " stock"); break;
        case core::AssetClass::Fund: query = quoted + " stock"; break;
        case core::AssetClass::Commodity: query = plan.subject + " price"; break;
        default: query = plan.subject; break;
    }
    plan.tasks.push_back({Kind::Google, std::move(query), india, {}});
    plan.tasks.push_back({Kind::Yahoo, news_ticker(symbol.id), false, {}});
    if (india) {
        const bool keep_all = symbol.kind == core::AssetClass::Index;
        feed(hosts.economic_times, "/markets/rssfeeds/1977021501.cms", "The Economic Times", keep_all);
        feed(hosts.mint, "/rss/markets", "Mint", keep_all);
    }
    return plan;
}

std::vector<NewsItem> tidy_news(std::vector<NewsItem> items, std::int64_t now_ms) {
    std::erase_if(items, [&](const NewsItem& n) {
        if (n.published_ms == 0) return false;
        return now_ms - n.published_ms >= kStaleNewsMs || n.published_ms - now_ms > kFutureNewsMs;
    });
    std::ranges::stable_sort(items,
                             [](const NewsItem& a, const NewsItem& b) { return a.published_ms > b.published_ms; });
    std::unordered_set<std::string> seen;
    std::vector<NewsItem> out;
    for (NewsItem& n : items) {
        if (out.size() == kMostNews) break;
        if (!seen.insert(headline_key(n.title)).second) continue;
        out.push_back(std::move(n));
    }
    return out;
}

std::vector<NewsItem> demo_news(const core::Symbol& symbol, std::int64_t now_ms) {
    std::vector<NewsItem> out;
    const std::string ticker(core::symbol_ticker(symbol.id));
    for (int n = 1; n <= 6; ++n)
        out.push_back({"Sample headline " + std::to_string(n) + " about " + ticker, "Demo", std::string(kDemoLink),
                       now_ms - std::int64_t(n - 1) * 3'600'000});
    return out;
}

Fetched<std::vector<NewsItem>> news_job(const core::Symbol& symbol, bool demo, const OverviewConfig& config) {
    if (demo) return demo_news(symbol, config.clock->now_ms());
    const NewsPlan plan = news_plan(symbol, config.news);
    std::vector<std::optional<Fetched<std::vector<NewsItem>>>> results(plan.tasks.size());
    auto run = [&](std::size_t i) noexcept {
        const NewsPlan::Task& t = plan.tasks[i];
        try {
            switch (t.kind) {
                case NewsPlan::Task::Kind::Google:
                    results[i] = google_news_rss(config.agent, config.news.google_news, t.query, t.india);
                    break;
                case NewsPlan::Task::Kind::Yahoo: results[i] = yahoo_news_search(config.agent, t.query); break;
                case NewsPlan::Task::Kind::Feed: results[i] = fetch_feed_news(config.agent, t.feed); break;
            }
        } catch (const std::exception&) {
            // A source that broke down counts as one that failed without a message.
            results[i].reset();
        }
    };
    {
        std::vector<std::jthread> workers;
        std::size_t started = 0;
        try {
            for (; started < plan.tasks.size(); ++started) workers.emplace_back(run, started);
        } catch (const std::system_error&) {
            // The sources without a thread run here, one after another.
            for (std::size_t i = started; i < plan.tasks.size(); ++i) run(i);
        }
    }
    std::vector<NewsItem> merged;
    std::optional<FetchError> first_failure;
    for (auto& r : results) {
        if (!r) {
            if (!first_failure) first_failure = FetchError::unreachable();
        } else if (!*r) {
            if (!first_failure) first_failure = r->error();
        } else {
            for (NewsItem& n : **r) merged.push_back(std::move(n));
        }
    }
    if (merged.empty() && first_failure) return std::unexpected(std::move(*first_failure));
    return tidy_news(std::move(merged), config.clock->now_ms());
}

void news_job_main(const req::LoadNews& request, bool demo, const HubEventSink& sink, const OverviewConfig& config) {
    ev::News event;
    event.request_id = request.request_id;
    if (auto r = news_job(request.symbol, demo, config))
        event.rows = std::make_shared<const NewsRows>(NewsRows{std::move(*r)});
    else event.error = fetch_error_text(r.error());
    emit_hub_event(sink, std::move(event));
}

}  // namespace orv::data
