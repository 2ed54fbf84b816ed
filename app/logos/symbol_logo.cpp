/*
 * Paints a symbol's round logo and works out the key its stored picture is requested under.
 * Painting goes from the most specific look to the least: a coloured badge for some indices and
 * commodities, two overlapping flags for a currency pair, the picture found under the key, and
 * last a disc with one letter. A step that lacks its data or texture paints nothing and lets the
 * next one try. With the store disabled, the letter disc is drawn at once. Both the key and the
 * badge choice ask for an index's flag code, so the two must agree on which indices have one.
 */
#include "app/logos/symbol_logo.hpp"

#include "data/logos/crypto_asset.hpp"
#include "app/logos/logo_store.hpp"
#include "app/ui/icons.hpp"
#include "base/text.hpp"
#include "core/catalogues.hpp"
#include "core/symbol.hpp"
#include "core/symbol_text.hpp"
#include "data/expr.hpp"
#include "data/logos/flag_codes.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orv::app {
namespace {

// Tickers are stored in upper case without a leading caret, as index_badge compares them; unused
// slots stay empty.
struct IndexBadge {
    std::string_view tickers[3];
    std::string_view label;  // empty: the bank icon
    Rgba colour;
};

constexpr Rgba logo_rgb(std::uint32_t v) {
    return Rgba{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), 255};
}

constexpr char32_t kBankGlyph = 0xE0B4;
constexpr char32_t kBarnGlyph = 0xEC72;
// Image calls take this colour too, so changing it affects flags and pictures as well as labels.
constexpr Rgba kLogoLabelColour{255, 255, 255, 255};

const IndexBadge kIndexBadges[] = {
    {{"SPX", "GSPC", "SP500"}, "500", logo_rgb(0xC8102E)},
    {{"NDX", "NDX100", "NASDAQ100"}, "100", logo_rgb(0x0091C8)},
    {{"IXIC"}, "C", logo_rgb(0x0091C8)},
    {{"VXN"}, "VXN", logo_rgb(0x0091C8)},
    {{"DJI", "DJIA"}, "30", logo_rgb(0x0B3D91)},
    {{"RUT"}, "2K", logo_rgb(0x6D2077)},
    {{"VIX"}, "VIX", logo_rgb(0x4B2E83)},
    {{"MOVE"}, "MV", logo_rgb(0x1F3B5C)},
    {{"DAX", "GDAXI"}, "40", logo_rgb(0x1E1E1E)},
    {{"FTSE"}, "100", logo_rgb(0x00205B)},
    {{"N225", "NI225"}, "225", logo_rgb(0xBC002D)},
    {{"NSEI", "NIFTY", "NIFTY50"}, "50", logo_rgb(0x2B3990)},
    {{"INDIAVIX"}, "VIX", logo_rgb(0x2B3990)},
    {{"NSEBANK", "BANKNIFTY"}, "", logo_rgb(0x2B3990)},
    {{"BSESN", "SENSEX"}, "30", logo_rgb(0x8B1E3F)},
};

// Case and leading carets are ignored: "^gspc" becomes "GSPC" and finds the "500" badge. The
// result points into the static table, so it outlives the local upper-case copy.
const IndexBadge* index_badge(std::string_view ticker) {
    const std::string upper = base::ascii_upper(ticker);
    std::string_view t = upper;
    while (t.starts_with('^')) t.remove_prefix(1);
    // Unused slots are empty, so without the empty test a ticker of only "^" would match the first
    // row that has one.
    for (const IndexBadge& b : kIndexBadges)
        for (std::string_view name : b.tickers)
            if (!name.empty() && name == t) return &b;
    return nullptr;
}

// Takes the centre of the label; the measured size turns it into the top left corner the text is
// drawn from.
void logo_label(Painter& painter, float x, float y, float size, std::string_view label) {
    const FontSpec font{FontFamily::Semibold, size};
    const Vec2 s = painter.text_size(font, label);
    painter.text({x - s.x * 0.5f, y - s.y * 0.5f}, font, kLogoLabelColour, label);
}

