// The saved form of `Timeframe`.
#include "core/timeframe_doc.hpp"

namespace orv::core {
namespace {

using namespace base::json;

constexpr std::string_view time_unit_names[] = {"Second", "Minute", "Hour", "Day", "Week", "Month"};

// A count of 0 would make every bar zero long; such a document is refused.
bool read_count(Reader& r, Timeframe& tf) {
    std::uint32_t count = 0;
    if (!read_json(r, count)) return false;
    if (count == 0) return r.fail("invalid value: integer `0`, expected a nonzero u32");
    tf.count = count;
    return true;
}

void write_count(Writer& w, const Timeframe& tf) { write_json(w, tf.count); }

constexpr Field<Timeframe> timeframe_fields[] = {
    {"count", &read_count, &write_count},
    field<&Timeframe::unit>("unit"),
};
constexpr Record<Timeframe> timeframe_record{"struct Timeframe", timeframe_fields};

// The count is read before the unit, so the length is checked on the whole record.
bool read_timeframe_record(Reader& r, Timeframe& tf) {
    if (!read_record(r, tf, timeframe_record)) return false;
    if (!timeframe_in_bounds(tf))
        return r.fail("invalid value: " + format_timeframe(tf) + " is longer than the longest interval (3650D)");
    return true;
}

}  // namespace

std::span<const std::string_view> variant_names(TimeUnit) { return time_unit_names; }

bool read_json(Reader& r, Timeframe& tf) { return read_timeframe_record(r, tf); }
void write_json(Writer& w, const Timeframe& tf) { write_record(w, tf, timeframe_record); }

std::string timeframe_to_json(const Timeframe& tf) { return to_json(tf); }
base::Result<Timeframe> read_timeframe(std::string_view text) { return from_json<Timeframe>(text); }

}  // namespace orv::core
