/*
 * Builds and paints the card shown for a hovered tile, along with the map's colour legend and the
 * note on how tiles are sized. The card takes three steps in order: the rows are made first, their
 * number gives the card's rectangle, and painting then fills that rectangle. The height
 * calculation and the painter share fixed offsets, so a change to the spacing in one has to be
 * made in the other. The legend takes its colours from the same function as the tiles.
 */
#include "app/overview/hover_card.hpp"

#include "app/format.hpp"
#include "app/logos/symbol_logo.hpp"
#include "base/text.hpp"
#include "core/sessions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace orv::app {

namespace {

constexpr float kCardWidth = 236.0f;
// Indexed by the PerfPeriod value, so the order must follow the enum, as heat_scale's table does.
constexpr std::array<std::string_view, 7> kCardPeriods = {"1D", "1W", "1M", "3M", "6M", "YTD", "1Y"};

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: tolower is undefined for negative values, which a plain char
               // can hold for bytes outside ASCII.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

MarketGroup card_number_group(const data::OverviewData& d) {
    if (d.market == data::MarketScope::India) return MarketGroup::India;
    if (d.market == data::MarketScope::Crypto) return MarketGroup::Crypto;
    return MarketGroup::Ordinary;
}

std::string legend_number(double x) {
    std::string s = fmt::format("{}", x);
    return s;
}

}  // namespace

std::string card_price_text(double price) {
    if (!std::isfinite(price)) return "—";
    // Smaller prices get more decimals so that they don't read as zero: 12.5 gets two, 0.05 gets
    // four, and 0.00001234 gets eight, where four would show only zeros.
    return format_grouped(price, std::abs(price) >= 1.0 ? 2 : std::abs(price) >= 0.01 ? 4 : 8);
}

std::string card_change_text(double change) { return format_signed_percent(change); }

// Gives two to four rows: price and change are always there, an extended-hours quote and a weight
// or size may follow. Pass the same rows to the painter whose count sized the card.
std::vector<CardRow> hover_card_rows(const ThemePalette& p, const data::OverviewItem& item,
                                     const data::OverviewData& data, data::PerfPeriod period, std::int64_t now_ms,
                                     std::optional<double> weight) {
    std::vector<CardRow> rows;
    rows.push_back({"Price", card_price_text(item.price), p[kStrongText]});
    const double change = item.returns[static_cast<std::size_t>(period)];
    rows.push_back({fmt::format("Change {}", kCardPeriods[static_cast<std::size_t>(period)]), card_change_text(change),
                    std::isfinite(change) ? sign_colour(p, change) : p[kDown]});
    // The quote must belong to the phase running now and be under ten minutes old, so a pre-market
    // price doesn't linger into the after-hours session.
    if (item.ext_phase != core::ExtendedPhase::Outside && item.ext_phase == core::us_extended_phase(now_ms) &&
        now_ms - item.ext_time < 600'000) {
        // Measured from the quote's own base, not the day's change: 203 on a base of 200 is +1.5%.
        const double ext = (item.ext_price / item.ext_base - 1.0) * 100.0;
        rows.push_back({item.ext_phase == core::ExtendedPhase::PreMarket ? "Pre-market" : "After hours",
                        card_price_text(item.ext_price) + "  " + card_change_text(ext),
                        std::isfinite(ext) ? sign_colour(p, ext) : p[kDown]});
    }
    // A known weight takes the size row's place. With equal sizes and no weight, neither row
    // appears.
    if (weight && std::isfinite(*weight)) {
        rows.push_back({"Weight", fmt::format("{:.1f}%", *weight), p[kStrongText]});
    } else if (data.size_basis != data::SizeBasis::Equal) {
        std::string value = "—";
        if (std::isfinite(item.size)) {
            const std::string sign = data.currency == "INR" ? "₹" : data.currency == "USD" ? "$" : "";
            std::string n = format_large_number(item.size, card_number_group(data));
            // Sets the unit apart from the digits, turning "12.5Cr" into "12.5 Cr"; text that
            // already has the space is left alone.
            if (n.ends_with("Cr") && !n.ends_with(" Cr")) n.insert(n.size() - 2, " ");
            value = sign + n;
        }
        rows.push_back(
            {data.size_basis == data::SizeBasis::Volume24h ? "24h volume" : "Market cap", value, p[kStrongText]});
    }
    return rows;
}

Rect hover_card_rect(Vec2 a, std::size_t rows, bool sparkline, float map_right, Rect screen) {
    // Each row takes 21, the heading 58, or 98 with a sparkline, and 10 is left at the bottom.
    // Four rows with a sparkline make 84 + 98 + 10 = 192.
    const float h = 21.0f * float(rows) + (sparkline ? 98.0f : 58.0f) + 10.0f;
    float x = a.x + 16.0f, y = a.y + 18.0f;
    // The card flips to the pointer's left when it would pass the map's or the screen's right
    // edge. With the pointer at 900 and the edge at 1000, it would end at 1152, so it starts at
    // 648 instead.
    if (x + kCardWidth > std::min(map_right, screen.max.x) - 4.0f) x = a.x - 16.0f - kCardWidth;
    // Near the bottom it moves above the pointer, but no higher than 4 pixels below the screen's
    // top.
    if (y + h > screen.max.y - 4.0f) y = std::max(a.y - 18.0f - h, screen.min.y + 4.0f);
    return {{x, y}, {x + kCardWidth, y + h}};
}

