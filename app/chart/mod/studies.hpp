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

// Script studies wait in `pending_scripts`; unknown catalogue ids are dropped.
void add_saved_study(Chart& chart, const SavedStudy& saved);
// A script's new results in place of the study's instance; id, pane and visibility stay.
void update_script_study(Chart& chart, std::uint64_t id, series::StudyInstance instance);
std::vector<SavedStudy> saved_studies_of(const std::vector<StudyEntry>& studies);
// The study's short name, followed by its inputs ("RSI 14 close") when asked for.
std::string study_title(const StudyEntry& study, bool with_inputs);
// Replaces the studies and panes by an indicator template's (its JSON text);
// false and no change when the text doesn't parse.
bool apply_study_template(Chart& chart, std::string_view template_json);

}  // namespace orv::app