// The sRGB transfer curve with its constants already multiplied by 255 (12.92 * 255 = 3294.6).
// Adding 0.5 rounds to nearest, and the clamp keeps the cast within a byte.
std::uint8_t logo_srgb_byte(double c) {
    const double v = c <= 0.0031308 ? 3294.6 * c : 269.025 * std::pow(c, 1.0 / 2.4) - 14.025;
    return std::uint8_t(std::clamp(v + 0.5, 0.0, 255.0));
}

// Two overlapping round flags, the base currency's above and to the left;
// false (paint nothing) until both are loaded or when either has no flag.
bool paint_flag_pair(const LogoState& store, Painter& painter, const core::Symbol& symbol, std::string_view ticker,
                     float x, float y, float r) {
    std::string letters;
    for (char c : base::ascii_upper(ticker))
        if (c >= 'A' && c <= 'Z') letters.push_back(c);
    // Three letters are a quote currency against the dollar: "JPY" reads as USD and JPY. Six split
    // in the middle, and any other count has no pair.
    std::string_view base_ccy = "USD", quote = letters;
    if (letters.size() == 6)
        base_ccy = std::string_view(letters).substr(0, 3), quote = std::string_view(letters).substr(3);
    else if (letters.size() != 3) return false;
    const auto base_flag = data::currency_flag_code(base_ccy), quote_flag = data::currency_flag_code(quote);
    if (!base_flag || !quote_flag) return false;
    // Both flags are requested before either is tested, so one that isn't ready doesn't delay
    // asking for the other.
    const auto base_tex = request_logo(store, "flag-" + std::string(*base_flag), symbol);
    const auto quote_tex = request_logo(store, "flag-" + std::string(*quote_flag), symbol);
    if (!base_tex || !quote_tex) return false;
    // With r = 10 each flag has radius 7.2 and sits 3 off centre on both axes, so the pair reaches
    // 10.2, slightly past r.
    const float h = 0.72f * r, d = 0.3f * r;
    painter.image({{x + d - h, y + d - h}, {x + d + h, y + d + h}}, *quote_tex, kLogoLabelColour);
    // Drawn after the quote flag to lie on top of it; the dark ring then parts the two where they
    // overlap.
    painter.image({{x - d - h, y - d - h}, {x - d + h, y - d + h}}, *base_tex, kLogoLabelColour);
    painter.circle_stroke({x - d, y - d}, h, Rgba{0, 0, 0, 90}, 1.0f);
    return true;
}

}  // namespace

std::optional<std::string> symbol_logo_key(const core::Symbol& symbol) {
    const std::string upper = base::ascii_upper(core::symbol_ticker(symbol.id));
    if (symbol.kind == core::AssetClass::Crypto) {
        const auto asset = data::crypto_base_asset(upper);
        return asset ? std::optional("coin-" + *asset) : std::nullopt;
    }
    if (symbol.kind == core::AssetClass::Index) {
        const auto flag = data::index_flag_code(symbol.id);
        return flag ? std::optional("flag-" + std::string(*flag)) : std::nullopt;
    }
    if (symbol.kind == core::AssetClass::Commodity) {
        const auto keyword = core::commodity_icon_keyword(symbol);
        return keyword ? std::optional("cmdty-" + std::string(*keyword)) : std::nullopt;
    }
    if (symbol.kind != core::AssetClass::Stock && symbol.kind != core::AssetClass::Fund) return std::nullopt;
    // Punctuation is dropped, so "BRK.B" and "BRK-B" on one exchange share the ending "brkb".
    std::string ticker;
    for (char ch : upper)
        if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
            ticker.push_back(char(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch));
    if (ticker.empty()) return std::nullopt;
    std::string exchange = base::to_lower(core::symbol_exchange(symbol.id));
    // The key names a cache file: anything but letters, digits, '-' and '_' is refused.
    for (char ch : exchange)
        if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_')) return std::nullopt;
    return "co-" + exchange + "-" + ticker;
}

