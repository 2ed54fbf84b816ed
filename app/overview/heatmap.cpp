/*
 * Turns a day's market overview into a painted, clickable treemap. Items are first grouped by
 * sector and weighted, then sector rectangles are laid out, and place_map cuts each of them into
 * tiles while filling the hit lists. Hit testing and painting both read those lists, so what the
 * pointer finds is exactly what is drawn. The scrolling entry point runs the same grouping and
 * sector layout once beforehand, only to learn the height it needs. The groups and placement hold
 * pointers into the overview's items, so that data must stay alive and unmoved until the paint
 * returns.
 */
#include "app/overview/heatmap.hpp"

#include "app/format.hpp"
#include "app/logos/symbol_logo.hpp"
#include "app/overview/hover_card.hpp"
#include "app/overview/treemap.hpp"
#include "app/ui/context.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/scroll_area.hpp"
#include "app/widgets/widget_ui.hpp"
#include "base/clock.hpp"
#include "base/text.hpp"
#include "core/symbol_text.hpp"
#include "data/providers/fundamentals.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace orv::app {

namespace {

// place_map takes this height off a sector before laying out its tiles, so changing it moves the
// tiles as well as the header.
constexpr float kSectorHeader = 18.0f;
constexpr Rgba kTileWhite{255, 255, 255, 255};
constexpr Rgba kHeatBlack{0, 0, 0, 255};

// The 3 pixels taken off are the 1.5 pixel inset place_map applies on each side, so the test
// judges the sector as it will be drawn. A rectangle 66 wide fails, since 63 is below 64.
bool sector_fits(Rect r) { return r.width() - 3.0f >= 64.0f && r.height() - 3.0f >= 42.0f; }

Rect inset_rect(Rect r, float by) { return {{r.min.x + by, r.min.y + by}, {r.max.x - by, r.max.y - by}}; }

double item_change(const data::OverviewItem& item, data::PerfPeriod period) {
    return item.returns[static_cast<std::size_t>(period)];
}

Vec2 centred_pos(Painter& painter, FontSpec f, std::string_view text, Vec2 c) {
    const Vec2 s = painter.text_size(f, text);
    return {c.x - s.x * 0.5f, c.y - s.y * 0.5f};
}

void tile_centred_text(Painter& painter, FontSpec f, Rgba colour, std::string_view text, Vec2 c) {
    painter.text(centred_pos(painter, f, text, c), f, colour, text);
}

std::string fitted_text(const Painter& painter, FontSpec f, float width, std::string_view text) {
    const PainterTextMeasure m(painter, f);
    return ellipsize_to_width(m, width, text);
}

void tile_logo(Painter& painter, const MapParams& params, bool dark, const core::Symbol& symbol, Vec2 c, float r) {
    if (params.logos) paint_symbol_logo(*params.logos, painter, dark, symbol, c.x, c.y, r);
}

// Picks one of several layouts by tile size, from logo with two lines of text down to nothing at
// all. The text colour follows the fill's brightness, so a pale tile gets dark or strong text
// instead of white.
void tile_labels(Painter& painter, const ThemePalette& p, const MapParams& params, const data::OverviewItem& item,
                 Rect t, Rgba fill) {
    const float w = t.width(), h = t.height(), m = std::min(w, h);
    const Vec2 c = t.center();
    // Weighted for how bright each channel looks, on a scale of 0 to 255.
    const double lum = 0.2126 * fill.r + 0.7152 * fill.g + 0.0722 * fill.b;
    const Rgba text = lum > 200.0 ? p[kStrongText] : kTileWhite;
    const std::string label = item.symbol ? tile_label(*item.symbol) : std::string();
    const std::string change = tile_change_text(item_change(item, params.period));
    if (w >= 64.0f && m >= 58.0f) {
        // Sizes follow the shorter side. With m at 100 the radius is 17, the ticker 14 and the
        // change 10.92, so the stack is 34 + 6 + 14 + 3 + 10.92 = 67.92 high. At the smallest m of
        // 58 the lower limits give about 48.2, which still fits.
        const float r = std::clamp(0.17f * m, 8.0f, 22.0f);
        const float ts = std::clamp(0.14f * m, 10.0f, 21.0f);
        const float cs = std::max(0.78f * ts, 9.5f);
        const float y0 = c.y - (2.0f * r + 6.0f + ts + 3.0f + cs) * 0.5f;
        // The stack's height counts the logo even when none is painted, so the text keeps its
        // place with or without one.
        if (item.symbol) tile_logo(painter, params, p.dark, *item.symbol, {c.x, y0 + r}, r);
        const FontSpec tf{FontFamily::Semibold, ts};
        const std::string shown = fitted_text(painter, tf, w - 10.0f, label);
        painter.text({c.x - painter.text_size(tf, shown).x * 0.5f, y0 + 2.0f * r + 6.0f}, tf, text, shown);
        const FontSpec cf{FontFamily::Medium, cs};
        painter.text({c.x - painter.text_size(cf, change).x * 0.5f, y0 + 2.0f * r + 9.0f + ts}, cf, fade(text, 0.88f),
                     change);
    } else if (w >= 40.0f && m >= 30.0f) {
        // Too small for the logo stack but at least 40 wide and 30 on the shorter side: two lines
        // at fixed sizes around the centre.
        const FontSpec tf{FontFamily::Semibold, 10.0f};
        tile_centred_text(painter, tf, text, fitted_text(painter, tf, w - 6.0f, label), {c.x, c.y - 6.0f});
        tile_centred_text(painter, {FontFamily::Medium, 9.0f}, fade(text, 0.88f), change, {c.x, c.y + 6.5f});
    } else if (w >= 74.0f && h >= 14.0f && w > 2.5f * h) {
        // A flat strip, such as 90 by 20, has no height for two lines, so ticker and change share
        // one and are shortened together. The change is the first part to be lost.
        const FontSpec tf{FontFamily::Semibold, 9.5f};
        tile_centred_text(painter, tf, text, fitted_text(painter, tf, w - 8.0f, label + "  " + change), c);
    } else if (m >= 18.0f && item.symbol) {
        // No readable text fits here, so the logo alone identifies the tile. Tiles under 18 on the
        // shorter side stay plain colour.
        tile_logo(painter, params, p.dark, *item.symbol, c, std::min(0.32f * m, 10.0f));
    }
}

}  // namespace

