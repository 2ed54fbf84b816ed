/*
 * Turns a logo key into a small text document: header lines followed by an SVG picture. The public
 * look-ups match the key against constant tables, and the row or keyword found goes to a builder
 * for company marks, coins or commodities. Lettering is never SVG text; stroke_label_svg draws it
 * as paths, and the company, coin and metal pictures all go through it. No state is kept between
 * calls, so the functions may be called in any order.
 */
#include "data/logos/builtin_marks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace orv::data {
namespace {

// Our stroke alphabet: each glyph a path on a 10 x 14 box, drawn with round
// caps and joins. Plain geometry, so every mark stays legible at badge size.
struct StrokeGlyph {
    // Must be upper case or a digit: glyph_path upper-cases its input before comparing, so a
    // lower-case entry would never be found.
    char c;
    // SVG path data with y growing downwards, 0 at the top of the letter and 14 at its foot. It
    // must not be empty, because an empty path is how glyph_path reports a character it can't
    // draw.
    std::string_view path;
};
// Each further letter starts 14 units after the one before (10 wide plus a gap of 4), so three
// letters span 3 * 10 + 2 * 4 = 38 units.
constexpr double kGlyphW = 10.0, kGlyphH = 14.0, kGlyphGap = 4.0;
// Closed shapes such as D and O stay outlines because the group around them sets fill to none.
// Curves and strokes may reach a little outside the box, as in S.
constexpr StrokeGlyph kStrokeGlyphs[] = {
    {'A', "M0 14L5 0L10 14M2.2 8.6H7.8"},
    {'B', "M0 7H5.5A3.5 3.5 0 0 0 5.5 0H0V14H6A3.5 3.5 0 0 0 6 7"},
    {'C', "M9.6 2.6A5.2 7 0 1 0 9.6 11.4"},
    {'D', "M0 0H4A6 7 0 0 1 4 14H0Z"},
    {'E', "M10 0H0V14H10M0 7H7"},
    {'F', "M10 0H0V14M0 7H7"},
    {'G', "M9.6 2.6A5.2 7 0 1 0 10 9V7.5H6"},
    {'H', "M0 0V14M10 0V14M0 7H10"},
    {'I', "M5 0V14M2 0H8M2 14H8"},
    {'J', "M8 0V10A4 4 0 0 1 0 10"},
    {'K', "M0 0V14M10 0L0 8.5M3.6 5.6L10 14"},
    {'L', "M0 0V14H10"},
    {'M', "M0 14V0L5 8L10 0V14"},
    {'N', "M0 14V0L10 14V0"},
    {'O', "M5 0A5 7 0 1 1 5 14A5 7 0 1 1 5 0Z"},
    {'P', "M0 14V0H5.5A3.75 3.75 0 0 1 5.5 7.5H0"},
    {'Q', "M5 0A5 7 0 1 1 5 14A5 7 0 1 1 5 0ZM6 9.5L10 14"},
    {'R', "M0 14V0H5.5A3.75 3.75 0 0 1 5.5 7.5H0M5 7.5L10 14"},
    {'S', "M9.5 2C7.5 -0.6 0.5 -0.4 0.5 3.6S9.5 7 9.5 10.4S2.5 14.6 0.5 12"},
    {'T', "M0 0H10M5 0V14"},
    {'U', "M0 0V9A5 5 0 0 0 10 9V0"},
    {'V', "M0 0L5 14L10 0"},
    {'W', "M0 0L2.5 14L5 5L7.5 14L10 0"},
    {'X', "M0 0L10 14M10 0L0 14"},
    {'Y', "M0 0L5 7L10 0M5 7V14"},
    {'Z', "M0 0H10L0 14H10"},
    {'0', "M5 0A5 7 0 1 1 5 14A5 7 0 1 1 5 0ZM2 11L8 3"},
    {'1', "M1.5 3.5L6 0V14"},
    {'2', "M0.4 3.8A4.8 4 0 1 1 8.6 7L0 14H10"},
    {'3', "M0.5 0H9.5L4.5 5.6A4.4 4.4 0 1 1 0.5 12.2"},
    {'4', "M7 14V0L0 10H10"},
    {'5', "M9.5 0H1.2L0.5 6.4A4.8 4.3 0 1 1 0.5 12.4"},
    {'6', "M8.6 0.6L2.4 7M0 9.6A5 4.4 0 1 0 10 9.6A5 4.4 0 1 0 0 9.6"},
    {'7', "M0 0H10L3.5 14"},
    {'8', "M5 7A4.2 3.5 0 1 1 5 0A4.2 3.5 0 1 1 5 7A5 3.5 0 1 0 5 14A5 3.5 0 1 0 5 7"},
    {'9', "M1.4 13.4L7.6 7M10 4.4A5 4.4 0 1 0 0 4.4A5 4.4 0 1 0 10 4.4"},
};

// Finds the glyph by a linear scan, ignoring case. An empty result doubles as the test for "not
// drawable" that the counting, filtering and drawing code share.
std::string_view glyph_path(char c) {
    // The cast matters: toupper is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    const char u = char(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& g : kStrokeGlyphs)
        if (g.c == u) return g.path;
    return {};
}

// Counts exactly the characters that stroke_label_svg will draw, so that measured and drawn widths
// agree. "A-1" counts as 2.
std::size_t drawable_count(std::string_view label) {
    return std::size_t(std::count_if(label.begin(), label.end(), [](char c) { return !glyph_path(c).empty(); }));
}

// Brand colours and a monogram letter. A row with an accent is drawn in its
// colours on white (variant default); the rest are white on the brand colour.
struct MarkRow {
    // The whole key as callers pass it, compared exactly and in lower case. The text after the
    // last dash also supplies the monogram letter.
    std::string_view key;
    // Six hex digits without '#'. The document header takes them bare; the drawing code adds the
    // '#' itself.
    std::string_view colour;
    // Same form as the colour, or empty. Being empty or not is what picks between the two document
    // variants in mark_document.
    std::string_view accent;
};
// Keys should stay unique, since the look-up returns the first match. The order of rows is also
// the order in which builtin_mark_keys lists them.
constexpr MarkRow kMarkRows[] = {
    {"co-nasdaq-aapl", "333333", ""},
    {"co-nasdaq-abnb", "FF5A5F", ""},
    {"co-nasdaq-adbe", "FA0F00", ""},
    {"co-nasdaq-amd", "000000", ""},
    {"co-nasdaq-amzn", "FF9900", "232F3E"},
    {"co-nasdaq-arm", "0091BD", ""},
    {"co-nasdaq-avgo", "CC092F", ""},
    {"co-nasdaq-coin", "0052FF", "0A0B0D"},
    {"co-nasdaq-cost", "E31837", ""},
    {"co-nasdaq-crwd", "FC0000", ""},
    {"co-nasdaq-csco", "1BA0D7", ""},
    {"co-nasdaq-ddog", "632CA6", ""},
    {"co-nasdaq-ea", "FF4747", ""},
    {"co-nasdaq-goog", "4285F4", "EA4335"},
    {"co-nasdaq-googl", "4285F4", "34A853"},
    {"co-nasdaq-hood", "00A805", ""},
    {"co-nasdaq-intc", "0071C5", ""},
    {"co-nasdaq-intu", "236CFF", ""},
    {"co-nasdaq-mar", "B1232F", ""},
    {"co-nasdaq-meta", "0467DF", ""},
    {"co-nasdaq-msft", "F25022", "00A4EF"},
    {"co-nasdaq-nflx", "E50914", ""},
    {"co-nasdaq-nvda", "76B900", ""},
    {"co-nasdaq-panw", "FA582D", ""},
    {"co-nasdaq-pep", "004B93", "E32934"},
    {"co-nasdaq-pltr", "101113", ""},
    {"co-nasdaq-pypl", "003087", ""},
    {"co-nasdaq-qcom", "3253DC", ""},
    {"co-nasdaq-sbux", "00704A", ""},
    {"co-nasdaq-shop", "5E8E3E", "95BF47"},
    {"co-nasdaq-team", "0052CC", ""},
    {"co-nasdaq-tsla", "E31937", ""},
    {"co-nasdaq-wday", "0875E1", ""},
    {"co-nasdaq-zm", "2D8CFF", "0B5CFF"},
    {"co-nse-axisbank", "97144D", ""},
    {"co-nse-bajajauto", "005DAC", ""},
    {"co-nse-bhartiartl", "E40000", "8B0000"},
    {"co-nse-eternal", "E23744", ""},
    {"co-nse-hal", "003C71", ""},
    {"co-nse-hcltech", "0F5FDC", ""},
    {"co-nse-hdfcbank", "004C8F", "ED232A"},
    {"co-nse-heromotoco", "E21F26", ""},
    {"co-nse-hindunilvr", "1F36C7", ""},
    {"co-nse-icicibank", "B02A30", "F37E20"},
    {"co-nse-indigo", "001B94", ""},
    {"co-nse-infy", "007CC3", "5A5A5A"},
    {"co-nse-maruti", "1D3A8F", ""},
    {"co-nse-mm", "E31837", "333333"},
    {"co-nse-paytm", "002E6E", "00BAF2"},
    {"co-nse-reliance", "1B3A6B", "C7A03B"},
    {"co-nse-tatamotors", "3A5DAE", ""},
    {"co-nse-tatapower", "1A4F9C", ""},
    {"co-nse-tatasteel", "0F4C8A", ""},
    {"co-nse-tcs", "0F5AA8", ""},
    {"co-nse-techm", "C8102E", ""},
    {"co-nse-wipro", "341C53", "7DC242"},
    {"co-nse-zomato", "E23744", ""},
    {"co-nyse-abbv", "071D49", ""},
    {"co-nyse-acn", "A100FF", ""},
    {"co-nyse-axp", "006FCF", ""},
    {"co-nyse-ba", "0033A1", ""},
    {"co-nyse-baba", "FF6A00", ""},
    {"co-nyse-bac", "E31837", ""},
    {"co-nyse-cat", "1A1A1A", "FFCD11"},
    {"co-nyse-crm", "00A1E0", ""},
    {"co-nyse-dell", "007DB8", ""},
    {"co-nyse-dis", "113CCF", ""},
    {"co-nyse-f", "003478", ""},
    {"co-nyse-fdx", "4D148C", "FF6600"},
    {"co-nyse-ge", "3B73B9", ""},
    {"co-nyse-gm", "0170CE", ""},
    {"co-nyse-gs", "7399C6", ""},
    {"co-nyse-hd", "F96302", ""},
    {"co-nyse-hpq", "0096D6", ""},
    {"co-nyse-ibm", "0F62FE", "161616"},
    {"co-nyse-jnj", "D51900", ""},
    {"co-nyse-ko", "F40009", ""},
    {"co-nyse-lly", "D52B1E", ""},
    {"co-nyse-lmt", "00338D", ""},
    {"co-nyse-ma", "EB001B", "F79E1B"},
    {"co-nyse-mcd", "DA291C", "FFC72C"},
    {"co-nyse-mrk", "00857C", ""},
    {"co-nyse-ms", "002D72", ""},
    {"co-nyse-nke", "111111", ""},
    {"co-nyse-orcl", "C74634", ""},
    {"co-nyse-pfe", "0093D0", ""},
    {"co-nyse-pg", "003DA5", ""},
    {"co-nyse-pins", "E60023", ""},
    {"co-nyse-rblx", "000000", ""},
    {"co-nyse-sap", "0070F2", ""},
    {"co-nyse-shel", "DD1D21", "FFD500"},
    {"co-nyse-snap", "111111", "FFFC00"},
    {"co-nyse-snow", "29B5E8", ""},
    {"co-nyse-sony", "000000", ""},
    {"co-nyse-spot", "1DB954", ""},
    {"co-nyse-tm", "EB0A1E", ""},
    {"co-nyse-uber", "000000", ""},
    {"co-nyse-ups", "351C15", "FFB500"},
    {"co-nyse-v", "1A1F71", ""},
    {"co-nyse-vz", "CD040B", ""},
    {"co-nyse-wfc", "D71E28", ""},
    {"co-nyse-wmt", "0071CE", ""},
};

struct CoinRow {
    // Lower case and without the "coin-" prefix, which the look-up strips and builtin_mark_keys
    // puts back.
    std::string_view asset;
    // Six hex digits without '#'. light_colour parses them as a number, so text that isn't hex
    // would make std::stoul throw.
    std::string_view colour;
};
// The assets are in the lower-case form that crypto_base_asset returns, such as "btc". A coin with
// no row here gets no built-in document.
constexpr CoinRow kCoinRows[] = {
    {"1inch", "1B314F"},  {"aave", "B6509E"},  {"ada", "0033AD"},   {"agix", "6916FF"},  {"algo", "000000"},
    {"ape", "0054F9"},    {"apt", "06C7C7"},   {"arb", "28A0F0"},   {"atom", "2E3148"},  {"avax", "E84142"},
    {"axs", "0055D5"},    {"bat", "FF5000"},   {"bch", "8DC351"},   {"blur", "FF8700"},  {"bnb", "F3BA2F"},
    {"btc", "F7931A"},    {"cake", "D1884F"},  {"celo", "35D07F"},  {"chz", "CD0124"},   {"comp", "00D395"},
    {"crv", "3466A5"},    {"dai", "F5AC37"},   {"dash", "008CE7"},  {"doge", "C2A633"},  {"dot", "E6007A"},
    {"dydx", "6966FF"},   {"egld", "1B46C2"},  {"enj", "7866D5"},   {"ens", "5298FF"},   {"eos", "000000"},
    {"etc", "328332"},    {"eth", "627EEA"},   {"fdusd", "00A86B"}, {"fet", "1F2A44"},   {"fil", "0090FF"},
    {"flow", "00C27A"},   {"ftm", "1969FF"},   {"fxs", "222222"},   {"gala", "111111"},  {"gmx", "2D42FC"},
    {"grt", "6747ED"},    {"hbar", "222222"},  {"icp", "29ABE2"},   {"icx", "1FC5C9"},   {"imx", "17B5CB"},
    {"iota", "131F37"},   {"jup", "2B7A5B"},   {"kas", "49B3A6"},   {"kava", "FF433E"},  {"ksm", "000000"},
    {"ldo", "00A3FF"},    {"link", "2A5ADA"},  {"lrc", "1C60FF"},   {"ltc", "345D9D"},   {"mana", "FF2D55"},
    {"mask", "1C68F3"},   {"matic", "8247E5"}, {"meme", "E0B800"},  {"mkr", "1AAB9B"},   {"near", "000000"},
    {"neo", "00B377"},    {"ocean", "141414"}, {"one", "00AEE9"},   {"op", "FF0420"},    {"ordi", "000000"},
    {"pendle", "17A88F"}, {"pepe", "479F53"},  {"pol", "7B3FE4"},   {"pyth", "6E56CF"},  {"qnt", "000000"},
    {"rose", "0092F6"},   {"rpl", "FF6E30"},   {"rune", "14A37F"},  {"sand", "00ADEF"},  {"sei", "9B1C2E"},
    {"shib", "FFA409"},   {"skl", "000000"},   {"snx", "00B8E0"},   {"sol", "9945FF"},   {"ssv", "1AA4F1"},
    {"strk", "0C0C4F"},   {"stx", "5546FF"},   {"sui", "4DA2FF"},   {"sushi", "FA52A0"}, {"tao", "000000"},
    {"theta", "2AB8E6"},  {"tia", "7B2BF9"},   {"trx", "EB0029"},   {"tusd", "1A5AFF"},  {"uni", "FF007A"},
    {"usdc", "2775CA"},   {"usdt", "26A17B"},  {"vet", "15BDFF"},   {"wbtc", "F09242"},  {"xlm", "14B6E7"},
    {"xmr", "FF6600"},    {"xrp", "23292F"},   {"xtz", "2C7DF7"},   {"yfi", "006AE3"},   {"zec", "F4B728"},
    {"zil", "49C1BF"},
};

// Dark text on light backgrounds, white on the rest (Rec. 709 luma).
bool light_colour(std::string_view hex) {
    // Reads the digits as one number with red in the top byte, green in the middle and blue at the
    // bottom, which the shifts below take apart.
    const unsigned v = unsigned(std::stoul(std::string(hex), nullptr, 16));
    // For F7931A the channels are 247, 147 and 26, giving 52.5 + 105.1 + 1.9 = 159.5.
    const double luma = 0.2126 * ((v >> 16) & 255) + 0.7152 * ((v >> 8) & 255) + 0.0722 * (v & 255);
    // 159.5 / 255 is about 0.626, so F7931A just counts as light and gets dark ink. 26A17B comes
    // to about 0.52 and gets white. Moving the threshold flips the ink of colours near it.
    return luma / 255.0 >= 0.62;
}

// Works byte by byte, which is enough for the ASCII keys in the tables.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Leaves the tag open and ends in a space, so each user must add its own viewBox and the closing
// bracket.
constexpr std::string_view kSvgOpen = R"~(<svg xmlns="http://www.w3.org/2000/svg" )~";

// Builds the document for a company row: the kind, the bare colour and the variant on a line each,
// then the SVG on a 24-unit square.
std::string mark_document(const MarkRow& row) {
    // The monogram is the ticker's first letter.
    const std::string_view ticker = row.key.substr(row.key.rfind('-') + 1);
    // "co-nasdaq-aapl" gives the ticker "aapl" and the letter "A". A key without a dash would use
    // its own first letter, because npos + 1 wraps round to 0.
    const std::string letter = upper(ticker.substr(0, 1));
    // Without an accent the brand colour appears in the header alone; the SVG holds just the
    // letter, centred at 12.
    if (row.accent.empty()) {
        // Black on purpose: the mono rule paints every stroke white.
        return fmt::format("mark\n{}\nmono\n{}viewBox=\"0 0 24 24\">{}</svg>", row.colour, kSvgOpen,
                           stroke_label_svg(letter, 12, 12, 17, "#000000", 3.4));
    }
    // The letter moves left to 10.5 to make room for the accent bar in the lower right corner. The
    // bar comes last in the SVG, so it covers the letter where the two meet. Here the letter
    // carries the brand colour itself, as this variant keeps the colours of the drawing.
    return fmt::format(
        "mark\n{}\ndefault\n{}viewBox=\"0 0 24 24\">{}<rect x=\"15.5\" y=\"17.5\" width=\"6\" height=\"4.5\" "
        "rx=\"1.2\" "
        "fill=\"#{}\"/></svg>",
        row.colour, kSvgOpen, stroke_label_svg(letter, 10.5, 12, 17, "#" + std::string(row.colour), 3.4), row.accent);
}

// Draws a coin as a coloured square with a faint ring and a short label. The header has no colour
// line, since the background is part of the picture.
std::string coin_document(const CoinRow& row) {
    // Up to three letters: the symbol as it is traded, cut to fit a badge.
    std::string label = upper(row.asset);
    // Filtering comes before the cut to three, so the places go to characters that can be drawn,
    // and the length below equals the number of glyphs. "1INCH" ends up as "1IN".
    std::erase_if(label, [](char c) { return glyph_path(c).empty(); });
    if (label.size() > 3) label.resize(3);
    // Fewer letters are drawn taller. Three at height 6 are 38 * 6 / 14 = 16.3 units wide, and two
    // at 8.5 are 24 * 8.5 / 14 = 14.6, so both fit inside the ring, which is 25 across.
    const double height = label.size() <= 1 ? 14.0 : label.size() == 2 ? 8.5 : 6.0;
    // One ink serves both the ring and the label, so they stand out from the background together.
    // It includes the '#', as stroke_label_svg expects.
    const std::string ink = light_colour(row.colour) ? "#1E222D" : "#FFFFFF";
    // The stroke is a fifth of the letter height, so the weight follows the size: 1.2 for three
    // letters, 1.7 for two. The rectangle must come first, or it would hide the ring and the
    // label.
    return fmt::format(
        "square\n{}viewBox=\"0 0 32 32\"><rect width=\"32\" height=\"32\" fill=\"#{}\"/>"
        "<circle cx=\"16\" cy=\"16\" r=\"12.5\" fill=\"none\" stroke=\"{}\" stroke-opacity=\"0.35\" "
        "stroke-width=\"1.2\"/>{}</svg>",
        kSvgOpen, row.colour, ink, stroke_label_svg(label, 16, 16, height, ink, height * 0.2));
}

// Pictograms on a 64-unit square; the renderer cuts them to a disc, so the
// drawing keeps within the middle circle.
struct CommodityRow {
    std::string_view keyword;
    std::string_view body;
};
// Two shapes that share the edge at y = 26: the front face below it and the narrower top face
// above. Both colours are given without '#'.
std::string ingot(std::string_view fill, std::string_view edge) {
    return fmt::format(
        R"~(<path d="M12 44H52L45 26H19Z" fill="#{}" stroke="#{}" stroke-width="2" stroke-linejoin="round"/>)~"
        R"~(<path d="M19 26L22 21H42L45 26" fill="#{}" stroke="#{}" stroke-width="2" stroke-linejoin="round"/>)~",
        fill, edge, fill, edge);
}
// Background, ingot and symbol are written in that order because SVG paints later shapes over
// earlier ones. The symbol sits at y = 35.5, close to the middle of the front face (26 to 44), and
// two letters at height 9 take about 15.4 units, well within its 26-unit upper edge.
std::string metal(std::string_view bg, std::string_view fill, std::string_view edge, std::string_view symbol) {
    return fmt::format(R"~(<rect width="64" height="64" fill="#{}"/>{}{})~", bg, ingot(fill, edge),
                       stroke_label_svg(symbol, 32, 35.5, 9, "#" + std::string(edge), 1.8));
}

// Returns the inside of a 64-unit SVG, without the svg tag. Each picture starts with a full-size
// background, and what follows is painted over it. A new keyword needs both a branch here and an
// entry in kCommodityKeywords: without the branch its picture is blank, without the entry it is
// never reached.
std::string commodity_body(std::string_view keyword) {
    constexpr std::string_view kDrop = R"~(M32 12C32 12 18 30 18 39A14 14 0 0 0 46 39C46 30 32 12 32 12Z)~";
    // The colours go in as background, fill, edge. The edge colour also draws the letters.
    if (keyword == "gold") return metal("6B4F00", "F2C94C", "5A4100", "AU");
    if (keyword == "silver") return metal("3F4754", "E3E7EC", "4A5260", "AG");
    if (keyword == "platinum") return metal("2B3644", "C9D3DE", "3A4656", "PT");
    if (keyword == "palladium") return metal("3A3F4B", "B8BDC7", "2E323B", "PD");
    if (keyword == "copper") return metal("4A2412", "E08A4F", "6A3217", "CU");
    // The bands and the dot use the background colour, so they look cut out of the barrel.
    // Changing the background means changing them too.
    if (keyword == "wti")
        return R"~(<rect width="64" height="64" fill="#14213D"/><rect x="19" y="14" width="26" height="36" rx="5" fill="#E9EDF2"/>)~"
               R"~(<path d="M19 24H45M19 40H45" stroke="#14213D" stroke-width="2.5"/><circle cx="32" cy="32" r="3" fill="#14213D"/>)~";
    // Formatted because the drop outline is inserted. Any literal brace added to this text would
    // have to be doubled.
    if (keyword == "brent")
        return fmt::format(
            R"~(<rect width="64" height="64" fill="#0F3D3E"/><path d="{}" fill="#E9EDF2"/>)~"
            R"~(<path d="M25 40A7 7 0 0 0 32 47" fill="none" stroke="#0F3D3E" stroke-width="2.5" stroke-linecap="round"/>)~",
            kDrop);
    // The small inner flame must follow the large one, which would otherwise cover it.
    if (keyword == "natgas")
        return R"~(<rect width="64" height="64" fill="#1B2A4A"/>)~"
               R"~(<path d="M32 10C36 20 46 24 46 38A14 14 0 0 1 18 38C18 30 23 26 25 20C28 26 30 27 31 27C32 22 31 16 32 10Z" fill="#FF8A3D"/>)~"
               R"~(<path d="M32 30C35 35 39 37 39 42A7 7 0 0 1 25 42C25 38 29 35 32 30Z" fill="#FFD166"/>)~";
    // The pump's window is painted in the background colour, and the hose is an open line with no
    // fill.
    if (keyword == "gasoline")
        return R"~(<rect width="64" height="64" fill="#7A1E1E"/><rect x="16" y="16" width="22" height="34" rx="3" fill="#F3E9E1"/>)~"
               R"~(<rect x="20" y="20" width="14" height="9" rx="1.5" fill="#7A1E1E"/>)~"
               R"~(<path d="M38 26H42A3 3 0 0 1 45 29V42A2.5 2.5 0 0 0 50 42V24L45 19" fill="none" stroke="#F3E9E1" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/>)~";
    // This text also goes through fmt::format, although nothing is inserted, so a literal brace in
    // it would need doubling.
    if (keyword == "heating-oil")
        return fmt::format(
            R"~(<rect width="64" height="64" fill="#5B2C06"/><path d="M12 32L32 14L52 32" fill="none" stroke="#F6E7D7" stroke-width="3.5" )~"
            R"~(stroke-linecap="round" stroke-linejoin="round"/><path d="M18 30V50H46V30" fill="none" stroke="#F6E7D7" stroke-width="3.5" stroke-linejoin="round"/>)~"
            R"~(<path d="M32 28C32 28 25 37 25 41.5A7 7 0 0 0 39 41.5C39 37 32 28 32 28Z" fill="#FFB347"/>)~");
    // Builds the ear from four mirrored pairs of grains, to be placed along a stem.
    if (keyword == "wheat") {
        std::string grains;
        for (int i = 0; i < 4; ++i) {
            // The pairs sit at y = 18, 25, 32 and 39.
            const int y = 18 + i * 7;
            // Each ellipse needs y twice, for its centre and for the point it is rotated about.
            // Using the same point tilts the grain in place instead of swinging it away from the
            // stem.
            grains += fmt::format(
                R"~(<ellipse cx="27" cy="{}" rx="3" ry="5.5" transform="rotate(-35 27 {})" fill="#F5DEB3"/>)~"
                R"~(<ellipse cx="37" cy="{}" rx="3" ry="5.5" transform="rotate(35 37 {})" fill="#F5DEB3"/>)~",
                y, y, y, y);
        }
        // The stem comes first so that the grains lie over it, and a single upright grain finishes
        // the top.
        return R"~(<rect width="64" height="64" fill="#7A5A14"/><path d="M32 12V54" stroke="#F5DEB3" stroke-width="2.5" stroke-linecap="round"/>)~" +
               grains + R"~(<ellipse cx="32" cy="13" rx="2.6" ry="5" fill="#F5DEB3"/>)~";
    }
    if (keyword == "corn") {
        std::string rows;
        // Lines at y = 19, 24, 29, 34 and 39. The cob is centred on y = 29, and at the outer two
        // it is still about 6.5 units wide on each side, so lines reaching 6 units from the middle
        // stay inside it.
        for (int i = 0; i < 5; ++i)
            rows += fmt::format(R"~(<path d="M26 {}H38" stroke="#C99400" stroke-width="1.2"/>)~", 19 + i * 5);
        // The leaves are added last so that they wrap over the lower part of the cob and the
        // kernel lines.
        return R"~(<rect width="64" height="64" fill="#2F5D1E"/><ellipse cx="32" cy="29" rx="8" ry="17" fill="#FFD23F"/>)~" +
               rows +
               R"~(<path d="M32 52C24 46 20 38 21 28C26 34 30 40 32 52ZM32 52C40 46 44 38 43 28C38 34 34 40 32 52Z" fill="#8BC34A"/>)~";
    }
    if (keyword == "soybeans")
        return R"~(<rect width="64" height="64" fill="#33502A"/><path d="M16 40C14 28 26 18 38 18C48 18 50 26 46 32C40 42 24 50 16 40Z" fill="#C5D86D"/>)~"
               R"~(<circle cx="26" cy="35" r="4.5" fill="#7C9A2E"/><circle cx="33" cy="29" r="4.5" fill="#7C9A2E"/><circle cx="40" cy="24" r="4" fill="#7C9A2E"/>)~";
    // The crease repeats the background colour to look like a gap in the bean.
    if (keyword == "coffee")
        return R"~(<rect width="64" height="64" fill="#E9DCCF"/><ellipse cx="32" cy="32" rx="13" ry="19" transform="rotate(30 32 32)" fill="#5B3A29"/>)~"
               R"~(<path d="M40 17C30 24 36 38 24 47" fill="none" stroke="#E9DCCF" stroke-width="2.6" stroke-linecap="round"/>)~";
    if (keyword == "sugar")
        return R"~(<rect width="64" height="64" fill="#0E6F80"/><path d="M16 28L28 22L40 28V42L28 48L16 42Z" fill="#FFFFFF"/>)~"
               R"~(<path d="M16 28L28 34L40 28M28 34V48" fill="none" stroke="#B7D7DD" stroke-width="1.6"/>)~"
               R"~(<path d="M32 20L42 15L52 20V32L42 37L40 36V28L32 24Z" fill="#E6F1F3"/>)~";
    if (keyword == "cocoa")
        return R"~(<rect width="64" height="64" fill="#F3E5D8"/><ellipse cx="32" cy="32" rx="11" ry="20" transform="rotate(-25 32 32)" fill="#7B3F1D"/>)~"
               R"~(<path d="M24 18C26 30 30 40 38 48M30 14C32 26 36 36 42 44" fill="none" stroke="#A0582C" stroke-width="2" stroke-linecap="round"/>)~";
    // The stalks come before the white tufts, which hide their upper ends.
    if (keyword == "cotton")
        return R"~(<rect width="64" height="64" fill="#4E6B2E"/><path d="M32 50L22 42M32 50L42 42M32 50V56" stroke="#8D6E63" stroke-width="3" stroke-linecap="round"/>)~"
               R"~(<circle cx="24" cy="30" r="8" fill="#FFFFFF"/><circle cx="40" cy="30" r="8" fill="#FFFFFF"/>)~"
               R"~(<circle cx="32" cy="22" r="8.5" fill="#FFFFFF"/><circle cx="32" cy="36" r="8" fill="#F4F4F4"/>)~";
    if (keyword == "cattle")
        return R"~(<rect width="64" height="64" fill="#6B3E26"/><path d="M20 22C14 22 12 16 13 12M44 22C50 22 52 16 51 12" fill="none" stroke="#F1E3D3" stroke-width="3" stroke-linecap="round"/>)~"
               R"~(<ellipse cx="16" cy="28" rx="5" ry="3" fill="#F1E3D3"/><ellipse cx="48" cy="28" rx="5" ry="3" fill="#F1E3D3"/>)~"
               R"~(<path d="M21 22H43L41 40H23Z" fill="#FFFFFF"/><rect x="22" y="38" width="20" height="12" rx="6" fill="#E8B4A0"/>)~"
               R"~(<circle cx="27" cy="44" r="1.6" fill="#6B3E26"/><circle cx="37" cy="44" r="1.6" fill="#6B3E26"/>)~"
               R"~(<circle cx="27" cy="29" r="2" fill="#3B2416"/><circle cx="37" cy="29" r="2" fill="#3B2416"/>)~";
    // An unknown keyword gives an empty body; builtin_commodity_document turns such keywords away
    // before calling.
    return {};
}

// Decides which keywords are accepted and the order in which they are listed. The spelling must
// match the branches of commodity_body exactly.
constexpr std::string_view kCommodityKeywords[] = {"gold",     "silver", "platinum", "palladium",   "copper", "wti",
                                                   "brent",    "natgas", "gasoline", "heating-oil", "wheat",  "corn",
                                                   "soybeans", "coffee", "sugar",    "cocoa",       "cotton", "cattle"};

}  // namespace

double stroke_label_width(std::string_view label, double height, double stroke) {
    const std::size_t n = drawable_count(label);
    // Besides reporting no width for an empty drawing, this keeps n - 1 below from wrapping round,
    // since n is unsigned.
    if (n == 0) return 0.0;
    const double s = height / kGlyphH;
    // Half a stroke sticks out at each end, hence one full stroke is added. Three letters at
    // height 6 with stroke 1.2 give 38 * 6 / 14 + 1.2, about 17.5.
    return (double(n) * kGlyphW + double(n - 1) * kGlyphGap) * s + stroke;
}

std::string stroke_label_svg(std::string_view label, double cx, double cy, double height, std::string_view colour,
                             double stroke) {
    const std::size_t n = drawable_count(label);
    // With nothing to draw the result is an empty string, not an empty group, so it can be joined
    // into any SVG as it is.
    if (n == 0) return {};
    const double s = height / kGlyphH;
    // Must follow the same spacing as stroke_label_width. The stroke is left out because it spills
    // over equally on both sides and doesn't shift the centre.
    const double width = (double(n) * kGlyphW + double(n - 1) * kGlyphGap) * s;
    // The colour goes in as given, so callers must pass a complete SVG colour, '#' included.
    std::string out = fmt::format(
        R"~(<g fill="none" stroke="{}" stroke-width="{:.3f}" stroke-linecap="round" stroke-linejoin="round">)~", colour,
        stroke);
    // The left edge of the first glyph box: for three letters at height 6 centred on 16 it is 16 -
    // 16.29 / 2, about 7.86.
    double x = cx - width / 2;
    for (char c : label) {
        const std::string_view path = glyph_path(c);
        // Skips without moving x, so an undrawable character leaves no hole. This has to match
        // drawable_count, or the label would be off centre.
        if (path.empty()) continue;
        // Stroke width is given in the outer units, so it is divided by the scale inside.
        out +=
            fmt::format(R"~(<path transform="translate({:.3f} {:.3f}) scale({:.4f})" stroke-width="{:.3f}" d="{}"/>)~",
                        x, cy - height / 2, s, stroke / s, path);
        // One letter and one gap, scaled. At height 6 the step is 14 * 6 / 14 = 6 units.
        x += (kGlyphW + kGlyphGap) * s;
    }
    return out + "</g>";
}

// Picks the table by prefix, then scans it for an exact, case-sensitive match.
std::optional<std::string> builtin_mark_document(std::string_view key) {
    if (key.starts_with("coin-")) {
        // 5 is the length of "coin-", so "coin-btc" is looked up as "btc".
        const std::string_view asset = key.substr(5);
        for (const auto& row : kCoinRows)
            if (row.asset == asset) return coin_document(row);
        // An unknown coin ends here; the company table is not tried.
        return std::nullopt;
    }
    for (const auto& row : kMarkRows)
        if (row.key == key) return mark_document(row);
    return std::nullopt;
}

std::optional<std::string> builtin_commodity_document(std::string_view key) {
    if (!key.starts_with("cmdty-")) return std::nullopt;
    // 6 is the length of "cmdty-", so "cmdty-gold" becomes "gold".
    const std::string_view keyword = key.substr(6);
    // Checked before drawing because commodity_body answers an unknown keyword with an empty
    // string, which would otherwise be wrapped into a valid but blank picture.
    if (std::find(std::begin(kCommodityKeywords), std::end(kCommodityKeywords), keyword) ==
        std::end(kCommodityKeywords))
        return std::nullopt;
    return fmt::format("square\n{}viewBox=\"0 0 64 64\">{}</svg>", kSvgOpen, commodity_body(keyword));
}

std::vector<std::string> builtin_mark_keys() {
    std::vector<std::string> keys;
    for (const auto& row : kMarkRows) keys.emplace_back(row.key);
    // The prefix is put back so that every key returned here can be passed straight to
    // builtin_mark_document.
    for (const auto& row : kCoinRows) keys.push_back("coin-" + std::string(row.asset));
    return keys;
}

// Returns bare keywords: unlike the mark keys, they need "cmdty-" in front before
// builtin_commodity_document accepts them.
std::vector<std::string> builtin_commodity_keywords() {
    return {std::begin(kCommodityKeywords), std::end(kCommodityKeywords)};
}

}  // namespace orv::data
