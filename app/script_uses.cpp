/*
 * Gathers, in one pass over the sources, a phrase for each kind of thing that names a script by
 * its path. Studies, alerts and lab parameters hold a study id, which is parsed back to a path
 * first; the screener's column holds the file's path itself. Either way rebase_script_path decides
 * whether that path matches.
 */
#include "app/script_uses.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/saved.hpp"
#include "app/editor/entry_ops.hpp"
#include "app/editor/script_paths.hpp"
#include "app/layouts/layouts_doc.hpp"
#include "app/screener/screen_setup.hpp"
#include "core/scripts_tree.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "engine/lab/lab_setup.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orv::app {

namespace {

// A study id (or a lab's strategy id) that names the script, or one inside the folder.
bool names_script(std::string_view id, std::string_view path) {
    // Rebasing from the path onto itself would change nothing, so only whether it gives a value
    // counts. An id that parses to no script is no use.
    const auto script = core::parse_script_study_id(id);
    return script && rebase_script_path(path, path, script->path).has_value();
}

bool chart_uses(const Chart& chart, std::string_view path) {
    return std::ranges::any_of(chart.studies, [&](const StudyEntry& s) {
        // The placeholder's saved id comes first, so a script still loading or one that failed
        // counts as a use too.
        const std::string_view id = s.placeholder      ? std::string_view(s.placeholder->saved.id)
                                    : s.instance.entry ? std::string_view(s.instance.entry->id)
                                                       : std::string_view();
        return names_script(id, path);
    });
}

bool state_uses(const ChartState& chart, std::string_view path) {
    return std::ranges::any_of(chart.studies, [&](const SavedStudy& s) { return names_script(s.id, path); });
}

// "a chart" or "3 charts": one thing or a count of them.
std::string counted(std::size_t n, std::string_view one, std::string_view many) {
    // The wording is chosen at run time, so fmt can't check it while compiling: many needs its one
    // "{}". Callers ask only for n above zero.
    return n == 1 ? std::string(one) : fmt::format(fmt::runtime(many), n);
}

}  // namespace

// Null pointers, those among the other charts included, are skipped.
std::vector<std::string> script_uses(std::string_view path, const ScriptUseSources& from) {
    std::vector<std::string> out;
    if (from.active && chart_uses(*from.active, path)) out.emplace_back(kUsedByThisChart);
    std::size_t charts = 0;
    for (const Chart* c : from.others)
        if (c && chart_uses(*c, path)) ++charts;
    // Shown and unshown charts share one count: two shown and one unshown give "3 other charts of
    // the layout".
    charts +=
        std::size_t(std::ranges::count_if(from.unshown, [&](const ChartState& c) { return state_uses(c, path); }));
    if (charts > 0) out.push_back(counted(charts, "another chart of the layout", "{} other charts of the layout"));
    // A stored layout that does not read names nothing the rename could break.
    auto stored_uses = [&](std::string_view text) {
        const auto layout = read_layout(text);
        return layout && std::ranges::any_of(layout->charts, [&](const ChartState& c) { return state_uses(c, path); });
    };
    // What the open layout's charts hold was said above; its stored form
    // tells only of a study taken off since.
    if (out.empty() && !from.open_layout_stored.empty() && stored_uses(from.open_layout_stored))
        out.emplace_back("this layout as last saved");
    // This has to follow the open layout's stored text, which is read only while out is empty: a
    // phrase added earlier would keep it from being looked at.
    for (const auto& [name, text] : from.layouts)
        if (stored_uses(text))
            out.push_back(name.empty() ? std::string("an unnamed layout") : fmt::format("the layout {}", name));
    // Alerts without a study_spec name no script and aren't counted.
    const auto alerts = std::ranges::count_if(from.alerts, [&](const engine::AlertEntry& e) {
        return e.alert.study_spec && names_script(e.alert.study_spec->id, path);
    });
    if (alerts > 0) out.push_back(counted(std::size_t(alerts), "an alert", "{} alerts"));
    if (from.screener)
        if (const auto* pine = std::get_if<ScreenScriptPine>(&from.screener->script);
            pine && rebase_script_path(path, path, pine->file))
            out.emplace_back("the screener's script column");
    if (from.lab && std::ranges::any_of(from.lab->params, [&](const auto& p) { return names_script(p.first, path); }))
        out.emplace_back("the strategy lab's setup");
    return out;
}

}  // namespace orv::app
