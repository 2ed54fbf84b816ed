// The badge beside a symbol as a user sees it: index codes, the commodity
// icon, a loaded logo, and the letter disc coloured from the ticker.
#include "app/logos/symbol_logo.hpp"

#include "data/logos/crypto_asset.hpp"

#include "core/symbol.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using Kind = RecordingPainter::Kind;

// Sets only the id and the kind. The other fields keep their defaults, so the badges below depend
// on these two alone.
core::Symbol logo_symbol(std::string id, core::AssetClass kind) {
    core::Symbol s;
    s.id = std::move(id);
    s.kind = kind;
    return s;
}

// Each row paints one badge and expects exactly one disc and one white text on it, whether the
// label is a number, an icon glyph or a letter.
TEST(SymbolLogo, BadgesByKindAndTicker) {
    using A = core::AssetClass;
    struct Case {
        const char* id;
        A kind;
        bool enabled;
        std::string label;
        float size;  // in radii
        Rgba disc;
    };
    // Index rows match without regard to case or leading carets, so "nifty" and "^^GSPC" find
    // theirs. Three-character labels shrink to 0.78 radii to fit the disc, while a single letter
    // takes 1.05. A letter disc keeps the case of the ticker ("aapl" gives "a"), takes a whole
    // UTF-8 character of three bytes rather than its first byte, and shows "?" when the ticker has
    // only punctuation.
    const Case cases[] = {
        {"SP:SPX", A::Index, true, "500", 0.78f, {0xC8, 0x10, 0x2E, 255}},
        {"INDEX:^^GSPC", A::Index, true, "500", 0.78f, {0xC8, 0x10, 0x2E, 255}},
        {"NSE:NIFTY50", A::Index, true, "50", 1.0f, {0x2B, 0x39, 0x90, 255}},
        {"NSE:nifty", A::Index, true, "50", 1.0f, {0x2B, 0x39, 0x90, 255}},
        {"NSE:INDIAVIX", A::Index, true, "VIX", 0.78f, {0x2B, 0x39, 0x90, 255}},
        {"NSE:BANKNIFTY", A::Index, true, "\xEE\x82\xB4", 1.0f, {0x2B, 0x39, 0x90, 255}},
        {"CME:LBS1!", A::Commodity, true, "\xEE\xB1\xB2", 1.0f, {0x5B, 0x64, 0x72, 255}},
        // No row for a ticker with a space: the letter disc.
        {"NSE:NIFTY 50", A::Index, true, "N", 1.05f, logo_letter_colour("NIFTY 50", true)},
        // Logos off: every badge becomes a letter disc.
        {"SP:SPX", A::Index, false, "S", 1.05f, logo_letter_colour("SPX", true)},
        {"NASDAQ:aapl", A::Stock, true, "a", 1.05f, {174, 196, 149, 255}},
        {"X:...", A::Stock, true, "?", 1.05f, logo_letter_colour("...", true)},
        {"SSE:\xE8\x8C\x85台", A::Stock, true, "\xE8\x8C\x85", 1.05f, logo_letter_colour("\xE8\x8C\x85台", true)},
    };
    for (const Case& c : cases) {
        // A fresh store for each row holds no textures, so no loaded image can take the place of
        // the drawn badge.
        LogoState store;
        store.enabled = c.enabled;
        RecordingPainter painter;
        // The centre is (50, 40) and the radius 10, so a size of 0.78 radii becomes a font size of
        // 7.8.
        paint_symbol_logo(store, painter, true, logo_symbol(c.id, c.kind), 50.0f, 40.0f, 10.0f);
        const auto discs = painter.of_kind(Kind::CircleFilled);
        const auto texts = painter.of_kind(Kind::Text);
        // The counts are asserted first because the checks below index element 0.
        ASSERT_EQ(discs.size(), 1u) << c.id;
        ASSERT_EQ(texts.size(), 1u) << c.id;
        EXPECT_EQ(discs[0]->colour, c.disc) << c.id;
        EXPECT_EQ(discs[0]->rect.center().x, 50.0f) << c.id;
        EXPECT_EQ(texts[0]->text, c.label) << c.id;
        EXPECT_FLOAT_EQ(texts[0]->font.size, c.size * 10.0f) << c.id;
        EXPECT_EQ(texts[0]->colour, (Rgba{255, 255, 255, 255})) << c.id;
    }
}

