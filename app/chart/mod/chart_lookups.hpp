// Small lookups of the chart's that the panels, dialogs and the agent's tools
// share: a colour by its name, the caption of a post link, a built-in
// indicator found by its name, and how old a chart's data is.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace orv::series {
struct BuiltinEntry;
}

namespace orv::app {

struct Chart;

// A colour written as text, 0xRRGGBBAA: six or eight hex digits after any
// "#"s (space around ignored), else one of the chart's names exactly as
// written (series::ColourPalette::chart: red F23645, green 089981, ...), else
// blue 2962FF.
std::uint32_t parse_color_name(std::string_view text);

// "@name" with a user name; "Post <number>" without one.
std::string format_link_caption(const std::optional<std::string>& user, std::string_view post_number);

// The second and third steps of finding an indicator by what the user typed
// (`query` already lower-cased): the first entry whose lower-cased name equals
// it, then the first whose lower-cased name contains it. A previous match is
// handed back unchanged.
const series::BuiltinEntry* find_named_entry(const series::BuiltinEntry* previous,
                                             std::span<const series::BuiltinEntry> catalogue, std::string_view query);
const series::BuiltinEntry* find_named_entry_fuzzy(const series::BuiltinEntry* previous,
                                                   std::span<const series::BuiltinEntry> catalogue,
                                                   std::string_view query);

// How long ago `chart` last received bars, as a source of the price of
// `symbol_id`: none when the chart shows another symbol, when the quote watch
// covers the symbol (its price comes from there), or before any data arrived.
// Never negative.
std::optional<std::chrono::steady_clock::duration> chart_update_age(std::string_view symbol_id,
                                                                    const std::set<std::string>& quote_watch,
                                                                    const Chart& chart,
                                                                    std::chrono::steady_clock::time_point now);

}  // namespace orv::app
