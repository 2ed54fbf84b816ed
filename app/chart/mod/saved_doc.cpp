// The saved form of one chart.
#include "app/chart/mod/saved_doc.hpp"

#include <algorithm>
#include <limits>

#include "core/symbol_doc.hpp"
#include "core/timeframe_doc.hpp"
#include "series/inputs_doc.hpp"

namespace orv::app {
namespace {

using namespace base::json;

// Turns a chart's saved state into JSON and back, with one table of fields per record type that
// drives both directions. The `read_json` and `write_json` overloads hand their table to the
// generic record code, and the string functions near the end start that process for a style or a
// whole chart. Values that need more than a plain copy, such as levels that may be null or the
// scale font, have their own reader and writer in the table. The last functions work on loaded
// values: they merge looks, place compares and test panes.
constexpr std::string_view chart_type_names[] = {
    "Candles",  "HollowCandles", "Bars",    "HeikinAshi", "Line",      "LineMarkers", "StepLine",   "Area",
    "Baseline", "Columns",       "HighLow", "Renko",      "LineBreak", "Kagi",        "PointFigure"};
// A name's position is its enum value: `read_json` casts the index it finds to `TzMode::Kind`, and
// `write_json` indexes this array with the kind. "Zone" is at 3 because `Kind::Zone` is 3, so a
// reorder here needs the same reorder there.
constexpr std::string_view tz_mode_names[] = {"Exchange", "Utc", "Local", "Zone"};
constexpr std::string_view compare_mode_names[] = {"Percent", "Scale", "Pane"};

// --- study look

constexpr Field<PlotLook> plot_look_fields[] = {
    field<&PlotLook::visible>("visible"),
    field<&PlotLook::colors>("colors"),
    field<&PlotLook::width>("width"),
    field<&PlotLook::style>("style"),
};
constexpr Record<PlotLook> plot_look_record{"struct PlotLook", plot_look_fields};

// A level that was not finite was written as null; NaN keeps it undrawn.
bool read_level_value(Reader& r, HLineLook& h) {
    return read_f64_or(r, h.value, std::numeric_limits<double>::quiet_NaN());
}
void write_level_value(Writer& w, const HLineLook& h) { w.f64(h.value); }

// `value` goes through its own pair of functions because a null has to be accepted there. The row
// is still marked Required, unlike a field that may be left out.
constexpr Field<HLineLook> hline_look_fields[] = {
    field<&HLineLook::visible>("visible"), {"value", read_level_value, write_level_value, Need::Required},
    field<&HLineLook::color>("color"),     field<&HLineLook::style>("style"),
    field<&HLineLook::width>("width"),
};
constexpr Record<HLineLook> hline_look_record{"struct HLineLook", hline_look_fields};

constexpr Field<FillLook> fill_look_fields[] = {
    field<&FillLook::visible>("visible"),
    field<&FillLook::colors>("colors"),
};
constexpr Record<FillLook> fill_look_record{"struct FillLook", fill_look_fields};

// The last three rows are marked Default, so a look saved without them still reads. The three
// lists are not, even when they are empty.
constexpr Field<StudyLook> study_look_fields[] = {
    field<&StudyLook::plots>("plots"),
    field<&StudyLook::hlines>("hlines"),
    field<&StudyLook::fills>("fills"),
    field<&StudyLook::labels_on_scale>("labels_on_scale", Need::Default),
    field<&StudyLook::precision>("precision", Need::Default),
    field<&StudyLook::intervals>("intervals", Need::Default),
};
constexpr Record<StudyLook> study_look_record{"struct StudyLook", study_look_fields};

// The test given with `key` is true for a study that has none, which is a normal state for
// templates and older layouts.
constexpr Field<SavedStudy> saved_study_fields[] = {
    field<&SavedStudy::id>("id"),
    field<&SavedStudy::inputs>("inputs"),
    field<&SavedStudy::look>("look"),
    field<&SavedStudy::visible>("visible", Need::Default),
    field<&SavedStudy::pane>("pane"),
    field<&SavedStudy::key>("key", Need::Default, [](const SavedStudy& s) { return s.key.empty(); }),
};
constexpr Record<SavedStudy> saved_study_record{"struct SavedStudy", saved_study_fields};

// --- chart style

template <auto M>
constexpr Field<ChartStyle> s(std::string_view key) {
    // Marks each style row made through it as Default, so a style document that lacks some
    // settings can still be read.
    return field<M>(key, Need::Default);
}

bool read_scale_font(Reader& r, ChartStyle& s) {
    std::uint8_t size = 0;
    if (!read_json(r, size)) return false;
    // A stored 40 becomes 20 and a stored 3 becomes 8; sizes from 8 to 20 pass unchanged.
    s.scale_font = std::clamp(size, kScaleFontMin, kScaleFontMax);
    return true;
}
// Writes the size as it stands in memory. The range is applied on reading only, so code that sets
// `scale_font` elsewhere has to keep to it itself.
void write_scale_font(Writer& w, const ChartStyle& s) { w.uint(s.scale_font); }

// Rows stand in the order of the struct's members, which is the order they are written in.
// `scale_font` is the one row with its own functions, for the clamp.
constexpr Field<ChartStyle> chart_style_fields[] = {
    s<&ChartStyle::kind>("kind"),
    s<&ChartStyle::up_body>("up_body"),
    s<&ChartStyle::down_body>("down_body"),
    s<&ChartStyle::up_border>("up_border"),
    s<&ChartStyle::down_border>("down_border"),
    s<&ChartStyle::up_wick>("up_wick"),
    s<&ChartStyle::down_wick>("down_wick"),
    s<&ChartStyle::show_body>("show_body"),
    s<&ChartStyle::show_borders>("show_borders"),
    s<&ChartStyle::show_wick>("show_wick"),
    s<&ChartStyle::color_on_prev_close>("color_on_prev_close"),
    s<&ChartStyle::line_color>("line_color"),
    s<&ChartStyle::line_width>("line_width"),
    s<&ChartStyle::area_top>("area_top"),
    s<&ChartStyle::area_bottom>("area_bottom"),
    s<&ChartStyle::baseline_level>("baseline_level"),
    s<&ChartStyle::baseline_up>("baseline_up"),
    s<&ChartStyle::baseline_down>("baseline_down"),
    s<&ChartStyle::box_size>("box_size"),
    s<&ChartStyle::atr_length>("atr_length"),
    s<&ChartStyle::pnf_reversal>("pnf_reversal"),
    s<&ChartStyle::line_break>("line_break"),
    s<&ChartStyle::precision>("precision"),
    s<&ChartStyle::timezone>("timezone"),
    s<&ChartStyle::show_title>("show_title"),
    s<&ChartStyle::show_ohlc>("show_ohlc"),
    s<&ChartStyle::show_bar_change>("show_bar_change"),
    s<&ChartStyle::show_volume>("show_volume"),
    s<&ChartStyle::show_study_titles>("show_study_titles"),
    s<&ChartStyle::show_study_inputs>("show_study_inputs"),
    s<&ChartStyle::show_study_values>("show_study_values"),
    s<&ChartStyle::last_price_line>("last_price_line"),
    s<&ChartStyle::last_price_label>("last_price_label"),
    s<&ChartStyle::countdown>("countdown"),
    s<&ChartStyle::ext_price_label>("ext_price_label"),
    s<&ChartStyle::ext_price_line>("ext_price_line"),
    s<&ChartStyle::study_labels>("study_labels"),
    s<&ChartStyle::high_low_labels>("high_low_labels"),
    s<&ChartStyle::background>("background"),
    s<&ChartStyle::gradient>("gradient"),
    s<&ChartStyle::background2>("background2"),
    s<&ChartStyle::grid_vert>("grid_vert"),
    s<&ChartStyle::grid_horz>("grid_horz"),
    s<&ChartStyle::show_grid_vert>("show_grid_vert"),
    s<&ChartStyle::show_grid_horz>("show_grid_horz"),
    s<&ChartStyle::crosshair>("crosshair"),
    s<&ChartStyle::crosshair_style>("crosshair_style"),
    s<&ChartStyle::scale_text>("scale_text"),
    {"scale_font", read_scale_font, write_scale_font, Need::Default},
    s<&ChartStyle::watermark>("watermark"),
};
// Stops the build when a row is added or dropped without changing the count. It counts rows, not
// members of ChartStyle, so a new member needs its row added by hand to be saved.
static_assert(std::size(chart_style_fields) == 50);
constexpr Record<ChartStyle> chart_style_record{"struct ChartStyle", chart_style_fields};

// --- panes and compares

// Scale bounds that were not finite were written as null: they read back as
// the default scale's bounds.
bool read_lo(Reader& r, PaneScale& p) { return read_f64_or(r, p.lo, 0.0); }
// The 1.0 here and the 0.0 for `lo` repeat the initial values in PaneScale; change them together.
bool read_hi(Reader& r, PaneScale& p) { return read_f64_or(r, p.hi, 1.0); }
void write_lo(Writer& w, const PaneScale& p) { w.f64(p.lo); }
void write_hi(Writer& w, const PaneScale& p) { w.f64(p.hi); }

constexpr Field<PaneScale> pane_scale_fields[] = {
    field<&PaneScale::autoscale>("auto"),
    {"lo", read_lo, write_lo, Need::Required},
    {"hi", read_hi, write_hi, Need::Required},
};
constexpr Record<PaneScale> pane_scale_record{"struct PaneScale", pane_scale_fields};

// A weight that was not finite was written as null: it reads back as an even share.
bool read_weight(Reader& r, Pane& p) { return read_f32_or(r, p.weight, 1.0f); }
void write_weight(Writer& w, const Pane& p) { w.f32(p.weight); }

// A pane without `scale` keeps the autoscaled default. `weight` has to be present, and its null
// reads as 1, not as the 3 that a new Pane starts with.
constexpr Field<Pane> pane_fields[] = {
    field<&Pane::id>("id"),
    {"weight", read_weight, write_weight, Need::Required},
    field<&Pane::scale>("scale", Need::Default),
};
constexpr Record<Pane> pane_record{"struct Pane", pane_fields};

// `overlay` and `mode` are both kept: a document without `mode` leaves the optional empty, and
// `compare_placement` then decides from `overlay`.
constexpr Field<SavedCompare> saved_compare_fields[] = {
    field<&SavedCompare::symbol>("symbol"),
    field<&SavedCompare::color>("color"),
    field<&SavedCompare::overlay>("overlay", Need::Default),
    field<&SavedCompare::mode>("mode", Need::Default),
    field<&SavedCompare::pane>("pane", Need::Default),
    field<&SavedCompare::log>("log", Need::Default),
    field<&SavedCompare::pct>("pct", Need::Default),
    field<&SavedCompare::visible>("visible", Need::Default),
};
constexpr Record<SavedCompare> saved_compare_record{"struct SavedCompare", saved_compare_fields};

// Only version, symbol and timeframe are needed, so the smallest readable chart has these three
// and takes defaults for the rest. The version is carried along; nothing here branches on it.
constexpr Field<ChartState> chart_state_fields[] = {
    field<&ChartState::version>("version"),
    field<&ChartState::symbol>("symbol"),
    field<&ChartState::tf>("tf"),
    field<&ChartState::style>("style", Need::Default),
    field<&ChartState::legend_collapsed>("legend_collapsed", Need::Default),
    field<&ChartState::studies>("studies", Need::Default),
    field<&ChartState::panes>("panes", Need::Default),
    field<&ChartState::log>("log", Need::Default),
    field<&ChartState::adj>("adj", Need::Default),
    field<&ChartState::ext>("ext", Need::Default),
    field<&ChartState::compares>("compares", Need::Default),
    field<&ChartState::percent>("percent", Need::Default),
};
constexpr Record<ChartState> chart_state_record{"struct ChartState", chart_state_fields};

}  // namespace

// The unnamed argument only selects the overload. The span refers to a static array, so it stays
// valid for the whole run.
std::span<const std::string_view> variant_names(ChartType) { return chart_type_names; }
std::span<const std::string_view> variant_names(CompareMode) { return compare_mode_names; }

// Tables nest through these overloads: reading a ChartState reaches ChartStyle, Pane and the
// others by their own `read_json`. A new record type needs its table and a function in both
// groups.
bool read_json(Reader& r, PlotLook& v) { return read_record(r, v, plot_look_record); }
bool read_json(Reader& r, HLineLook& v) { return read_record(r, v, hline_look_record); }
bool read_json(Reader& r, FillLook& v) { return read_record(r, v, fill_look_record); }
bool read_json(Reader& r, StudyLook& v) { return read_record(r, v, study_look_record); }
bool read_json(Reader& r, SavedStudy& v) { return read_record(r, v, saved_study_record); }
bool read_json(Reader& r, ChartStyle& v) { return read_record(r, v, chart_style_record); }
bool read_json(Reader& r, PaneScale& v) { return read_record(r, v, pane_scale_record); }
bool read_json(Reader& r, Pane& v) { return read_record(r, v, pane_record); }
bool read_json(Reader& r, SavedCompare& v) { return read_record(r, v, saved_compare_record); }
bool read_json(Reader& r, ChartState& v) { return read_record(r, v, chart_state_record); }

// Each writer uses the same record as its reader, so a key renamed in a table changes for both,
// and documents saved under the old key no longer match it.
void write_json(Writer& w, const PlotLook& v) { write_record(w, v, plot_look_record); }
void write_json(Writer& w, const HLineLook& v) { write_record(w, v, hline_look_record); }
void write_json(Writer& w, const FillLook& v) { write_record(w, v, fill_look_record); }
void write_json(Writer& w, const StudyLook& v) { write_record(w, v, study_look_record); }
void write_json(Writer& w, const SavedStudy& v) { write_record(w, v, saved_study_record); }
void write_json(Writer& w, const ChartStyle& v) { write_record(w, v, chart_style_record); }
void write_json(Writer& w, const PaneScale& v) { write_record(w, v, pane_scale_record); }
void write_json(Writer& w, const Pane& v) { write_record(w, v, pane_record); }
void write_json(Writer& w, const SavedCompare& v) { write_record(w, v, saved_compare_record); }
void write_json(Writer& w, const ChartState& v) { write_record(w, v, chart_state_record); }

// Reads a zone mode either as a bare name, such as "Utc", or as an object with the name as its
// key, such as {"Zone": "Europe/London"}.
bool read_json(Reader& r, TzMode& v) {
    VariantTag tag;
    if (!begin_variant(r, tz_mode_names, tag)) return false;
    v.kind = static_cast<TzMode::Kind>(tag.index);
    // Drops a zone left in a reused value. Equality compares `zone` too, so a leftover would make
    // two Utc modes differ.
    v.zone.clear();
    bool zone = v.kind == TzMode::Kind::Zone;
    // A bare "Zone" fails because it names no time zone; the other three kinds are complete as a
    // bare name.
    if (!tag.object_form) return zone ? fail_unit_for_data(r) : true;
    // In object form Zone takes a string, while the other kinds accept only a unit value.
    if (!(zone ? read_json(r, v.zone) : r.read_unit())) return false;
    return end_variant(r);
}

// Only the Zone kind writes its `zone`; text held there under another kind is not saved.
void write_json(Writer& w, const TzMode& v) {
    if (v.kind != TzMode::Kind::Zone) {
        w.string(tz_mode_names[static_cast<std::size_t>(v.kind)]);
        return;
    }
    w.begin_object();
    w.key("Zone");
    w.string(v.zone);
    w.end_object();
}

// Writes a key and its value without braces, so the caller must have an object open.
void studies_to_json(Writer& w, const std::vector<SavedStudy>& studies) {
    w.key("studies");
    write_json(w, studies);
}

// Takes the whole list, not one study, and expects the reader to be at the value that
// `studies_to_json` puts after its key.
bool read_saved_study(Reader& r, std::vector<SavedStudy>& studies) { return read_json(r, studies); }
bool read_study_look(Reader& r, StudyLook& look) { return read_json(r, look); }

std::string chart_style_to_json(const ChartStyle& style) { return to_json(style); }
base::Result<ChartStyle> read_chart_style(std::string_view text) { return from_json<ChartStyle>(text); }
std::string chart_state_to_json(const ChartState& chart) { return to_json(chart); }
// Reading does not judge the pane list; `saved_panes_usable` is the separate test for that.
base::Result<ChartState> read_chart_state(std::string_view text) { return from_json<ChartState>(text); }

// Relies on the units having the values 0 to 5 in the order of Intervals, seconds to months. The
// index is not checked, so a further unit needs a longer array first.
bool shown_on(const Intervals& intervals, core::TimeUnit unit) { return intervals[static_cast<std::size_t>(unit)]; }

// Starts from the defaults, so they fix how many plots, levels and fills come out. With two stored
// plots and three defaults the third stays default; with three stored and two defaults the last
// stored one is dropped.
StudyLook merge_study_look(const StudyLook& stored, const StudyLook& defaults) {
    StudyLook out = defaults;
    // Entries are paired by position, and a different number of colour slots rejects the whole
    // stored entry. If two colours are stored and the default has three, the stored width, style
    // and visibility are dropped with them.
    for (std::size_t i = 0; i < std::min(stored.plots.size(), out.plots.size()); ++i)
        if (stored.plots[i].colors.size() == out.plots[i].colors.size()) out.plots[i] = stored.plots[i];
    // A level has a single colour, so there is no slot count to compare and the stored level
    // always replaces the default.
    for (std::size_t i = 0; i < std::min(stored.hlines.size(), out.hlines.size()); ++i)
        out.hlines[i] = stored.hlines[i];
    for (std::size_t i = 0; i < std::min(stored.fills.size(), out.fills.size()); ++i)
        if (stored.fills[i].colors.size() == out.fills[i].colors.size()) out.fills[i] = stored.fills[i];
    // These three are taken from the stored look without condition: an empty stored precision
    // clears one set in the defaults.
    out.precision = stored.precision;
    out.intervals = stored.intervals;
    out.labels_on_scale = stored.labels_on_scale;
    return out;
}

// An explicit mode wins over the flag: `mode` Pane with `overlay` true gives Pane. Without a mode,
// Pane cannot result.
CompareMode compare_placement(const SavedCompare& c) {
    if (c.mode) return *c.mode;
    return c.overlay ? CompareMode::Scale : CompareMode::Percent;
}

// The empty test must come first, since `front()` on an empty vector is undefined. Ids 0, 3 pass
// and 3, 0 do not, as the price pane has to lead; later ids are not looked at.
bool saved_panes_usable(const std::vector<Pane>& panes) { return !panes.empty() && panes.front().id == 0; }

}  // namespace orv::app
