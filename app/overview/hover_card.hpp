// The card beside the pointer over a map tile (logo, ticker, name, small
// chart, price, change, size) and the header's colour legend.
#pragma once

#include "app/overview/heatmap.hpp"

namespace orv::app {

class UiContext;

struct CardRow {
    std::string label;
    std::string value;
    Rgba colour;
    friend bool operator==(const CardRow&, const CardRow&) = default;
};

// Two decimals from 1, four from 0.01, eight below; grouped; "—" when missing.
std::string card_price_text(double price);
// "+1.25%", "-0.40%"; "—" when missing.
std::string card_change_text(double change);
// `weight`: the item's weight in percent where the map knows one; a finite
// one takes the place of the size row.
std::vector<CardRow> hover_card_rows(const ThemePalette& p, const data::OverviewItem& item,
                                     const data::OverviewData& data, data::PerfPeriod period, std::int64_t now_ms,
                                     std::optional<double> weight = std::nullopt);
// The card's rectangle for an anchor, flipped to stay inside the map and the screen.
Rect hover_card_rect(Vec2 anchor, std::size_t rows, bool sparkline, float map_right, Rect screen);
void paint_hover_card(Painter& painter, const ThemePalette& p, const data::OverviewItem& item,
                      const std::vector<CardRow>& rows, Rect card, const LogoState* logos);

// The legend laid out leftwards from `right` (centred on cy); returns its rectangle.
Rect overview_colour_legend(Painter& painter, const ThemePalette& p, float right, float cy, data::PerfPeriod period,
                            const data::OverviewData* data);
// The legend's hover note: how the tiles are sized.
std::string sizing_note(const data::OverviewData& data);

}  // namespace orv::app
