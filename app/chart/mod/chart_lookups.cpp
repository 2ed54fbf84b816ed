/*
 * Answers small questions with plain functions that keep no state: text to a colour, a post's
 * caption, an indicator by its name and the age of a chart's data. The two name searches share one
 * loop and are meant to be chained, each taking the result of the step before.
 */
#include "app/chart/mod/chart_lookups.hpp"

#include "app/chart/mod/chart.hpp"
#include "base/text.hpp"
#include "series/color.hpp"
#include "series/study.hpp"

namespace orv::app {

std::uint32_t parse_color_name(std::string_view text) {
    std::string_view digits = base::trim(text);
    while (digits.starts_with('#')) digits.remove_prefix(1);
    // Hex digits are tried before names, so a text that reads as both is taken as hex.
    if (const auto hex = base::hex_colour_digits(digits)) return *hex;
    // Looks up the text as given, not the trimmed digits: a name with a "#" or spaces around it
    // isn't reduced to the bare name first. The fallback blue is opaque.
    return series::named_colour(series::ColourPalette::chart, text).value_or(0x2962FFFFu);
}

std::string format_link_caption(const std::optional<std::string>& user, std::string_view post_number) {
    if (user) return "@" + *user;
    return "Post " + std::string(post_number);
}

namespace {

template <class Match>
const series::BuiltinEntry* first_entry_named(const series::BuiltinEntry* previous,
                                              std::span<const series::BuiltinEntry> catalogue, Match match) {
    // An earlier match ends the search, so the exact step's result can be passed straight to the
    // fuzzy one without a check between them.
    if (previous) return previous;
    // Catalogue order decides between several matches.
    for (const series::BuiltinEntry& e : catalogue)
        if (match(base::to_lower(e.name))) return &e;
    return nullptr;
}

}  // namespace

const series::BuiltinEntry* find_named_entry(const series::BuiltinEntry* previous,
                                             std::span<const series::BuiltinEntry> catalogue, std::string_view query) {
    return first_entry_named(previous, catalogue, [query](const std::string& name) { return name == query; });
}

// An empty query is contained in every name, so it yields the first entry of the catalogue.
const series::BuiltinEntry* find_named_entry_fuzzy(const series::BuiltinEntry* previous,
                                                   std::span<const series::BuiltinEntry> catalogue,
                                                   std::string_view query) {
    return first_entry_named(previous, catalogue,
                             [query](const std::string& name) { return name.find(query) != std::string::npos; });
}

std::optional<std::chrono::steady_clock::duration> chart_update_age(std::string_view symbol_id,
                                                                    const std::set<std::string>& quote_watch,
                                                                    const Chart& chart,
                                                                    std::chrono::steady_clock::time_point now) {
    if (chart.symbol.id != symbol_id) return std::nullopt;
    // The set holds std::string and has no lookup by string_view, hence the temporary.
    if (quote_watch.contains(std::string(symbol_id))) return std::nullopt;
    if (!chart.last_update_at) return std::nullopt;
    const auto age = now - *chart.last_update_at;
    // A time point taken before the latest bars arrived would give a negative age: now at 100 s
    // and an update at 102 s count as 0.
    return age < std::chrono::steady_clock::duration::zero() ? std::chrono::steady_clock::duration::zero() : age;
}

}  // namespace orv::app
