#include "data/providers/sources.hpp"

#include "core/markets.hpp"

#include "data/providers/alpaca/bars.hpp"
#include "data/providers/hosts.hpp"
#include "data/providers/ibkr/ibkr.hpp"
#include "data/providers/oanda/oanda.hpp"
#include "data/providers/upstox/upstox.hpp"
#include "data/providers/yahoo/chart.hpp"

namespace orv::data {

SourcePtr stock_provider_source(std::string_view exchange, const ProviderCredentials& creds) {
    static constexpr std::string_view kOthers[] = {"OKX", "BYBIT", "KRAKEN", "BINANCE", "COINBASE", "TASTYTRADE"};
    for (std::string_view other : kOthers)
        if (exchange == other) return nullptr;
    const ProviderHosts hosts = provider_hosts();
    if (exchange == "OANDA") {
        if (!creds.oanda) return nullptr;
        return std::make_shared<OandaSource>(
            OandaConfig{creds.oanda->token, creds.oanda->account, creds.oanda->live, {}, {}}, data_http_agent());
    }
    if (exchange == "IBKR") {
        std::string url = trim_gateway_url(creds.ibkr_url ? *creds.ibkr_url : hosts.ibkr_gateway);
        HttpAgent agent = gateway_http_agent(url);
        return std::make_shared<IbkrSource>(std::move(url), std::move(agent));
    }
    if (core::is_indian_exchange(exchange) && creds.upstox_token)
        return std::make_shared<UpstoxSource>(UpstoxConfig{*creds.upstox_token, {}, {}}, data_http_agent());
    if (core::is_us_stock_exchange(exchange) && creds.alpaca) {
        AlpacaConfig c{creds.alpaca->key_id, creds.alpaca->secret, creds.alpaca->sip, hosts.alpaca_data,
                       hosts.alpaca_stream};
        return std::make_shared<AlpacaSource>(std::move(c), data_http_agent());
    }
    return std::make_shared<YahooSource>(data_http_agent());
}

}  // namespace orv::data
