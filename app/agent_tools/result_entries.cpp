/*
 * Turns chart and screener state into the lists and JSON arrays that tool answers embed. The
 * functions only read their arguments, keep input order and hand back a new container, so there is
 * no shared state and no order of calls between them.
 */
#include "app/agent_tools/result_entries.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_script.hpp"
#include "app/chart/mod/drawing.hpp"
#include "app/screener/screen_state.hpp"
#include "base/text.hpp"

#include "data/json.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

using nlohmann::json;

std::vector<std::uint64_t> added_drawing_ids(std::span<const Drawing> added) {
    std::vector<std::uint64_t> ids;
    ids.reserve(added.size());
    for (const Drawing& d : added) ids.push_back(d.id);
    return ids;
}

std::vector<std::string> uppercase_symbol_list(std::span<const std::string> symbols) {
    std::vector<std::string> out;
    out.reserve(symbols.size());
    for (const std::string& s : symbols) out.push_back(base::to_upper(s));
    return out;
}

json script_error_entries(std::span<const ChartScript> scripts) {
    // Starts as an array so that no failures gives [] rather than null.
    json out = json::array();
    for (const ChartScript& s : scripts)
        if (!s.study_id && s.error) out.push_back({{"error", *s.error}, {"script_file", s.path}});
    return out;
}

json screener_error_entries(std::span<const ScreenRow> rows) {
    json out = json::array();
    for (const ScreenRow& r : rows)
        if (r.error) out.push_back({{"error", *r.error}, {"symbol", r.symbol.id}});
    return out;
}

std::vector<std::pair<std::string, json>> plot_value_entries(const StudyEntry& study, std::size_t bar_number,
                                                             int decimals) {
    std::vector<std::pair<std::string, json>> out;
    // Bars count from 1, so bar 0 names none, and without an entry there are no plot titles to
    // pair with values.
    if (!study.instance.entry || bar_number == 0) return out;
    const auto& plots = study.instance.entry->plots;
    const auto& values = study.instance.outputs.values;
    const int shown = std::max(decimals, 2);
    // Titles and value series pair up by index, so the loop ends with the shorter list.
    for (std::size_t i = 0; i < plots.size() && i < values.size(); ++i) {
        // A series of 10 values answers bar 10 from index 9 and is skipped for bar 11.
        if (values[i].size() < bar_number) continue;
        const double v = values[i][bar_number - 1];
        out.emplace_back(plots[i].title, std::isfinite(v) ? json(base::fixed_number(v, shown)) : json());
    }
    return out;
}

}  // namespace orv::app
