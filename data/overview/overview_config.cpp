#include "data/overview/overview_config.hpp"

namespace orv::data {

NewsHosts NewsHosts::all_at(const std::string& base) {
    NewsHosts h;
    h.google_news = h.coindesk = h.cointelegraph = h.decrypt = h.the_block = h.economic_times = h.mint = base;
    return h;
}

}  // namespace orv::data
