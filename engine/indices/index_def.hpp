// A custom index: its members, weighting and weighting periods, and the saved
// form of the whole list of definitions.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json_read.hpp"
#include "core/symbol.hpp"

namespace orv::engine::indices {

enum class Weighting : std::uint8_t { FreeFloat, MarketCap, Equal };

// "FreeFloat", "MarketCap", "Equal".
std::span<const std::string_view> variant_names(Weighting);

// The `from` of a definition's first segment: from the beginning of history.
inline constexpr std::int64_t from_the_start = std::numeric_limits<std::int64_t>::min();

// One weighting period: the index is worth the sum of units[i] x close of members[i].
struct Segment {
    std::int64_t from = 0;
    std::vector<std::string> members;
    std::vector<double> units;
    std::int64_t anchor_time = 0;
    std::vector<double> anchors;  // the members' closes at `anchor_time`; empty until known
    std::int64_t made = 0;
};

struct IndexDef {
    std::string ticker;
    std::string name;
    std::vector<core::Symbol> members;
    Weighting weighting = Weighting::FreeFloat;
    double base = 1000.0;
    std::vector<Segment> segments;
    bool pending = false;
    bool equal_fallback = false;
    std::vector<std::string> off;
    std::vector<std::string> start;  // read from the earlier form only, never written
    std::uint32_t chain = 0;
};

bool read_json(base::json::Reader& r, Segment& s);
void write_json(base::json::Writer& w, const Segment& s);
bool read_json(base::json::Reader& r, IndexDef& d);
void write_json(base::json::Writer& w, const IndexDef& d);

// The compact array of every definition. Every number written is finite:
// anchors that are not all known are written as none (the next build takes
// them afresh), and segments holding a unit that is not a number are
// written as none, so the index is built again rather than the list lost.
std::string index_defs_to_json(std::span<const IndexDef> defs);
// The error names the first problem and where it is.
base::Result<std::vector<IndexDef>> read_index_defs(std::string_view text);

// Definitions of the earlier form lose their segments so that their history
// is built again; true when any definition changed.
bool reset_earlier_forms(std::vector<IndexDef>& defs);

}  // namespace orv::engine::indices
