#include "data/overview/overview_job.hpp"

#include "data/demo.hpp"
#include "data/http.hpp"
#include "data/overview/constituent_cache.hpp"
#include "data/overview/crypto_overview.hpp"
#include "data/overview/demo_overview.hpp"
#include "data/overview/stock_overview.hpp"

#include <unordered_map>

namespace orv::data {

std::filesystem::path overview_data_folder(const std::filesystem::path& cache_folder) {
    return cache_folder.has_parent_path() ? cache_folder.parent_path() : cache_folder;
}

Fetched<OverviewData> load_market_overview(OverviewMarket market, const std::filesystem::path& cache_folder, bool demo,
                                           const OverviewConfig& config) {
    if (demo) return demo_overview(market, demo_now_ms(*config.clock));
    const auto data_folder = overview_data_folder(cache_folder);
    switch (market) {
        case OverviewMarket::Us: {
            const std::string urls[] = {config.lists.sp500 +
                                        "/gh/datasets/s-and-p-500-companies@main/data/constituents.csv"};
            auto list = cached_constituents(data_folder, "sp500.csv", urls, builtin_sp500_csv(), sp500_constituents,
                                            config.agent, config.clock->now_ms());
            std::unordered_map<std::string, std::string> builtin_exchange;
            for (auto& c : sp500_constituents(builtin_sp500_csv())) builtin_exchange.emplace(c.symbol, c.exchange);
            for (Constituent& c : list)
                if (c.exchange.empty())
                    if (auto it = builtin_exchange.find(c.symbol); it != builtin_exchange.end())
                        c.exchange = it->second;
            return yahoo_screener_pages(market, list, data_folder, config);
        }
        case OverviewMarket::India: {
            const std::string urls[] = {config.lists.nifty500 + "/IndexConstituent/ind_nifty500list.csv"};
            auto list = cached_constituents(data_folder, "nifty500.csv", urls, builtin_nifty500_csv(),
                                            nifty500_constituents, config.agent, config.clock->now_ms());
            return yahoo_screener_pages(market, list, data_folder, config);
        }
        case OverviewMarket::Crypto: return overview_assembly(cache_folder, config);
    }
    return std::unexpected(FetchError::failed("This market isn't available."));
}

void overview_job(const req::LoadMarketOverview& request, const std::filesystem::path& cache_folder, bool demo,
                  const HubEventSink& sink, const OverviewConfig& config) {
    ev::MarketOverview event;
    event.request_id = request.request_id;
    event.market = request.market;
    if (auto r = load_market_overview(request.market, cache_folder, demo, config))
        event.data = std::make_shared<const OverviewData>(std::move(*r));
    else event.error = fetch_error_text(r.error());
    emit_hub_event(sink, std::move(event));
}

}  // namespace orv::data
