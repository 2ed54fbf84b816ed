// Study placement, defaults, saved studies and templates on a chart.
#include "app/chart/mod/studies.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/templates_doc.hpp"
#include "base/diag.hpp"
#include "core/scripts_tree.hpp"
#include "series/builtins/catalog.hpp"

#include <algorithm>
#include <memory>
#include <string_view>

namespace orv::app {
namespace {

// Builds studies from catalogue entries, saved records and template text, and turns the chart's
// study list back into saved records. New studies go in through add_study, which is handed the
// instance, look, pane, visibility and key. A study whose id names a script or no known entry goes
// in as a placeholder that carries its saved record; update_script_study or replace_study later
// puts a real instance in its place. Applying a template parses first, then empties the study
// list, then adds panes before the studies that name them.
bool has_pane(const Chart& chart, std::uint64_t id) {
    return std::ranges::any_of(chart.panes, [&](const Pane& p) { return p.id == id; });
}

// Runs over chart.bars, the bars after adjustment and chart-type transform, not over raw_bars, so
// a study's values line up with the bars on show.
void compute(Chart& chart, series::StudyInstance& instance) {
    series::compute_study(instance, chart.bars.data(), chart.bars.size(), chart.day_flags.data(),
                          chart.day_flags.size(), chart.tf.count, chart.tf.unit);
}

}  // namespace

bool is_script_study_id(std::string_view id) { return core::parse_script_study_id(id).has_value(); }

// Fills the look in catalogue order, one element for each plot, level and fill of the entry, so
// position i in the look describes position i in the entry. Precision, intervals and
// labels_on_scale are not set here and keep the defaults of StudyLook.
StudyLook default_study_look(const series::BuiltinEntry& entry) {
    StudyLook look;
    for (const auto& p : entry.plots) {
        PlotLook plot;
        for (const auto& slot : p.colors) plot.colors.push_back(slot.color);
        plot.visible = p.visible;
        plot.style = p.style;
        plot.width = p.width;
        look.plots.push_back(std::move(plot));
    }
    for (const auto& l : entry.levels) look.hlines.push_back(HLineLook{l.visible, l.value, l.color, l.style, l.width});
    for (const auto& f : entry.fills) {
        FillLook fill;
        fill.visible = f.visible;
        for (const auto& slot : f.colors) fill.colors.push_back(slot.color);
        look.fills.push_back(std::move(fill));
    }
    return look;
}

StudyLook merge_study_look(const StudyLook& look, const series::BuiltinEntry& entry) {
    return merge_study_look(look, default_study_look(entry));
}

std::pair<series::Inputs, StudyLook> load_study_defaults(const StudyDefaultsMap& defaults,
                                                         const series::BuiltinEntry& entry) {
    if (const auto it = defaults.find(entry.id); it != defaults.end()) {
        // Text that fails to parse falls through to the catalogue defaults below, just as a
        // missing row does.
        if (auto saved = read_study_default(it->second))
            return {series::resolve_inputs(saved->inputs, entry.inputs), merge_study_look(saved->look, entry)};
    }
    return {series::default_inputs(entry.inputs), default_study_look(entry)};
}

std::uint64_t add_study_with_defaults(Chart& chart, const series::BuiltinEntry& entry,
                                      const StudyDefaultsMap& defaults) {
    base::note_action("add " + entry.id);
    auto [inputs, look] = load_study_defaults(defaults, entry);
    // No pane is given, which leaves the choice to add_study; a saved study passes its pane number
    // instead.
    return add_study(chart, series::create_study(entry, inputs), std::move(look), std::nullopt, true);
}

// Cuts at the last dot only and keeps any folders: "lib/avg.v2.txt" becomes "lib/avg.v2". A path
// without a dot is returned whole.
std::string script_placeholder_name(std::string_view path) {
    const auto dot = path.rfind('.');
    return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

std::uint64_t add_placeholder_study(Chart& chart, SavedStudy saved, std::string name) {
    auto entry = std::make_shared<series::BuiltinEntry>();
    entry->id = saved.id;
    // The name is copied here and moved on the next line, so these two must stay in this order.
    entry->name = name;
    entry->short_name = std::move(name);
    entry->factory = [](const series::Inputs&) -> std::unique_ptr<series::Study> {
        return std::make_unique<series::EmptyStudy>();
    };
    entry->category = series::StudyCategory::Oscillators;
    // Pane 0 is the price pane; any other number means the study was saved in a pane below or
    // beside it.
    entry->placement = saved.pane != 0 ? series::Placement::OwnPane : series::Placement::PricePane;
    auto inst = series::create_study(*entry, {}, {}, true);
    // The fields of the saved record are read here, before the next line moves it into the
    // placeholder. The placeholder also takes the shared entry, because an instance refers to its
    // entry by plain pointer and the entry has to live as long as the study shows it.
    const std::uint64_t id = add_study(chart, std::move(inst), saved.look, saved.pane, saved.visible, saved.key);
    find_study(chart, id)->placeholder = StudyPlaceholder{std::move(saved), std::move(entry)};
    return id;
}

void add_saved_study(Chart& chart, const SavedStudy& saved) {
    if (const auto script = core::parse_script_study_id(saved.id)) {
        // What waits in pending_scripts is the study's id on this chart, the one
        // update_script_study and replace_study look it up by.
        chart.pending_scripts.push_back(add_placeholder_study(chart, saved, script_placeholder_name(script->path)));
        return;
    }
    const series::BuiltinEntry* entry = series::find_builtin(saved.id);
    if (!entry) {
        add_placeholder_study(chart, saved, saved.id);
        return;
    }
    // Keeps ids handed out later clear of the saved pane: with next_id 5 and saved pane 7, next_id
    // becomes 8.
    chart.next_id = std::max(chart.next_id, saved.pane + 1);
    add_study(chart, series::create_study(*entry, saved.inputs), saved.look, saved.pane, saved.visible, saved.key);
}

void update_script_study(Chart& chart, std::uint64_t id, series::StudyInstance instance) {
    instance.replay = in_layout_replay(chart);
    StudyEntry* entry = find_study(chart, id);
    // A study that has left the chart by now takes no results, and nothing is computed for it.
    if (!entry) return;
    compute(chart, instance);
    // The merge below starts from the look as it was saved, not from the one the study carried as
    // a placeholder.
    if (entry->placeholder) entry->look = entry->placeholder->saved.look;
    if (instance.entry) entry->look = merge_study_look(entry->look, *instance.entry);
    entry->instance = std::move(instance);
    // Dropped last: the saved look is read from it above, and it owns the entry of the instance
    // that was just replaced.
    entry->placeholder.reset();
}

std::uint64_t replace_study(Chart& chart, std::uint64_t id, series::StudyInstance instance) {
    const auto at = std::ranges::find_if(chart.studies, [&](const StudyEntry& s) { return s.id == id; });
    // With no study to replace, the instance joins as a new, visible one with an empty look.
    if (at == chart.studies.end()) return add_study(chart, std::move(instance), StudyLook{}, std::nullopt, true);
    // Kept as an index, and the other values as copies, since adding to the list can move its
    // storage and leave the iterator dangling.
    const std::ptrdiff_t place = at - chart.studies.begin();
    StudyLook look = at->placeholder ? at->placeholder->saved.look : at->look;
    const std::uint64_t pane = at->pane;
    const bool visible = at->visible;
    // The key goes with the place: the old study lets go of it first.
    std::string key = std::move(at->key);
    at->key.clear();
    // Pane 0 is passed as no pane, so a study that was on the price pane is placed by its new
    // instance. Adding before removing means a pane both studies share is not left empty in
    // between.
    const std::uint64_t made = add_study(chart, std::move(instance), std::move(look),
                                         pane ? std::optional<std::uint64_t>(pane) : std::nullopt, visible, key);
    remove_study(chart, id);
    const auto now = std::ranges::find_if(chart.studies, [&](const StudyEntry& s) { return s.id == made; });
    // Moves the new study from the end to the old place and shifts the rest back by one. Replacing
    // B in A B C gives A C D after the removal, and rotating from place 1 gives A D C.
    std::rotate(chart.studies.begin() + place, now, now + 1);
    return made;
}

std::string study_title(const StudyEntry& study, bool with_inputs) {
    const series::BuiltinEntry* entry = study.instance.entry;
    if (!entry) return {};
    std::string title = entry->short_name;
    if (!with_inputs) return title;
    const std::string inputs = series::study_inputs_text(entry->inputs, study.instance.inputs);
    if (!inputs.empty()) title += " " + inputs;
    return title;
}

std::vector<SavedStudy> saved_studies_of(const std::vector<StudyEntry>& studies) {
    std::vector<SavedStudy> out;
    out.reserve(studies.size());
    for (const StudyEntry& s : studies) {
        if (s.placeholder) {
            // A placeholder's instance was made with empty inputs, so the saved record is the one
            // source of the real ones.
            SavedStudy kept = s.placeholder->saved;
            kept.visible = s.visible;
            kept.pane = s.pane;
            kept.key = s.key;
            out.push_back(std::move(kept));
            continue;
        }
        out.push_back(SavedStudy{s.instance.entry ? s.instance.entry->id : std::string(), s.instance.inputs, s.look,
                                 s.visible, s.pane, s.key});
    }
    return out;
}

bool apply_study_template(Chart& chart, std::string_view template_json) {
    auto parsed = read_study_template(template_json);
    if (!parsed) return false;
    chart.studies.clear();
    // With the studies gone, this leaves the price pane and the panes something else still uses,
    // such as a compare.
    std::erase_if(chart.panes, [&](const Pane& p) { return p.id != 0 && !chart_pane_in_use(chart, p.id); });
    for (const Pane& p : parsed->panes) {
        if (p.id == 0) {
            // The price pane is never added again, only resized; it has to be the first in the
            // list for this to reach it.
            chart.panes.front().weight = p.weight;
            continue;
        }
        // A pane a compare keeps already has this id: its studies share it.
        if (has_pane(chart, p.id)) continue;
        chart.panes.push_back(p);
        chart.next_id = std::max(chart.next_id, p.id + 1);
    }
    // A template's studies are new studies: no alert was made from them.
    for (SavedStudy s : parsed->studies) {
        s.key.clear();
        add_saved_study(chart, s);
    }
    // Takes out template panes that ended up with no study in them.
    std::erase_if(chart.panes, [&](const Pane& p) { return p.id != 0 && !chart_pane_in_use(chart, p.id); });
    ++chart.revision;
    return true;
}

}  // namespace orv::app
