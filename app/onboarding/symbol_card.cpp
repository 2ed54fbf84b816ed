/*
 * Paints a symbol card in layers, from the optional halo shadows through the body and border to
 * the content on top. paint_symbol_card does the outer layers and then hands the same arguments to
 * paint_symbol_card_content, which can also be called alone over a body drawn elsewhere. Positions
 * inside the card are fixed offsets from the rectangle's top left corner, apart from the logo row,
 * which the frame places freely. No state is kept between frames; hover, halo and fades all arrive
 * in SymbolCardFrame.
 */
#include "app/onboarding/symbol_card.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/connection_text.hpp"
#include "app/format.hpp"
#include "app/logos/symbol_logo.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/colour_rules.hpp"
#include "core/symbol.hpp"
#include "core/symbol_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace orv::app {
namespace {

constexpr Rgba kCardGreen{34, 181, 108, 255};
constexpr FontSpec kCardTickerFont{FontFamily::Semibold, 13.5f};
constexpr FontSpec kCardSmallFont{FontFamily::Proportional, 11.5f};

// `cy` is the vertical middle of the line, so half the measured height is taken off to get the top
// that the painter wants.
void text_left_centre(Painter& painter, FontSpec font, Rgba colour, float x, float cy, std::string_view text) {
    const Vec2 size = painter.text_size(font, text);
    painter.text({x, cy - size.y * 0.5f}, font, colour, text);
}

void text_right_centre(Painter& painter, FontSpec font, Rgba colour, float right, float cy, std::string_view text) {
    const Vec2 size = painter.text_size(font, text);
    painter.text({right - size.x, cy - size.y * 0.5f}, font, colour, text);
}

}  // namespace

std::string change_percent_text(double change) { return format_signed_percent(change); }

void paint_symbol_card(const SymbolCardFrame& f, Painter& painter, const ThemePalette& p, const LogoState& logos,
                       const core::Symbol& symbol, std::optional<std::span<const double>> closes,
                       std::optional<std::pair<double, double>> prices) {
    const float r = std::clamp(std::round(f.corner_radius), 0.0f, 255.0f);
    if (f.halo > 0.01f) {
        // The black shadow is stronger on dark themes: a full halo gives alpha 0.45, stored as 115
        // of 255, against 0.14 or 36 on light ones. The clamp keeps the product within what a byte
        // can hold.
        const float a = clamp_unit((p.dark ? 0.45f : 0.14f) * f.halo);
        painter.shadow(f.rect.translated({0, 14}), r, 40.0f, Rgba{0, 0, 0, std::uint8_t(std::lround(a * 255.0f))});
        painter.shadow(f.rect, r, 28.0f, fade(kCardGreen, std::min(1.0f, 0.28f * f.halo)));
    }
    const float h = clamp_unit(f.hover);
    const Rgba tinted = mix(p[kRaised], kCardGreen, 0.08f);
    const Rgba fill = fade(mix(p[kRaised], tinted, h), clamp_unit(f.fade));
    // The border starts at 40% opacity and reaches 100% at full hover, before the card's own fade
    // is applied. With hover 0.5 and fade 1 it is at 70%.
    const Rgba border = fade(mix(p[kBorder], kCardGreen, h), clamp_unit((f.hover * 0.6f + 0.4f) * f.fade));
    painter.rect_filled(f.rect, fill, r);
    painter.rect_stroke(f.rect, border, r, f.hover * 0.5f + 1.0f);
    paint_symbol_card_content(f, painter, p, logos, symbol, closes, prices);
}

void paint_symbol_card_content(const SymbolCardFrame& f, Painter& painter, const ThemePalette& p,
                               const LogoState& logos, const core::Symbol& symbol,
                               std::optional<std::span<const double>> closes,
                               std::optional<std::pair<double, double>> prices) {
    const Rect& rc = f.rect;
    if (f.logo_alpha > 0.01f) {
        paint_symbol_logo(logos, painter, p.dark, symbol, f.logo_x, f.logo_y, f.logo_size);
        text_left_centre(painter, kCardTickerFont, fade(p[kStrongText], clamp_unit(f.ticker_alpha)),
                         f.logo_x + f.logo_size + 6.0f, f.logo_y, core::symbol_ticker(symbol.id));
    }
    // The two fades multiply, so a card at 0.5 with its text at 0.5 shows the text at 0.25. Below
    // 0.01 the name, sparkline and price row are skipped altogether.
    const float t = f.fade * f.text_fade;
    if (t < 0.01f) return;
    const PainterTextMeasure measure(painter, kCardSmallFont);
    text_left_centre(painter, kCardSmallFont, fade(p[kFaintText], clamp_unit(t)), rc.min.x + 12.0f, rc.min.y + 42.0f,
                     ellipsize_text(measure, rc.width() - 24.0f, symbol.description));
    // Two points are the minimum, as the x step below divides by n - 1.
    if (closes && closes->size() >= 2) {
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (double c : *closes)
            if (!std::isnan(c)) lo = std::min(lo, c), hi = std::max(hi, c);
        // Fallback span for a flat series, so that the division below never has a zero divisor.
        // Closes of 100, 100 give a span of 1e-7 and put each point on the bottom line; the
        // smallest double covers closes that are all 0.
        double span = std::max(std::abs(hi) * 1e-9, std::numeric_limits<double>::min());
        if (hi - lo > span) span = hi - lo;  // a NaN difference keeps the fallback
        const std::size_t n = closes->size();
        std::vector<Vec2> points;
        points.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Points are spread evenly between the 12 pixel margins: in a card 224 wide, five
            // closes stand 50 pixels apart. On the next line the lowest close lands at 78 and the
            // highest at 58, as y grows downwards.
            const double x = rc.min.x + 12.0 + double(i) * (rc.width() - 24.0) / double(n - 1);
            const double y = (rc.min.y + 78.0) - (((*closes)[i] - lo) / span) * 20.0;
            points.push_back({float(x), float(y)});
        }
        // The line is coloured by its own way over the weeks it shows; the
        // day's change printed under it has its own colour.
        const bool rising = closes->back() >= closes->front();
        const Rgba colour = fade(p[rising ? kUp : kDown], clamp_unit(t));
        painter.polyline(points, colour, colour.a == 0 ? 0.0f : 1.5f, false);
    }
    // A previous close of 0 counts as having no price. Without a price the row shows the offline
    // notice when the connection is down, and otherwise stays blank.
    if ((!prices || prices->second == 0.0) && f.offline) {
        const std::string line = icon::text(icon::kLegendWifiSlash) + "  " + std::string(kOfflineWord);
        text_left_centre(painter, kCardSmallFont, fade(p[kFaintText], clamp_unit(t)), rc.min.x + 12.0f,
                         rc.min.y + 90.0f, line);
    } else if (prices && prices->second != 0.0) {
        const auto [last, previous] = *prices;
        const std::string price = format_price(last, symbol.tick_size);
        text_left_centre(painter, kCardSmallFont, fade(p[kWeakText], t), rc.min.x + 12.0f, rc.min.y + 90.0f, price);
        // The branch has ruled out a previous close of 0, so the division has a real divisor. A
        // last price of 110 on a previous 100 gives +10%.
        const double change = (last / previous - 1.0) * 100.0;
        text_right_centre(painter, kCardSmallFont, fade(sign_colour(p, change), t), rc.max.x - 12.0f, rc.min.y + 90.0f,
                          change_percent_text(change));
    }
}

}  // namespace orv::app
