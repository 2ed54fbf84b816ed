// The saved form of a layout.
#include "app/layouts/layouts_doc.hpp"

#include "core/settings.hpp"

namespace orv::app {
namespace {

using namespace base::json;

// One name per LayoutGrid enumerator, in declaration order. Adding or moving an enumerator means
// changing this table and the one below in the same way.
constexpr std::string_view layout_grid_names[] = {"One",        "TwoCols",   "TwoRows", "ThreeCols", "ThreeRows",
                                                  "BigLeftTwo", "BigTopTwo", "Four",    "FourCols",  "BigLeftThree",
                                                  "Five",       "Six",       "SixRows", "Seven",     "Eight"};
// Charts per grid, indexed by the enumerator's value: SixRows is 12 and gives 6. Each number must
// equal the count of cells grid_cells returns for that grid.
constexpr std::size_t layout_grid_charts[] = {1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 5, 6, 6, 7, 8};

constexpr Field<Sync> sync_fields[] = {
    field<&Sync::symbol>("symbol", Need::Default),         field<&Sync::interval>("interval", Need::Default),
    field<&Sync::crosshair>("crosshair", Need::Default),   field<&Sync::time>("time", Need::Default),
    field<&Sync::date_range>("date_range", Need::Default),
};
constexpr Record<Sync> sync_record{"struct Sync", sync_fields};

// `active` has its own reader and writer because it is handled as an unsigned position, not
// through the generic field helper.
bool read_active(Reader& r, LayoutState& l) { return read_usize(r, l.active); }
// A layout saved before identities is written back as it was read.
bool no_uid(const LayoutState& l) { return l.uid.empty(); }
void write_active(Writer& w, const LayoutState& l) { w.uint(l.active); }

// Only version and charts lack Need::Default. The uid entry also takes no_uid, which is true for
// an empty identity.
constexpr Field<LayoutState> layout_fields[] = {
    field<&LayoutState::version>("version"),
    field<&LayoutState::grid>("grid", Need::Default),
    field<&LayoutState::sync>("sync", Need::Default),
    {"active", read_active, write_active, Need::Default},
    field<&LayoutState::charts>("charts"),
    field<&LayoutState::uid>(core::layout_identity_key, Need::Default, no_uid),
};
constexpr Record<LayoutState> layout_record{"struct LayoutState", layout_fields};

}  // namespace

std::span<const std::string_view> variant_names(LayoutGrid) { return layout_grid_names; }
// Indexes the table directly, so the value must be one of the enumerators.
std::size_t grid_chart_count(LayoutGrid grid) { return layout_grid_charts[static_cast<std::size_t>(grid)]; }

bool read_json(Reader& r, Sync& v) { return read_record(r, v, sync_record); }
bool read_json(Reader& r, LayoutState& v) { return read_record(r, v, layout_record); }
void write_json(Writer& w, const Sync& v) { write_record(w, v, sync_record); }
void write_json(Writer& w, const LayoutState& v) { write_record(w, v, layout_record); }

std::string layout_state_to_json(const LayoutState& layout) { return to_json(layout); }

namespace {

// Whether the text is an object with a member of that name at its top level.
bool has_top_level_member(std::string_view text, std::string_view name) {
    // Anything other than an object has no members, so the answer is false.
    Reader r(text);
    if (r.peek() != '{' || !r.enter_object()) return false;
    bool first = true, more = true;
    std::string_view key;
    while (r.next_key(first, more, key) && more) {
        if (key == name) return true;
        // Stepping over the whole value keeps nested names out: {"a":{"charts":[]}} gives false,
        // {"version":2,"charts":[]} gives true. Text that breaks before the name is found also
        // gives false.
        if (!r.colon() || !r.skip_value()) return false;
    }
    return false;
}

}  // namespace

// Tries the layout form first, then the single chart, and picks which error to report only after
// both have failed.
base::Result<LayoutState> read_layout(std::string_view text) {
    auto layout = from_json<LayoutState>(text);
    // A layout that reads but has an empty chart list isn't accepted, so callers get at least one
    // chart on success.
    if (layout && !layout->charts.empty()) return layout;
    auto chart = from_json<ChartState>(text);
    if (!chart) {
        // A document with a chart list is a layout: its own error is the reason, not the single chart's.
        if (has_top_level_member(text, "charts")) {
            // The layout either failed to read and has its own error, or it read with an empty
            // list and needs a message made here.
            if (!layout) return std::unexpected(layout.error());
            return base::fail("the layout has no charts");
        }
        return std::unexpected(chart.error());
    }
    // The other members keep their defaults: version 2, grid One and an empty uid, for which
    // open_layout then makes an identity.
    LayoutState one;
    one.charts.push_back(std::move(*chart));
    return one;
}

}  // namespace orv::app
