// The market map's heat map: one rectangle per sector sized by its total
// weight, one tile per member sized by its weight and coloured by its change
// over the chosen period; small sectors move to a band below when they would
// be too small to read. Geometry and colours are pure functions; the painter
// runs them every frame.
#pragma once

#include "app/overview/overview_state.hpp"
#include "app/theme.hpp"
#include "app/ui/painter.hpp"
#include "data/overview/records.hpp"
#include "data/hub_messages.hpp"
#include "data/scopes.hpp"

#include <map>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv::app {

struct LogoState;
class UiContext;

struct SectorGroup {
    std::string sector;
    double total = 0.0;
    std::vector<std::pair<const data::OverviewItem*, double>> members;  // heaviest first
};

struct TileSizes {
    std::vector<Rect> rects;  // relative to the map's top-left corner
    float height = 0.0f;
};

// Company figures by symbol id, as the hub answered them: a stock without a
// share count in the overview's data is sized by its fundamentals' market cap.
using FundamentalsById = std::map<std::string, data::ev::Fundamentals>;

// Positions in the hit lists of what lies under a point (edges included):
// the header holding it, and the last tile in drawing order holding it.
struct MapHit {
    std::optional<std::size_t> header;
    std::optional<std::size_t> tile;
};
MapHit map_hit_test(const MapHitLists& hits, Vec2 at);
inline Rect target_rect(const MapTarget& t) { return {{t.x0, t.y0}, {t.x1, t.y1}}; }

struct MapParams {
    std::string_view id = "overview-map";
    std::optional<std::string> sector_filter;
    std::optional<std::string> pinned_hover;  // a tile label treated as hovered
    data::PerfPeriod period = data::PerfPeriod::D1;
    const LogoState* logos = nullptr;
    const FundamentalsById* fundamentals = nullptr;
    // The seven changes of each sector, when the caller knows them better
    // than the weighted mean of the members (the indices' own returns).
    const std::map<std::string, data::PeriodReturns>* sector_changes = nullptr;
    // One weight in percent per item, in item order, shown on the hover card.
    const std::vector<double>* member_weights = nullptr;
    // Filled on every paint when given; a paint without them uses its own.
    MapHitLists* hits = nullptr;
};

struct MapSector {
    std::string name;
};
using MapOutcome = std::variant<std::monostate, MapSector, core::Symbol>;

// The pointer over the map this frame: where it is (none when elsewhere) and whether it clicked.
struct MapPointer {
    std::optional<Vec2> at;
    bool clicked = false;
};

// What one paint saw: the hovered tile and header, for the cursor.
struct MapPaintResult {
    MapOutcome outcome;
    bool hand = false;
};

// The market cap that sizes an item: its own, else its fundamentals' when held.
double item_weight(const data::OverviewItem& item, data::SizeBasis basis, const FundamentalsById* fundamentals);
// Stocks of the data whose size is missing and whose fundamentals were never asked for, at most `limit`.
std::vector<core::Symbol> items_missing_size(const data::OverviewData& data, const FundamentalsById& held,
                                             std::size_t limit);

// Sectors and members in weight order; a filter keeps one sector.
std::vector<SectorGroup> overview_tile_weights(const data::OverviewData& data, const std::optional<std::string>& sector,
                                               const FundamentalsById* fundamentals = nullptr);
// Whether overview_tile_weights would give the item a tile (of the sector, when one is named).
bool item_has_tile(const data::OverviewItem& item, data::SizeBasis basis, const std::optional<std::string>& sector,
                   const FundamentalsById* fundamentals);
// Sector rectangles: those that fit in W x H, the rest in a band below.
TileSizes sector_band_layout(const std::vector<double>& totals, float width, float height);
// The colour of a change (percent) for a period.
Rgba heat_color(const ThemePalette& p, double change, data::PerfPeriod period);
// The colour scale's end for a period, percent.
double heat_scale(data::PerfPeriod period);
// The ticker; crypto pairs without their USDT, USDC or USD quote.
std::string tile_label(const core::Symbol& symbol);
// The change on a tile: "+1.25%", with U+2212 for minus; "—" when missing.
std::string tile_change_text(double change);
// The weighted change of a sector, members measured at the period's start in market-cap mode.
double sector_change(const SectorGroup& g, data::SizeBasis basis, data::PerfPeriod period);

// Paints the map into `map`, scrolling when the sectors need more height.
MapOutcome overview_tiles_layout(Painter& painter, UiContext& ui, const ThemePalette& p, const data::OverviewData& data,
                                 Rect map, const MapParams& params, std::string_view scroll_salt, Rect screen);
// Paints every sector and tile of one frame into `content`, `visible_height` of which shows.
MapPaintResult heatmap_tiles(Painter& painter, const ThemePalette& p, const data::OverviewData& data, Rect content,
                             float visible_height, const MapParams& params, const MapPointer& pointer, Rect screen,
                             std::int64_t now_ms);

}  // namespace orv::app
