// Indicator templates (a named set of studies with their panes) and study
// defaults (the inputs and look a study is added with).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/chart/mod/saved.hpp"
#include "base/error.hpp"
#include "series/inputs.hpp"

namespace orv::app {

// The json of a template of kind "indicators".
struct StudyTemplate {
    std::uint32_t version = 1;
    std::vector<SavedStudy> studies;
    std::vector<Pane> panes;  // the price pane (id 0) included
    friend bool operator==(const StudyTemplate&, const StudyTemplate&) = default;
};

// The json of an `indicator_defaults` row.
struct StudyDefault {
    series::Inputs inputs;
    StudyLook look;
    friend bool operator==(const StudyDefault&, const StudyDefault&) = default;
};

bool read_json(base::json::Reader& r, StudyTemplate& v);
bool read_json(base::json::Reader& r, StudyDefault& v);
void write_json(base::json::Writer& w, const StudyTemplate& v);
void write_json(base::json::Writer& w, const StudyDefault& v);

std::string study_template_to_json(const StudyTemplate& t);
base::Result<StudyTemplate> read_study_template(std::string_view text);
std::string study_default_to_json(const StudyDefault& d);
base::Result<StudyDefault> read_study_default(std::string_view text);

}  // namespace orv::app