double item_weight(const data::OverviewItem& item, data::SizeBasis basis, const FundamentalsById* fundamentals) {
    // A finite size of the item's own wins, even zero. Fundamentals are consulted only in
    // market-cap mode; in the other modes a missing size stays missing, because a market cap would
    // be in the wrong unit beside 24h volumes.
    if (std::isfinite(item.size) || basis != data::SizeBasis::MarketCap || !fundamentals || !item.symbol)
        return item.size;
    const auto it = fundamentals->find(item.symbol->id);
    // An entry can be held without figures. The non-finite size is then returned, and
    // item_has_tile drops the item.
    if (it == fundamentals->end() || !it->second.data) return item.size;
    return it->second.data->market_cap;
}

std::vector<core::Symbol> items_missing_size(const data::OverviewData& data, const FundamentalsById& held,
                                             std::size_t limit) {
    std::vector<core::Symbol> out;
    if (data.size_basis != data::SizeBasis::MarketCap) return out;
    for (const data::OverviewItem& item : data.items) {
        if (out.size() >= limit) break;
        if (std::isfinite(item.size) || !item.symbol || item.symbol->kind != core::AssetClass::Stock) continue;
        // An entry counts as held even when it carries no data, so a symbol that was answered
        // without figures isn't listed again on later calls.
        if (!held.contains(item.symbol->id)) out.push_back(*item.symbol);
    }
    return out;
}

bool item_has_tile(const data::OverviewItem& item, data::SizeBasis basis, const std::optional<std::string>& sector,
                   const FundamentalsById* fundamentals) {
    if (sector && item.sector != *sector) return false;
    // Decided before any weight is looked at, so with equal sizes an item without a market cap
    // still gets its tile.
    if (basis == data::SizeBasis::Equal) return true;
    const double w = item_weight(item, basis, fundamentals);
    return std::isfinite(w) && w > 0.0;
}

