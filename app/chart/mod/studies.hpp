// Studies on a chart beyond adding and removing one: the catalogue's default
// look, the user's saved defaults, saved studies, script results, the saved
// form of the study list and indicator templates.
#pragma once

#include "app/chart/mod/saved.hpp"
#include "series/study.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <map>
#include <utility>
#include <vector>

namespace orv::app {

struct Chart;
struct StudyEntry;

// Whether the id is a script study's (core::parse_script_study_id).
bool is_script_study_id(std::string_view id);

StudyLook default_study_look(const series::BuiltinEntry& entry);
// The look refreshed from the entry, keeping the given colours where they still fit.
StudyLook merge_study_look(const StudyLook& look, const series::BuiltinEntry& entry);

// The user's saved defaults as JSON text by catalogue id (the workspace's `indicator_defaults`).
using StudyDefaultsMap = std::map<std::string, std::string>;

// The saved defaults of an entry, or the catalogue's when none parse.
std::pair<series::Inputs, StudyLook> load_study_defaults(const StudyDefaultsMap& defaults,
                                                         const series::BuiltinEntry& entry);
std::uint64_t add_study_with_defaults(Chart& chart, const series::BuiltinEntry& entry,
                                      const StudyDefaultsMap& defaults);

// A saved study back on the chart, in the order the caller gives them. A
// script's study is a placeholder until the driver starts its script (its id
// waits in `pending_scripts`); an id that names no script and no built-in
// stays a placeholder. Nothing saved is dropped.
void add_saved_study(Chart& chart, const SavedStudy& saved);
// Adds a placeholder for the saved study, in its pane (a study saved in a
// pane of its own keeps that pane), named `name` in the legend; its id.
std::uint64_t add_placeholder_study(Chart& chart, SavedStudy saved, std::string name);
// What the legend names a script's placeholder: its path without the ending.
std::string script_placeholder_name(std::string_view path);
// A script's new results in place of the study's instance; id, pane and
// visibility stay. A placeholder's saved look is the one kept.
void update_script_study(Chart& chart, std::uint64_t id, series::StudyInstance instance);
// The study made anew in the place of the study `id` (a placeholder, or an
// older make of a script whose placement changed): its place in the list,
// visibility and key kept, its pane while the placement allows one. Returns
// the new study's id.
std::uint64_t replace_study(Chart& chart, std::uint64_t id, series::StudyInstance instance);
// The studies as saved: a placeholder's saved form as it was read (with its
// place, visibility and key as the chart holds them now).
std::vector<SavedStudy> saved_studies_of(const std::vector<StudyEntry>& studies);
// The study's short name, followed by its inputs ("RSI 14 close") when asked for.
std::string study_title(const StudyEntry& study, bool with_inputs);
// Replaces the studies and panes by an indicator template's (its JSON text);
// false and no change when the text doesn't parse.
bool apply_study_template(Chart& chart, std::string_view template_json);

}  // namespace orv::app
