/*
 * Finds the document for a built-in logo key by asking several sources in turn. Most sources
 * return their document directly, while the picture rows are turned into SVG, rendered to PNG and
 * wrapped as base64 text. Nothing is cached, so each picture lookup draws again, and it yields
 * none when the renderer can't draw.
 */
#include "app/logos/builtin_logos.hpp"

#include "app/logos/logo_render.hpp"
#include "base/base64.hpp"
#include "data/logos/builtin_flags.hpp"
#include "data/logos/builtin_marks.hpp"

#include <fmt/format.h>

namespace orv::app {
namespace {

// Company pictures kept as PNG: a wide name plate in the company colour with
// its short name. Drawn and encoded when asked, on a logo thread.
struct PictureRow {
    std::string_view ticker;
    std::string_view label;
    std::string_view colour;
    std::string_view stripe;
};
// Tickers are lower case and matched exactly after the key prefix. Colours are six hex digits
// without "#", which picture_svg puts in front.
constexpr PictureRow kPictureRows[] = {
    {"abb", "ABB", "E4002B", "FFFFFF"},        {"bhel", "BHEL", "00539B", "F7A600"},
    {"bse", "BSE", "1B3F8B", "F5A623"},        {"crisil", "CRS", "2B2A6B", "E31B23"},
    {"enginersin", "EIL", "0B4EA2", "F58220"}, {"forcemot", "FM", "C8102E", "1E1E1E"},
    {"gail", "GAIL", "0A5CA8", "F8B133"},      {"havells", "HVL", "DA251C", "FFFFFF"},
    {"hindpetro", "HP", "1C3F94", "E31E24"},   {"ioc", "IOC", "F37021", "1B2F6E"},
    {"itc", "ITC", "1F3C88", "FFFFFF"},        {"lemontree", "LTH", "2E7D32", "F4D03F"},
    {"lt", "LT", "1A3E7A", "FDB913"},          {"meesho", "MSH", "9F2089", "FFFFFF"},
    {"natcopharm", "NAT", "0B6E4F", "8DC63F"}, {"niacl", "NIA", "0D2C6C", "E8A317"},
    {"ntpc", "NTPC", "004B8D", "F58220"},      {"oil", "OIL", "1E4D2B", "F2C200"},
    {"ongc", "ONGC", "8B1A1A", "F2B705"},      {"pfc", "PFC", "0055A5", "E41E26"},
    {"pidilitind", "PID", "0033A0", "FFD100"}, {"polycab", "PCB", "D71920", "1F2A44"},
    {"sail", "SAIL", "1565C0", "FFFFFF"},      {"sunpharma", "SUN", "F47B20", "6C2C91"},
    {"titagarh", "TWL", "003A70", "E4002B"},   {"voltas", "VOL", "0071BC", "FFFFFF"},
    {"zeel", "ZEE", "3B0A57", "F9B233"},
};

// Lays out a 128 by 64 plate: a rounded rectangle, a stripe near its foot and the label centred at
// x 64 as white strokes.
std::string picture_svg(const PictureRow& row) {
    const double stroke = 3.6;
    const double height = 22.0;
    const double width = data::stroke_label_width(row.label, height, stroke);
    // Longer names get a smaller plate height so the plate stays 2:1.
    const double scale = std::min(1.0, 96.0 / std::max(width, 1.0));
    return fmt::format(R"~(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 64">)~"
                       R"~(<rect x="2" y="2" width="124" height="60" rx="10" fill="#{}"/>)~"
                       R"~(<rect x="2" y="50" width="124" height="6" fill="#{}"/>{}</svg>)~",
                       row.colour, row.stripe,
                       data::stroke_label_svg(row.label, 64, 27, height * scale, "#FFFFFF", stroke * scale));
}

}  // namespace

std::optional<std::string> builtin_picture_document(std::string_view key) {
    if (!key.starts_with("co-nse-")) return std::nullopt;
    // 7 is the length of "co-nse-".
    const std::string_view ticker = key.substr(7);
    for (const auto& row : kPictureRows) {
        if (row.ticker != ticker) continue;
        // The pixel size equals the view box, so one SVG unit is one pixel.
        const auto png = svg_to_png(picture_svg(row), 128, 64);
        if (!png) return std::nullopt;
        return "image\nmark\n" + base::encode_base64(*png);
    }
    return std::nullopt;
}

std::vector<std::string> builtin_picture_keys() {
    std::vector<std::string> keys;
    for (const auto& row : kPictureRows) keys.push_back("co-nse-" + std::string(row.ticker));
    return keys;
}

// The first source that knows the key wins, so a key present in two of them resolves to the
// earlier one.
std::optional<std::string> builtin_logo(std::string_view key) {
    if (auto doc = data::builtin_mark_document(key)) return doc;
    if (auto doc = builtin_picture_document(key)) return doc;
    if (auto doc = data::builtin_flag_document(key)) return doc;
    return data::builtin_commodity_document(key);
}

}  // namespace orv::app
