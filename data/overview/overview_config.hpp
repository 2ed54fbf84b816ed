// Where the overview, movers and news jobs reach the outside, and the clock
// they read; tests aim it at loopback servers. The Yahoo hosts are the shared
// HTTP access's (`yahoo_bases`), the cookie page the providers' own.
#pragma once

#include "base/clock.hpp"
#include "data/http.hpp"
#include "data/symbol_lists.hpp"

#include <string>

namespace orv::data {

struct NewsHosts {
    std::string google_news = "https://news.google.com";
    std::string coindesk = "https://www.coindesk.com";
    std::string cointelegraph = "https://cointelegraph.com";
    std::string decrypt = "https://decrypt.co";
    std::string the_block = "https://www.theblock.co";
    std::string economic_times = "https://economictimes.indiatimes.com";
    std::string mint = "https://www.livemint.com";

    static NewsHosts all_at(const std::string& base);
};

struct ListHosts {
    std::string sp500 = "https://cdn.jsdelivr.net";
    std::string nifty500 = "https://niftyindices.com";
};

struct OverviewConfig {
    HttpAgent agent = data_http_agent();
    ExchangeHosts exchanges;  // the Binance spot bases
    NewsHosts news;
    ListHosts lists;
    const base::Clock* clock = &base::system_clock();
};

}  // namespace orv::data