TEST(SymbolLogo, CryptoBaseAssets) {
    struct Case {
        std::string_view ticker;
        std::optional<std::string> asset;
    };
    // The base asset is what remains without the contract suffix, the quote currency and the
    // multiplier: "1000PEPEUSDT.P" loses ".P", "USDT" and "1000" and gives "pepe". Some codes are
    // then renamed, as XBT to btc and XDG to doge. A ticker that is only a quote currency stays
    // whole, "1000X" keeps its digits, and a ticker with nothing but separators or with a foreign
    // character such as "$" has no asset.
    const Case cases[] = {
        {"BTCUSDT", "btc"},    {"XBTUSD", "btc"},          {"1000PEPEUSDT.P", "pepe"}, {"1MBABYDOGEUSDT", "babydoge"},
        {"ETH-BTC", "eth"},    {"USDT", "usdt"},           {"XDGUSD", "doge"},         {"1000000MOGUSDT", "mog"},
        {"1000SATS", "sats"},  {"1000X", "1000x"},         {"BTC/EUR.P.P", "btc"},     {"", std::nullopt},
        {"-/_", std::nullopt}, {"BTC$USDT", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(data::crypto_base_asset(c.ticker), c.asset) << c.ticker;
}

TEST(SymbolLogo, ALoadedLogoFillsTheBadge) {
    LogoState store;
    // The texture is stored under the key that symbol_logo_key makes for NASDAQ:AAPL. An entry
    // with an id is a loaded logo, and an entry holding nullopt is a known absence.
    store.textures["co-nasdaq-aapl"] = TextureId(42);
    RecordingPainter painter;
    paint_symbol_logo(store, painter, false, logo_symbol("NASDAQ:AAPL", core::AssetClass::Stock), 20.0f, 20.0f, 9.0f);
    const auto images = painter.of_kind(Kind::Image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->texture, 42u);
    // The image spans the full badge: centre 20 less radius 9 gives the left edge 11, and 20 plus
    // 9 gives the bottom edge 29.
    EXPECT_EQ(images[0]->rect.min.x, 11.0f);
    EXPECT_EQ(images[0]->rect.max.y, 29.0f);
    EXPECT_TRUE(painter.of_kind(Kind::CircleFilled).empty());
    // A key known to have no logo keeps the letter disc.
    store.textures["co-nasdaq-aapl"] = std::nullopt;
    RecordingPainter letter;
    paint_symbol_logo(store, letter, false, logo_symbol("NASDAQ:AAPL", core::AssetClass::Stock), 20.0f, 20.0f, 9.0f);
    EXPECT_TRUE(letter.of_kind(Kind::Image).empty());
    EXPECT_EQ(letter.of_kind(Kind::CircleFilled).size(), 1u);
}

TEST(SymbolLogo, NationalIndicesAndForexPairsShowFlags) {
    using A = core::AssetClass;
    EXPECT_EQ(symbol_logo_key(logo_symbol("TVC:UKX", A::Index)), "flag-gb");
    // SPX has no image key because its badge is the drawn "500" disc.
    EXPECT_EQ(symbol_logo_key(logo_symbol("SP:SPX", A::Index)), std::nullopt);
    LogoState store;
    // The three textures have different ids, so the checks below can tell which flag was painted
    // and in which order.
    store.textures["flag-jp"] = TextureId(7);
    store.textures["flag-eu"] = TextureId(8);
    store.textures["flag-us"] = TextureId(9);
    RecordingPainter index;
    paint_symbol_logo(store, index, true, logo_symbol("TVC:NI225", A::Index), 20.0f, 20.0f, 9.0f);
    ASSERT_EQ(index.of_kind(Kind::Image).size(), 1u);
    EXPECT_EQ(index.of_kind(Kind::Image)[0]->texture, 7u);
    // The base flag goes on top, to the upper left, ringed.
    RecordingPainter pair;
    paint_symbol_logo(store, pair, true, logo_symbol("FX:EUR/USD", A::Forex), 20.0f, 20.0f, 10.0f);
    const auto images = pair.of_kind(Kind::Image);
    ASSERT_EQ(images.size(), 2u);
    // Images are recorded in paint order: the quote flag (us, 9) comes first and the base flag
    // (eu, 8) second, so the base covers it. Its centre moves left from 20 to 17, which is 0.3 of
    // the radius 10.
    EXPECT_EQ(images[0]->texture, 9u);
    EXPECT_EQ(images[1]->texture, 8u);
    EXPECT_FLOAT_EQ(images[1]->rect.center().x, 17.0f);
    EXPECT_EQ(pair.of_kind(Kind::CircleStroke).size(), 1u);
    // Seven letters, or a currency without a flag: the letter disc.
    for (const char* id : {"FX:EURUSD.X", "FX:EURXAU"}) {
        RecordingPainter letter;
        paint_symbol_logo(store, letter, true, logo_symbol(id, A::Forex), 20.0f, 20.0f, 10.0f);
        // The EUR flag is loaded in this store, so an empty image list shows that a pair is not
        // painted with one flag alone.
        EXPECT_TRUE(letter.of_kind(Kind::Image).empty()) << id;
        EXPECT_EQ(letter.of_kind(Kind::Text).at(0)->text, "E") << id;
    }
}

TEST(SymbolLogo, KeysAndLetterColours) {
    using A = core::AssetClass;
    // A company key is "co-", the exchange, "-" and the ticker, lower-cased and with punctuation
    // dropped from the ticker. Without an exchange its place stays empty, hence the double dash in
    // "co--brkb". A ticker with no letters left, or an exchange containing dots and a slash, gives
    // no key.
    EXPECT_EQ(symbol_logo_key(logo_symbol("NASDAQ:aapl", A::Stock)), "co-nasdaq-aapl");
    EXPECT_EQ(symbol_logo_key(logo_symbol("NSE:M&M", A::Stock)), "co-nse-mm");
    EXPECT_EQ(symbol_logo_key(logo_symbol("BRK.B", A::Fund)), "co--brkb");
    EXPECT_EQ(symbol_logo_key(logo_symbol("NYSE:...", A::Stock)), std::nullopt);
    EXPECT_EQ(symbol_logo_key(logo_symbol("../x:ABC", A::Stock)), std::nullopt);
    EXPECT_EQ(symbol_logo_key(logo_symbol("CME:ES1!", A::Futures)), std::nullopt);
    EXPECT_EQ(symbol_logo_key(logo_symbol("BINANCE:btcusdt", A::Crypto)), "coin-btc");
    // A commodity key names the good, so the contract code GC1! and a plain name such as WHEAT
    // both resolve. LBS1! has no key and relies on its drawn icon.
    EXPECT_EQ(symbol_logo_key(logo_symbol("COMEX:GC1!", A::Commodity)), "cmdty-gold");
    EXPECT_EQ(symbol_logo_key(logo_symbol("COMEX:WHEAT", A::Commodity)), "cmdty-wheat");
    EXPECT_EQ(symbol_logo_key(logo_symbol("CME:LBS1!", A::Commodity)), std::nullopt);
    // An empty ticker hashes to hue 7/360; a light theme is brighter with the same hue.
    EXPECT_EQ(logo_letter_colour("", true), (Rgba{196, 156, 149, 255}));
    EXPECT_EQ(logo_letter_colour("", false), (Rgba{206, 164, 158, 255}));
}

}  // namespace
}  // namespace orv::app
