// The saved form of the custom-index definitions.
#include "engine/indices/index_def.hpp"

#include <algorithm>
#include <cmath>

#include "core/symbol_doc.hpp"

namespace orv::engine::indices {
namespace {

using namespace base::json;

constexpr std::string_view weighting_names[] = {"FreeFloat", "MarketCap", "Equal"};

bool all_finite(const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// Anchors that are not all known are as good as none: the next build takes
// them afresh from the members' closes, so they are written empty.
void write_anchors(Writer& w, const Segment& s) {
    if (all_finite(s.anchors)) write_json(w, s.anchors);
    else write_json(w, std::vector<double>{});
}

constexpr Field<Segment> segment_fields[] = {
    field<&Segment::from>("from", Need::Default),
    field<&Segment::members>("members", Need::Default),
    field<&Segment::units>("units", Need::Default),
    field<&Segment::anchor_time>("anchor_time", Need::Default),
    {"anchors", &detail::read_member<&Segment::anchors>, write_anchors, Need::Default},
    field<&Segment::made>("made", Need::Default),
};
constexpr Record<Segment> segment_record{"struct Segment", segment_fields};

bool segments_writable(const IndexDef& d) {
    return std::all_of(d.segments.begin(), d.segments.end(), [](const Segment& s) { return all_finite(s.units); });
}

// A unit that is not a number can't be stored; the index is built again
// over its whole history instead.
void write_segments(Writer& w, const IndexDef& d) {
    if (segments_writable(d)) write_json(w, d.segments);
    else write_json(w, std::vector<Segment>{});
}
void write_chain(Writer& w, const IndexDef& d) { w.uint(segments_writable(d) ? d.chain : 1); }
void write_base(Writer& w, const IndexDef& d) { w.f64(std::isfinite(d.base) ? d.base : 1000.0); }
bool never(const IndexDef&) { return true; }

constexpr Field<IndexDef> index_def_fields[] = {
    field<&IndexDef::ticker>("ticker", Need::Default),
    field<&IndexDef::name>("name", Need::Default),
    field<&IndexDef::members>("members", Need::Default),
    field<&IndexDef::weighting>("weighting", Need::Default),
    {"base", &detail::read_member<&IndexDef::base>, write_base, Need::Default},
    {"segments", &detail::read_member<&IndexDef::segments>, write_segments, Need::Default},
    field<&IndexDef::pending>("pending", Need::Default),
    field<&IndexDef::equal_fallback>("equal_fallback", Need::Default),
    field<&IndexDef::off>("off", Need::Default),
    field<&IndexDef::start>("start", Need::Default, never),
    {"chain", &detail::read_member<&IndexDef::chain>, write_chain, Need::Default},
};
constexpr Record<IndexDef> index_def_record{"struct IndexDef", index_def_fields};

}  // namespace

std::span<const std::string_view> variant_names(Weighting) { return weighting_names; }

bool read_json(Reader& r, Segment& s) { return read_record(r, s, segment_record); }
void write_json(Writer& w, const Segment& s) { write_record(w, s, segment_record); }
bool read_json(Reader& r, IndexDef& d) { return read_record(r, d, index_def_record); }
void write_json(Writer& w, const IndexDef& d) { write_record(w, d, index_def_record); }

std::string index_defs_to_json(std::span<const IndexDef> defs) {
    std::string out;
    Writer w(out);
    w.begin_array();
    for (const IndexDef& d : defs) write_json(w, d);
    w.end_array();
    return out;
}

base::Result<std::vector<IndexDef>> read_index_defs(std::string_view text) {
    return from_json<std::vector<IndexDef>>(text);
}

bool reset_earlier_forms(std::vector<IndexDef>& defs) {
    bool changed = false;
    for (IndexDef& d : defs) {
        if (d.chain != 0 && d.start.empty()) continue;
        d.start.clear();
        d.segments.clear();
        d.pending = false;
        d.equal_fallback = false;
        d.chain = 1;
        changed = true;
    }
    return changed;
}

}  // namespace orv::engine::indices