std::vector<SectorGroup> overview_tile_weights(const data::OverviewData& data, const std::optional<std::string>& sector,
                                               const FundamentalsById* fundamentals) {
    std::vector<SectorGroup> groups;
    for (const data::OverviewItem& item : data.items) {
        if (!item_has_tile(item, data.size_basis, sector, fundamentals)) continue;
        // item_has_tile has already passed this item, so the weight is finite and above zero, and
        // each group's total is too.
        const double w =
            data.size_basis == data::SizeBasis::Equal ? 1.0 : item_weight(item, data.size_basis, fundamentals);
        // Sectors match by exact name, and a new one is appended at the end, so groups start in
        // the order the items first name them.
        auto it =
            std::find_if(groups.begin(), groups.end(), [&](const SectorGroup& g) { return g.sector == item.sector; });
        if (it == groups.end()) it = groups.insert(groups.end(), SectorGroup{item.sector, 0.0, {}});
        it->total += w;
        it->members.emplace_back(&item, w);
    }
    // Stable sorts keep equal weights in item order and equal totals in first-seen order. With
    // equal sizes, where all weights are 1, this alone fixes the tile order, so tiles don't swap
    // places between frames.
    for (SectorGroup& g : groups)
        std::stable_sort(g.members.begin(), g.members.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
    std::stable_sort(groups.begin(), groups.end(),
                     [](const SectorGroup& a, const SectorGroup& b) { return a.total > b.total; });
    return groups;
}

// Expects the totals heaviest first, because sectors leave the main area from the end of the list.
// The rectangles come back in the order of the totals, main area first and band after, so callers
// can pair them by index.
TileSizes sector_band_layout(const std::vector<double>& totals, float width, float height) {
    const Rect main{{0.0f, 0.0f}, {width, height}};
    std::size_t k = totals.size();
    auto lay = [&](std::size_t count) { return treemap_layout(std::span(totals).first(count), main); };
    // Starts with all sectors and drops the lightest one at a time until the rest are readable. It
    // stops at one sector even if that one doesn't fit, so the main area is never emptied while
    // there are sectors.
    std::vector<Rect> rects = lay(k);
    while (k >= 2 && !std::all_of(rects.begin(), rects.end(), sector_fits)) rects = lay(--k);
    // Nothing was moved, and the given height is returned unchanged. That exact value lets
    // overview_tiles_layout tell that no scrolling is needed. An empty list also ends here.
    if (k == totals.size()) return {std::move(rects), height};
    const std::span<const double> rest = std::span(totals).subspan(k);
    // The band starts at a quarter of the height, but no less than 84. For a height of 400 that is
    // 100, then 110, 121 and so on. Growth ends once the band reaches twice the height, even if
    // some sector is still too small, so the loop always finishes for a finite height.
    float band = std::max(0.25f * height, 84.0f);
    std::vector<Rect> below = treemap_layout(rest, Rect{{0.0f, height}, {width, height + band}});
    while (2.0f * height > band && !std::all_of(below.begin(), below.end(), sector_fits)) {
        band *= 1.1f;
        below = treemap_layout(rest, Rect{{0.0f, height}, {width, height + band}});
    }
    rects.insert(rects.end(), below.begin(), below.end());
    return {std::move(rects), height + band};
}

double heat_scale(data::PerfPeriod period) {
    // One entry per period in PerfPeriod's order, since the enum value is the index. A new or
    // moved period needs its entry here and in the hover card's labels.
    constexpr std::array<double, 7> scale = {3, 6, 10, 20, 25, 30, 30};
    return scale[static_cast<std::size_t>(period)];
}

// Blends from a neutral tone towards the sign's colour, reaching full strength at the period's
// scale and staying there beyond it.
Rgba heat_color(const ThemePalette& p, double x, data::PerfPeriod period) {
    const Rgba neutral = p.dark ? mix(p[kRaised], p[kBorder], 0.85f) : mix(p[kBorder], p[kFaintText], 0.6f);
    // Changes this small show as 0.00 with two decimals, so they are given no direction. Missing
    // changes share the neutral tone.
    if (!std::isfinite(x) || std::abs(x) < 0.005) return neutral;
    // The exponent below 1 lifts small moves. For one day, 1.5% is half the scale of 3 but gives
    // about 0.57 instead of 0.5.
    const float o = float(std::pow(std::min(std::abs(x) / heat_scale(period), 1.0), 0.8));
    // A zero was made neutral above, so the sign's colour is the heat's.
    const Rgba signal = sign_colour(p, x);
    // On dark themes the blend starts a quarter of the way in, so even a slight move stands out
    // from neutral: the 0.57 above becomes about 0.68. Light themes start from an already tinted
    // colour instead.
    if (p.dark) return mix(neutral, mix(signal, kHeatBlack, 0.12f), std::clamp(0.25f + 0.75f * o, 0.0f, 1.0f));
    return mix(mix(signal, neutral, 0.42f), mix(signal, kHeatBlack, 0.10f), std::clamp(o, 0.0f, 1.0f));
}

std::string tile_label(const core::Symbol& symbol) {
    std::string t(core::symbol_ticker(symbol.id));
    if (symbol.kind == core::AssetClass::Crypto) {
        // The length check keeps a ticker that is nothing but the quote, so "BTCUSDT" becomes
        // "BTC" while "USDT" stays whole instead of turning into an empty label.
        for (std::string_view q : {"USDT", "USDC"})
            if (t.size() > q.size() && t.ends_with(q)) return t.substr(0, t.size() - q.size());
        if (t.size() > 3 && t.ends_with("USD")) return t.substr(0, t.size() - 3);
    }
    return t;
}

std::string tile_change_text(double change) {
    if (!std::isfinite(change)) return "—";
    std::string s = format_signed_percent(change);
    // The sign is rebuilt into a new string because U+2212 takes several bytes in UTF-8 where the
    // hyphen takes one.
    if (s.starts_with('-')) s = std::string(base::kMinusSign) + s.substr(1);
    return s;
}

double sector_change(const SectorGroup& g, data::SizeBasis basis, data::PerfPeriod period) {
    double num = 0.0, den = 0.0;
    for (const auto& [item, weight] : g.members) {
        const double c = item_change(*item, period);
        // A fall of 100% or more would make the divisor below zero or negative, so such a member
        // is left out, as is one without a change.
        if (!std::isfinite(c) || c <= -100.0) continue;
        // Dividing today's cap by the growth gives the cap at the period's start. Members of 110
        // at +10% and 90 at -10% both started at 100, so the sector's change is 0%; today's caps
        // as weights would give +1%.
        const double w = basis == data::SizeBasis::MarketCap ? weight / (1.0 + c / 100.0) : weight;
        num += w * c;
        den += w;
    }
    // Without a usable member there is no mean, and the NaN makes the header leave its change out.
    return den == 0.0 ? std::nan("") : num / den;
}

MapHit map_hit_test(const MapHitLists& hits, Vec2 at) {
    auto inside = [&](Rect r) { return at.x >= r.min.x && at.x <= r.max.x && at.y >= r.min.y && at.y <= r.max.y; };
    MapHit hit;
    for (std::size_t i = 0; i < hits.headers.size() && !hit.header; ++i)
        if (inside(target_rect(hits.headers[i]))) hit.header = i;
    // Searched backwards so that the tile painted last, and therefore on top, wins where edges
    // meet.
    for (std::size_t i = hits.tiles.size(); i-- > 0;)
        if (inside(target_rect(hits.tiles[i]))) {
            hit.tile = i;
            break;
        }
    return hit;
}

namespace {

// Where one frame's sectors, headers and tiles lie, before anything is painted.
struct MapPlacement {
    // Tiles are a half-open range, first_tile up to but not including end_tile; the two are equal
    // when no tile was large enough to keep.
    struct Sector {
        std::size_t group = 0;
        Rect rect;
        std::optional<std::size_t> header;         // its position in the hit lists
        std::size_t first_tile = 0, end_tile = 0;  // its tiles' positions there
    };
    std::vector<SectorGroup> groups;
    std::vector<Sector> sectors;
    // Must have one entry for each hit-list tile in the same order, because a hit's index is used
    // on both.
    std::vector<const data::OverviewItem*> tile_items;  // beside the hit list's tiles
};

MapPlacement place_map(const data::OverviewData& data, Rect content, float visible_height, const MapParams& params,
                       MapHitLists& hits) {
    MapPlacement out;
    // The caller's lists live on between frames, so last frame's targets have to go before new
    // ones are added.
    hits.tiles.clear();
    hits.headers.clear();
    out.groups = overview_tile_weights(data, params.sector_filter, params.fundamentals);
    std::vector<double> totals;
    totals.reserve(out.groups.size());
    for (const SectorGroup& g : out.groups) totals.push_back(g.total);
    std::vector<Rect> rects;
    if (params.sector_filter) {
        rects = treemap_layout(totals, content);
    } else {
        // Laid out with the visible height, not the content's, because that is what the entry
        // point measured with. Passing the taller content height would give different rectangles
        // from those the scroll range was worked out for.
        rects = sector_band_layout(totals, content.width(), visible_height).rects;
        // The layout starts at zero; content.min carries the scroll offset, so the hit targets
        // land in screen positions.
        for (Rect& r : rects) r = r.translated(content.min);
    }
    std::vector<double> weights;
    for (std::size_t gi = 0; gi < out.groups.size() && gi < rects.size(); ++gi) {
        const SectorGroup& g = out.groups[gi];
        const Rect sr = inset_rect(rects[gi], 1.5f);
        if (sr.width() < 2.0f || sr.height() < 2.0f) continue;
        MapPlacement::Sector sector{gi, sr, std::nullopt, hits.tiles.size(), hits.tiles.size()};
        Rect members = sr;
        // A filtered map shows a single sector and needs no header. Otherwise the limits leave
        // more than 14 pixels of height for tiles once the header has taken its 18.
        if (!params.sector_filter && sr.width() > 36.0f && sr.height() > 32.0f) {
            sector.header = hits.headers.size();
            hits.headers.push_back({g.sector, sr.min.x, sr.min.y, sr.max.x, sr.min.y + kSectorHeader});
            members.min.y += kSectorHeader;
        }
        weights.clear();
        for (const auto& m : g.members) weights.push_back(m.second);
        const std::vector<Rect> tiles = treemap_layout(weights, members);
        for (std::size_t ti = 0; ti < tiles.size(); ++ti) {
            const Rect t = inset_rect(tiles[ti], 0.5f);
            // A sliver is skipped before either list grows, which keeps the two lists aligned.
            if (t.width() < 0.5f || t.height() < 0.5f) continue;
            const data::OverviewItem& item = *g.members[ti].first;
            hits.tiles.push_back({item.symbol ? item.symbol->id : std::string(), t.min.x, t.min.y, t.max.x, t.max.y});
            out.tile_items.push_back(&item);
        }
        sector.end_tile = hits.tiles.size();
        out.sectors.push_back(sector);
    }
    return out;
}

double shown_sector_change(const SectorGroup& g, const data::OverviewData& data, const MapParams& params) {
    if (params.sector_changes)
        if (const auto it = params.sector_changes->find(g.sector); it != params.sector_changes->end())
            return it->second[static_cast<std::size_t>(params.period)];
    return sector_change(g, data.size_basis, params.period);
}

}  // namespace

MapPaintResult heatmap_tiles(Painter& painter, const ThemePalette& p, const data::OverviewData& data, Rect content,
                             float visible_height, const MapParams& params, const MapPointer& pointer, Rect screen,
                             std::int64_t now_ms) {
    MapPaintResult result;
    MapHitLists own;
    MapHitLists& hits = params.hits ? *params.hits : own;
    // Placement comes before painting because a header's colour depends on whether the pointer is
    // over it.
    const MapPlacement placed = place_map(data, content, visible_height, params, hits);

    // What the pointer is over, read from the hit lists alone.
    MapHit hit;
    if (pointer.at) hit = map_hit_test(hits, *pointer.at);
    else if (params.pinned_hover)
        for (std::size_t i = placed.tile_items.size(); i-- > 0;)
            if (const auto* item = placed.tile_items[i];
                item->symbol && tile_label(*item->symbol) == *params.pinned_hover) {
                hit.tile = i;
                break;
            }

    for (const MapPlacement::Sector& sector : placed.sectors) {
        const SectorGroup& g = placed.groups[sector.group];
        if (sector.header) {
            const Rect header = target_rect(hits.headers[*sector.header]);
            // Compares two optionals. The sector's own is set here, so an empty hit never matches.
            const bool over = hit.header == sector.header;
            const FontSpec hf{FontFamily::Medium, 11.5f};
            const std::string label = fitted_text(painter, hf, sector.rect.width() - 8.0f, g.sector + " ›");
            const Vec2 ls = painter.text_size(hf, label);
            painter.text({header.min.x + 3.0f, header.center().y - ls.y * 0.5f}, hf,
                         over ? p[kStrongText] : p[kWeakText], label);
            const double change = shown_sector_change(g, data, params);
            // The change is shown only when more than 70 pixels remain beside the name, so the two
            // don't overlap.
            if (std::isfinite(change) && sector.rect.width() - ls.x > 70.0f) {
                const FontSpec cf{FontFamily::Medium, 11.0f};
                const std::string text = format_signed_percent(change);
                const Vec2 cs = painter.text_size(cf, text);
                painter.text({header.max.x - 3.0f - cs.x, header.center().y - cs.y * 0.5f}, cf,
                             fade(sign_colour(p, change), 0.9f), text);
            }
        }
        for (std::size_t tile = sector.first_tile; tile < sector.end_tile; ++tile) {
            const Rect t = target_rect(hits.tiles[tile]);
            if (t.max.y < content.min.y - 1.0f || t.min.y > screen.max.y) continue;
            const data::OverviewItem& item = *placed.tile_items[tile];
            const Rgba fill = heat_color(p, item_change(item, params.period), params.period);
            painter.rect_filled(t, fill, std::min(t.width(), t.height()) > 24.0f ? 2.0f : 1.0f);
            tile_labels(painter, p, params, item, t, fill);
        }
    }
    if (hit.header) {
        result.hand = true;
        if (pointer.clicked) result.outcome = MapSector{hits.headers[*hit.header].key};
    }
    // Runs after all sectors are painted, so the outline and the card lie above neighbouring
    // tiles.
    if (hit.tile) {
        const data::OverviewItem& hovered = *placed.tile_items[*hit.tile];
        const Rect hovered_rect = target_rect(hits.tiles[*hit.tile]);
        painter.rect_stroke(hovered_rect, Rgba{217, 217, 217, 217}, 2.0f, 1.5f);
        result.hand = true;
        // A header hit takes precedence over a tile hit, and a tile without a symbol has nothing
        // to open.
        if (pointer.clicked && !hit.header && hovered.symbol) result.outcome = *hovered.symbol;
        const Vec2 anchor = pointer.at ? *pointer.at : hovered_rect.center();
        // The card prints the item's own size, so a copy gets the weight that sized the tile. The
        // shared overview data stays untouched.
        data::OverviewItem sized = hovered;
        sized.size = item_weight(hovered, data.size_basis, params.fundamentals);
        std::optional<double> weight;
        if (params.member_weights) {
            // The weights follow the order of data.items, not the tiles' sorted order. The item's
            // address gives its position, which works because the placement points into that same
            // vector.
            const auto at = static_cast<std::size_t>(&hovered - data.items.data());
            if (at < params.member_weights->size()) weight = (*params.member_weights)[at];
        }
        const std::vector<CardRow> rows = hover_card_rows(p, sized, data, params.period, now_ms, weight);
        const Rect card = hover_card_rect(anchor, rows.size(), hovered.sparkline.size() > 2, content.max.x, screen);
        paint_hover_card(painter, p, hovered, rows, card, params.logos);
    }
    return result;
}

MapOutcome overview_tiles_layout(Painter& painter, UiContext& ui, const ThemePalette& p, const data::OverviewData& data,
                                 Rect map, const MapParams& params, std::string_view scroll_salt, Rect screen) {
    const WidgetId id = widget_id(params.id);
    auto paint = [&](Rect content, float visible) {
        const Response r =
            interact(Rect{content.min, {content.max.x, std::min(content.max.y, map.max.y)}}, id, Sense::Click);
        MapPointer pointer;
        if (r.hovered && pointer_known()) pointer.at = pointer_position();
        pointer.clicked = r.clicked;
        const MapPaintResult res =
            heatmap_tiles(painter, p, data, content, visible, params, pointer, screen, base::system_clock().now_ms());
        if (res.hand) set_cursor(Cursor::PointingHand);
        return res.outcome;
    };
    if (params.sector_filter) return paint(map, map.height());
    // This pass only measures. The needed height is either exactly the map's height or at least 84
    // more, the smallest band.
    const std::vector<SectorGroup> groups = overview_tile_weights(data, std::nullopt, params.fundamentals);
    std::vector<double> totals;
    for (const SectorGroup& g : groups) totals.push_back(g.total);
    float needed = sector_band_layout(totals, map.width(), map.height()).height;
    if (needed <= map.height()) return paint(map, map.height());
    // Measured again 14 pixels narrower, leaving a gutter for the scroll handle. The content
    // painted below has the same width; if the two differed, the rectangles would no longer match
    // the scroll range.
    needed = sector_band_layout(totals, map.width() - 14.0f, map.height()).height;
    ScrollView view = scroll_area(ui, derived_id(id, scroll_salt), map, needed, ScrollAxis::Vertical);
    ClipScope clip_map(painter, map);
    // Scrolling moves the content's top above the map: with the map at 80 and an offset of 120, it
    // starts at -40.
    const float top = map.min.y - view.offset;
    const MapOutcome out = paint(Rect{{map.min.x, top}, {map.max.x - 14.0f, top + needed}}, map.height());
    // The clip ends before the handle is drawn, so it applies to the map's content alone.
    clip_map.end();
    scroll_handle_drag(ui, view);
    paint_scroll_handle(painter, p, view);
    return out;
}

}  // namespace orv::app
