// The market overview of one market, answered with exactly one event: the
// demo overview in demo mode, else the stock overview of the constituent
// lists or the crypto overview.
#pragma once

#include "data/hub_messages.hpp"
#include "data/overview/overview_config.hpp"
#include "data/overview/records.hpp"

#include <filesystem>

namespace orv::data {

// The overview's files live in "overview" beside the bar cache's folder.
std::filesystem::path overview_data_folder(const std::filesystem::path& cache_folder);

Fetched<OverviewData> load_market_overview(OverviewMarket market, const std::filesystem::path& cache_folder, bool demo,
                                           const OverviewConfig& config = {});
void overview_job(const req::LoadMarketOverview& request, const std::filesystem::path& cache_folder, bool demo,
                  const HubEventSink& sink, const OverviewConfig& config = {});

}  // namespace orv::data
