// The market-data hub thread: it takes the requests of data/hub_messages.hpp
// and hands each to the job that serves it.
#pragma once

#include "data/credentials.hpp"
#include "data/hub_messages.hpp"
#include "data/source.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv::data {

// Starts the "data-hub" thread (detached). Unless in demo mode, the hub thread
// itself reads the provider secrets for `provider_settings` from the
// credential store, so the interface never waits on it.
HubHandles start_data_hub(
    const std::filesystem::path& cache_folder, bool demo, std::function<void()> repaint,
    std::optional<std::vector<std::pair<std::string, std::string>>> provider_settings = std::nullopt);

// Runs the hub loop on the calling thread until every request sender is gone;
// charts and history take their sources from `sources` (empty: data_source_for).
void run_hub_loop(const std::filesystem::path& cache_folder, bool demo, base::Receiver<HubRequest> requests,
                  HubEventSink sink, std::optional<ProviderCredentials> initial, SourceFactory sources = {});

}  // namespace orv::data
