// Indicator templates and study defaults.
#include "app/chart/mod/templates_doc.hpp"

#include "base/json_read.hpp"
#include "series/inputs_doc.hpp"

namespace orv::app {
namespace {

using namespace base::json;

// Maps StudyTemplate and StudyDefault to JSON and back through one field table each, so reading
// and writing share the same member names. The whole-document functions use to_json and from_json
// on top of the value overloads.
constexpr Field<StudyTemplate> template_fields[] = {
    field<&StudyTemplate::version>("version"),
    field<&StudyTemplate::studies>("studies"),
    field<&StudyTemplate::panes>("panes"),
};
constexpr Record<StudyTemplate> template_record{"struct StudyTemplate", template_fields};

constexpr Field<StudyDefault> default_fields[] = {
    field<&StudyDefault::inputs>("inputs"),
    field<&StudyDefault::look>("look"),
};
constexpr Record<StudyDefault> default_record{"struct StudyDefault", default_fields};

}  // namespace

bool read_json(Reader& r, StudyTemplate& v) { return read_record(r, v, template_record); }
bool read_json(Reader& r, StudyDefault& v) { return read_record(r, v, default_record); }
void write_json(Writer& w, const StudyTemplate& v) {
    // A template makes new studies wherever it is applied: the keys of the
    // studies it was saved from stay with them.
    StudyTemplate plain = v;
    // Cleared on a copy, so the caller's template keeps its keys. Reading clears nothing;
    // apply_study_template empties the keys again before it adds the studies.
    for (SavedStudy& s : plain.studies) s.key.clear();
    write_record(w, plain, template_record);
}
void write_json(Writer& w, const StudyDefault& v) { write_record(w, v, default_record); }

std::string study_template_to_json(const StudyTemplate& t) { return to_json(t); }
// Text that doesn't parse gives a Result that tests false, which apply_study_template checks
// before it touches the chart.
base::Result<StudyTemplate> read_study_template(std::string_view text) { return from_json<StudyTemplate>(text); }
std::string study_default_to_json(const StudyDefault& d) { return to_json(d); }
base::Result<StudyDefault> read_study_default(std::string_view text) { return from_json<StudyDefault>(text); }

}  // namespace orv::app
