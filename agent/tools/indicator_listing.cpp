/*
 * Filters the built-in indicator catalogue by one search text and returns the hits as JSON text,
 * in catalogue order.
 */
#include "agent/tools/indicator_listing.hpp"

#include "agent/tools/results.hpp"
#include "base/text.hpp"
#include "series/builtins/catalog.hpp"

namespace orv::agent {

std::string list_indicators_text(std::string_view query) {
    // An empty or all-blank query trims to nothing and lists every entry; " SMA " searches for
    // "sma". With no hit the result is an empty array, not an error.
    const std::string q = base::to_lower(base::trim(query));
    nlohmann::json items = nlohmann::json::array();
    for (const auto& e : series::builtin_catalog()) {
        if (!q.empty() && base::to_lower(e.name).find(q) == std::string::npos && e.id.find(q) == std::string::npos)
            continue;
        items.push_back({{"id", e.id}, {"name", e.name}});
    }
    return json_pretty(items);
}

}  // namespace orv::agent
