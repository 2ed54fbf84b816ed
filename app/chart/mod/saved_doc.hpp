// The JSON forms of the records in "app/chart/mod/saved.hpp".
#pragma once

#include "app/chart/mod/saved.hpp"
#include "base/error.hpp"
#include "base/json_read.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

// ---------------------------------------------------------------------------
// Value readers and writers (found by argument type).

bool read_json(base::json::Reader& r, PlotLook& v);
bool read_json(base::json::Reader& r, HLineLook& v);
bool read_json(base::json::Reader& r, FillLook& v);
bool read_json(base::json::Reader& r, StudyLook& v);
bool read_json(base::json::Reader& r, SavedStudy& v);
bool read_json(base::json::Reader& r, TzMode& v);
bool read_json(base::json::Reader& r, ChartStyle& v);
bool read_json(base::json::Reader& r, PaneScale& v);
bool read_json(base::json::Reader& r, Pane& v);
bool read_json(base::json::Reader& r, SavedCompare& v);
bool read_json(base::json::Reader& r, ChartState& v);

void write_json(base::json::Writer& w, const PlotLook& v);
void write_json(base::json::Writer& w, const HLineLook& v);
void write_json(base::json::Writer& w, const FillLook& v);
void write_json(base::json::Writer& w, const StudyLook& v);
void write_json(base::json::Writer& w, const SavedStudy& v);
void write_json(base::json::Writer& w, const TzMode& v);
void write_json(base::json::Writer& w, const ChartStyle& v);
void write_json(base::json::Writer& w, const PaneScale& v);
void write_json(base::json::Writer& w, const Pane& v);
void write_json(base::json::Writer& w, const SavedCompare& v);
void write_json(base::json::Writer& w, const ChartState& v);

// Writes the member "studies" into the open object.
void studies_to_json(base::json::Writer& w, const std::vector<SavedStudy>& studies);

// The `studies` array and one look, inside a document being read.
bool read_saved_study(base::json::Reader& r, std::vector<SavedStudy>& studies);
bool read_study_look(base::json::Reader& r, StudyLook& look);

// Whole documents: a chart template is one `ChartStyle`.
std::string chart_style_to_json(const ChartStyle& style);
base::Result<ChartStyle> read_chart_style(std::string_view text);
std::string chart_state_to_json(const ChartState& chart);
base::Result<ChartState> read_chart_state(std::string_view text);

// Whether a study with this look shows on a chart of this interval unit.
bool shown_on(const Intervals& intervals, core::TimeUnit unit);

// A stored look applied over the study's current default look: plots and
// fills are taken where their colour count still matches, levels are taken
// whole, and precision, intervals and labels_on_scale always come from the
// stored look. Stored entries beyond the study's counts are dropped.
StudyLook merge_study_look(const StudyLook& stored, const StudyLook& defaults);

// Where a compared symbol goes: its `mode`, or for documents without one
// `Scale` when `overlay` is set and `Percent` otherwise.
CompareMode compare_placement(const SavedCompare& c);
// Saved panes are used only when the list starts with the price pane (id 0).
bool saved_panes_usable(const std::vector<Pane>& panes);

}  // namespace orv::app