void paint_hover_card(Painter& painter, const ThemePalette& p, const data::OverviewItem& item,
                      const std::vector<CardRow>& rows, Rect card, const LogoState* logos) {
    const float x = card.min.x, y = card.min.y;
    const Rect shadow{{card.min.x - 2.0f, card.min.y + 4.0f}, {card.max.x + 2.0f, card.max.y + 8.0f}};
    const std::uint8_t sa = p.dark ? 70 : 22;
    painter.rect_filled(shadow, Rgba{0, 0, 0, sa}, 12.0f);
    painter.rect_filled(card, p[kFloating], 10.0f);
    painter.rect_stroke(card, p[kBorder], 10.0f, 1.0f);
    if (item.symbol && logos) paint_symbol_logo(*logos, painter, p.dark, *item.symbol, x + 27.0f, y + 29.0f, 13.0f);
    const std::string ticker = item.symbol ? tile_label(*item.symbol) : std::string();
    const FontSpec tf{FontFamily::Semibold, 13.0f};
    const PainterTextMeasure tm(painter, tf);
    painter.text({x + 48.0f, y + 15.0f}, tf, p[kStrongText], ellipsize_to_width(tm, 174.0f, ticker));
    std::string second = item.sector;
    // The second line is the sector alone unless there is a name that says more than the ticker.
    // The industry then follows the name, or the sector when the industry is empty or just repeats
    // the name.
    if (!item.name.empty() && !same_ignoring_case(item.name, ticker))
        second =
            item.name + " · " + (item.industry.empty() || item.industry == item.name ? item.sector : item.industry);
    const FontSpec sf{FontFamily::Proportional, 11.0f};
    const PainterTextMeasure sm(painter, sf);
    painter.text({x + 48.0f, y + 32.0f}, sf, p[kFaintText], ellipsize_to_width(sm, 174.0f, second));
    float row_top = y + 58.0f;
    const std::vector<float>& s = item.sparkline;
    if (s.size() > 2) {
        float lo = std::numeric_limits<float>::infinity(), hi = -lo;
        for (float v : s)
            if (!std::isnan(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        // The lower limits keep a flat series from dividing by zero; its points all land on the
        // baseline at y + 88.
        const double range = std::max({double(hi) - lo, std::abs(double(hi)) * 0.000001, 0.000000001});
        std::vector<Vec2> pts;
        pts.reserve(s.size());
        // Points spread over 208 pixels, ending at x + 222 where the row values end too. More than
        // two samples are guaranteed here, so the divisor isn't zero.
        for (std::size_t i = 0; i < s.size(); ++i)
            pts.push_back(
                {x + 14.0f + float(i) * 208.0f / float(s.size() - 1), y + 88.0f - float((s[i] - lo) / range * 30.0)});
        // Coloured by the line's own first and last samples, which may disagree with the chosen
        // period's change.
        painter.polyline(pts, s.back() >= s.front() ? p[kUp] : p[kDown], 1.4f, false);
        row_top = y + 98.0f;
    }
    const FontSpec lf{FontFamily::Proportional, 12.0f}, vf{FontFamily::Medium, 12.0f};
    for (const CardRow& r : rows) {
        painter.text({x + 14.0f, row_top}, lf, p[kWeakText], r.label);
        painter.text({x + 222.0f - painter.text_size(vf, r.value).x, row_top}, vf, r.colour, r.value);
        row_top += 21.0f;
    }
}

// Laid out from the right edge leftwards, because the texts' widths vary with the period and font.
// The returned rectangle tells the caller how far left it reached.
Rect overview_colour_legend(Painter& painter, const ThemePalette& p, float right, float cy, data::PerfPeriod period,
                            const data::OverviewData*) {
    const double scale = heat_scale(period);
    const FontSpec f{FontFamily::Proportional, 11.0f};
    const std::string plus = "+" + legend_number(scale) + "%";
    const std::string minus = std::string(base::kMinusSign) + legend_number(scale) + "%";
    const Vec2 ps = painter.text_size(f, plus);
    float x = right - ps.x;
    painter.text({x, cy - ps.y * 0.5f}, f, p[kFaintText], plus);
    x -= 6.0f;
    const Rect bar{{x - 84.0f, cy - 5.0f}, {x, cy + 5.0f}};
    constexpr std::array<double, 7> ks = {1.0, 0.6, 0.25, 0.0, -0.25, -0.6, -1.0};
    for (int i = 0; i < 7; ++i) {
        // Seven steps of 12 pixels fill the 84 pixel bar, each a 10 pixel swatch with a pixel free
        // on both sides. The strongest gain comes first, at the right; for one day the next swatch
        // stands for 0.6 × 3 = 1.8%.
        const float l = bar.max.x - 12.0f * float(i + 1) + 1.0f;
        painter.rect_filled(Rect{{l, bar.min.y}, {l + 10.0f, bar.max.y}}, heat_color(p, ks[i] * scale, period), 2.0f);
    }
    x = bar.min.x - 6.0f;
    const Vec2 ms = painter.text_size(f, minus);
    painter.text({x - ms.x, cy - ms.y * 0.5f}, f, p[kFaintText], minus);
    return {{x - ms.x, cy - 7.0f}, {right, cy + 7.0f}};
}

std::string sizing_note(const data::OverviewData& data) {
    switch (data.size_basis) {
        case data::SizeBasis::MarketCap: return "Sized by market cap, from " + data.source;
        case data::SizeBasis::Volume24h: return "Sized by 24h volume, from " + data.source;
        // Breaks out to the shared last line instead of returning, so the function ends with a
        // text for a value outside the cases too.
        case data::SizeBasis::Equal: break;
    }
    return "Market caps didn't load, so every tile is the same size";
}

}  // namespace orv::app
