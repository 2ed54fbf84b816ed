#include "data/providers/sources.hpp"

#include "data/providers/yahoo/chart.hpp"

namespace orv::data {

SourcePtr stock_provider_source(std::string_view exchange, const ProviderCredentials& creds) {
    (void)creds;
    static constexpr std::string_view kOthers[] = {"OKX", "BYBIT", "KRAKEN", "BINANCE", "COINBASE", "TASTYTRADE"};
    for (std::string_view other : kOthers)
        if (exchange == other) return nullptr;
    return std::make_shared<YahooSource>(data_http_agent());
}

}  // namespace orv::data
