// The market map's remembered market and period, as the workspace stores them:
// {"market":"india","period":"YTD"}.
#pragma once

#include "data/scopes.hpp"
#include "core/store_write.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct NotesState;
struct OverviewRefreshState;
struct OverviewViewState;

struct OverviewSettings {
    data::MarketScope market = data::MarketScope::Us;
    data::PerfPeriod period = data::PerfPeriod::D1;
    friend bool operator==(const OverviewSettings&, const OverviewSettings&) = default;
};

// Anything unreadable falls back to US and 1D, member by member.
OverviewSettings parse_overview_settings(const std::optional<std::string>& stored);
std::string overview_settings_text(const OverviewSettings& s);

// The map's market and period with where they are stored and a failed write told.
struct OverviewSettingsContext {
    OverviewRefreshState& refresh;
    OverviewViewState& view;
    core::Workspace& workspace;
    NotesState& notes;
};

// Writes the current market and period; a failure is told once.
void save_overview_settings(core::StoreWrite can_write, const OverviewSettingsContext& cx);
// Makes the map show the market over the period, zoomed into the sector when
// one is given, and writes the choice.
void choose_market_map(core::StoreWrite can_write, const OverviewSettingsContext& cx, data::MarketScope market,
                       data::PerfPeriod period, std::optional<std::string> sector);

// The map's remembered market and period, read at start.
void load_market_overview(const OverviewSettingsContext& cx);

}  // namespace orv::app
