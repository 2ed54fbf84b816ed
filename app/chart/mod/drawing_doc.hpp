// The JSON forms of the records in "app/chart/mod/drawing.hpp".
#pragma once

#include "app/chart/mod/drawing.hpp"
#include "app/chart/mod/saved_doc.hpp"
#include "base/error.hpp"
#include "base/json_read.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

bool read_json(base::json::Reader& r, DrawStyle& v);
bool read_json(base::json::Reader& r, Anchor& v);
bool read_json(base::json::Reader& r, ChartTable& v);
bool read_json(base::json::Reader& r, ImageData& v);
bool read_json(base::json::Reader& r, ReferenceLink& v);
bool read_json(base::json::Reader& r, PatternBar& v);
bool read_json(base::json::Reader& r, Drawing& v);
void write_json(base::json::Writer& w, const DrawStyle& v);
void write_json(base::json::Writer& w, const Anchor& v);
void write_json(base::json::Writer& w, const ChartTable& v);
void write_json(base::json::Writer& w, const ImageData& v);
void write_json(base::json::Writer& w, const ReferenceLink& v);
void write_json(base::json::Writer& w, const PatternBar& v);
void write_json(base::json::Writer& w, const Drawing& v);

// A tool's default style is one `DrawStyle` document.
std::string draw_style_to_json(const DrawStyle& style);
base::Result<DrawStyle> read_draw_style(std::string_view text);

// A symbol's drawings: one compact JSON array of drawing records.
std::string drawings_to_json(const std::vector<Drawing>& drawings);
base::Result<std::vector<Drawing>> drawings_from_json(std::string_view text);

// A stored list read record by record: the records this version reads, and
// the text of each one it doesn't (a tool from a newer version, a damaged
// record), so that writing the list back keeps them. Fails only when the text
// is not an array of JSON values.
struct StoredDrawings {
    std::vector<Drawing> drawings;
    std::vector<std::string> kept;
    std::string error;  // why the first kept record didn't read
};
base::Result<StoredDrawings> stored_drawings_from_json(std::string_view text);
// The list followed by the kept records' texts, unchanged.
std::string drawings_to_json(const std::vector<Drawing>& drawings, const std::vector<std::string>& kept);

}  // namespace orv::app
