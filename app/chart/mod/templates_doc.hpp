// The JSON forms of the records in "app/chart/mod/templates.hpp".
#pragma once

#include "app/chart/mod/templates.hpp"
#include "app/chart/mod/saved_doc.hpp"
#include "base/error.hpp"
#include "base/json_read.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

// Declares the JSON forms of indicator templates and study defaults: overloads for a value inside
// a larger document, and functions for a whole text.
bool read_json(base::json::Reader& r, StudyTemplate& v);
bool read_json(base::json::Reader& r, StudyDefault& v);
void write_json(base::json::Writer& w, const StudyTemplate& v);
void write_json(base::json::Writer& w, const StudyDefault& v);

std::string study_template_to_json(const StudyTemplate& t);
// Test the result before using it; load_study_defaults falls back to the catalogue when it holds
// no value.
base::Result<StudyTemplate> read_study_template(std::string_view text);
std::string study_default_to_json(const StudyDefault& d);
base::Result<StudyDefault> read_study_default(std::string_view text);

}  // namespace orv::app
