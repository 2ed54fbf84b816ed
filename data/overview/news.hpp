// The news of one symbol: the sources that suit its kind and market asked at
// once, merged, cleaned of stale, far-future and repeated headlines, newest
// first; six sample headlines in demo mode.
#pragma once

#include "core/symbol.hpp"
#include "data/hub_messages.hpp"
#include "data/overview/feeds.hpp"
#include "data/overview/overview_config.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::data {

struct NewsRows {
    std::vector<NewsItem> items;  // newest first, at most 50
};

// The Yahoo-style ticker the press uses: "BTC-USD" for a crypto pair.
std::string news_ticker(std::string_view symbol_id);

// What a run asks, in order.
struct NewsPlan {
    std::string subject;
    std::vector<std::string> terms;
    struct Task {
        enum class Kind : std::uint8_t { Google, Yahoo, Feed };
        Kind kind = Kind::Google;
        std::string query;   // Google, Yahoo
        bool india = false;  // Google
        FeedSource feed;     // Feed
    };
    std::vector<Task> tasks;
};
NewsPlan news_plan(const core::Symbol& symbol, const NewsHosts& hosts);

// Age, order, repeats and the cap of 50 over the merged items.
std::vector<NewsItem> tidy_news(std::vector<NewsItem> items, std::int64_t now_ms);

std::vector<NewsItem> demo_news(const core::Symbol& symbol, std::int64_t now_ms);
Fetched<std::vector<NewsItem>> news_job(const core::Symbol& symbol, bool demo, const OverviewConfig& config = {});
// Sends exactly one `News` event for the request.
void news_job_main(const req::LoadNews& request, bool demo, const HubEventSink& sink,
                   const OverviewConfig& config = {});

}  // namespace orv::data
