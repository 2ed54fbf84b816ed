// The JSON forms of the records in "app/layouts/layout.hpp".
#pragma once

#include "app/layouts/layout.hpp"
#include "app/chart/mod/saved_doc.hpp"
#include "base/error.hpp"
#include "base/json_read.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

bool read_json(base::json::Reader& r, Sync& v);
bool read_json(base::json::Reader& r, LayoutState& v);
void write_json(base::json::Writer& w, const Sync& v);
void write_json(base::json::Writer& w, const LayoutState& v);

// The compact document of a layout.
std::string layout_state_to_json(const LayoutState& layout);
// Reads a layout document; a text that is not a layout with at least one
// chart is read as a single chart and becomes a one-chart layout. When both
// fail, the error is the layout's for a document with a "charts" member, else
// the single chart's.
base::Result<LayoutState> read_layout(std::string_view text);

}  // namespace orv::app
