// The market map's remembered market and period, as the workspace stores them:
// {"market":"india","period":"YTD"}.
#pragma once

#include "data/scopes.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

class App;

struct OverviewSettings {
    data::MarketScope market = data::MarketScope::Us;
    data::PerfPeriod period = data::PerfPeriod::D1;
    friend bool operator==(const OverviewSettings&, const OverviewSettings&) = default;
};

std::string_view market_key(data::MarketScope m);
std::string_view period_label(data::PerfPeriod p);
// Anything unreadable falls back to US and 1D, member by member.
OverviewSettings parse_overview_settings(const std::optional<std::string>& stored);
std::string overview_settings_text(const OverviewSettings& s);

// Writes the current market and period; a failure is told once.
void save_overview_settings(App& app);
// Makes the map show the market over the period, zoomed into the sector when
// one is given, and writes the choice.
void choose_market_map(App& app, data::MarketScope market, data::PerfPeriod period, std::optional<std::string> sector);

// The map's remembered market and period, read at start.
void load_market_overview(App& app);

}  // namespace orv::app
