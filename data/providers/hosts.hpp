// The addresses of the outside services the stock and broker sources call
// ("https://host", no trailing slash). Process-wide so tests can aim them at
// loopback servers; the Yahoo hosts live with the shared HTTP access.
#pragma once

#include <string>

namespace orv::data {

struct ProviderHosts {
    std::string yahoo_cookie_page = "https://fc.yahoo.com";
    std::string nasdaq = "https://api.nasdaq.com";
    std::string alpaca_data = "https://data.alpaca.markets";
    std::string alpaca_stream = "wss://stream.data.alpaca.markets";
    std::string upstox_api = "https://api.upstox.com";
    std::string upstox_lists = "https://assets.upstox.com";
    std::string oanda_practice = "https://api-fxpractice.oanda.com";
    std::string oanda_live = "https://api-fxtrade.oanda.com";
    std::string oanda_practice_stream = "https://stream-fxpractice.oanda.com";
    std::string oanda_live_stream = "https://stream-fxtrade.oanda.com";
    std::string ibkr_gateway = "https://localhost:5000";
};

ProviderHosts provider_hosts();
void set_provider_hosts(ProviderHosts hosts);

}  // namespace orv::data
