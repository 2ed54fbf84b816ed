// Logos carried in the program: monogram marks for well-known companies and
// coins, and pictograms for the commodity keywords. Drawn from a small stroke
// alphabet of our own, so no artwork is fetched or copied for them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::data {

// An SVG group that draws `label` (A-Z, 0-9; other characters are left out)
// with round strokes, letters `height` units tall, centred on (cx, cy).
std::string stroke_label_svg(std::string_view label, double cx, double cy, double height, std::string_view colour,
                             double stroke);
// How wide stroke_label_svg draws `label` for letters `height` tall, strokes included.
double stroke_label_width(std::string_view label, double height, double stroke);

// "mark\n<colour>\n<mono|default>\n<svg>" for a built-in company key, and
// "square\n<svg>" for a built-in coin key ("coin-<asset>"); none otherwise.
std::optional<std::string> builtin_mark_document(std::string_view key);
// "square\n<svg>" for a key "cmdty-<keyword>" of a built-in pictogram; none otherwise.
std::optional<std::string> builtin_commodity_document(std::string_view key);

// The keys of both sets, in table order (for the settings and the tests).
std::vector<std::string> builtin_mark_keys();
std::vector<std::string> builtin_commodity_keywords();

}  // namespace orv::data