// The same ticker bytes give the same hue on every run, as the unsigned hash wraps predictably.
// "A" gives 7 * 31 + 65 = 282, a hue of 282 degrees: sector 4, a purple.
Rgba logo_letter_colour(std::string_view ticker, bool dark) {
    std::uint32_t h = 7;
    for (unsigned char b : ticker) h = h * 31u + b;
    const double hue = double(h % 360u) / 360.0;
    const double v = dark ? 0.55 : 0.62, s = 0.45;
    const double scaled = 6.0 * hue, whole = std::floor(scaled), f = scaled - whole;
    const double p = v * (1.0 - s), q = v * (1.0 - s * f), t = v * (1.0 - s * (1.0 - f));
    // These starting values are sector 0, which the switch leaves to its default.
    double r = v, g = t, b = p;
    switch (int(whole) % 6) {
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        case 5: r = v, g = p, b = q; break;
        default: break;
    }
    // The channels are taken as linear light, so 0.55 becomes byte 196, not 140.
    return Rgba{logo_srgb_byte(r), logo_srgb_byte(g), logo_srgb_byte(b), 255};
}

// Returns the whole UTF-8 sequence of the first letter or digit with its case kept: "^GSPC" gives
// "G". The loop relies on next_code_point moving pos forward.
std::string logo_letter(std::string_view ticker) {
    std::size_t pos = 0;
    while (pos < ticker.size()) {
        const std::size_t start = pos;
        const char32_t cp = base::next_code_point(ticker, pos);
        const bool ascii_alnum = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
        if (ascii_alnum || (cp >= 0x80 && cp != 0xFFFD && u_isalnum(UChar32(cp))))
            return std::string(ticker.substr(start, pos - start));
    }
    return "?";
}

void paint_symbol_logo(const LogoState& store, Painter& painter, bool dark, const core::Symbol& symbol, float x,
                       float y, float r) {
    const std::string_view ticker = core::symbol_ticker(symbol.id);
    if (store.enabled) {
        // A national index shows its flag rather than a code badge.
        const IndexBadge* badge =
            symbol.kind == core::AssetClass::Index && !data::index_flag_code(symbol.id) ? index_badge(ticker) : nullptr;
        // A commodity with a pictogram of its own shows that instead.
        const bool barn = symbol.kind == core::AssetClass::Commodity && !core::commodity_icon_keyword(symbol);
        if (badge || barn) {
            const Rgba disc = badge ? badge->colour : logo_rgb(0x5B6472);
            const std::string label =
                badge && !badge->label.empty() ? std::string(badge->label) : icon::text(barn ? kBarnGlyph : kBankGlyph);
            painter.circle_filled({x, y}, r, disc);
            // An icon counts as one character.
            const bool icon_label = !badge || badge->label.empty();
            // Length is in bytes: "30" is drawn at r and "500" at 0.78 r. An icon's code point
            // takes three bytes in UTF-8, so it needs the separate test to keep full size.
            logo_label(painter, x, y, icon_label || label.size() < 3 ? r : 0.78f * r, label);
            return;
        }
        // A pair without both flags falls through to the letter disc, since symbol_logo_key has no
        // key for Forex.
        if (symbol.kind == core::AssetClass::Forex && paint_flag_pair(store, painter, symbol, ticker, x, y, r)) return;
        if (const auto key = symbol_logo_key(symbol)) {
            if (const auto texture = request_logo(store, *key, symbol)) {
                painter.image({{x - r, y - r}, {x + r, y + r}}, *texture, kLogoLabelColour);
                return;
            }
        }
    }
    painter.circle_filled({x, y}, r, logo_letter_colour(ticker, dark));
    // A formula has no single ticker to take a letter from, so it shows a function sign.
    const bool formula = symbol.kind == core::AssetClass::Index && data::is_symbol_expression(symbol.id);
    logo_label(painter, x, y, 1.05f * r, formula ? std::string("\u0192") : logo_letter(ticker));
}

}  // namespace orv::app
