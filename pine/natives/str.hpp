// The str.* built-ins over Pine values. Positions and lengths count
// characters (code points); the size limit of str.repeat counts bytes.
#pragma once

#include <span>

#include "pine/error.hpp"
#include "pine/natives/time.hpp"
#include "pine/value.hpp"

namespace orv::pine {

Value str_tostring(const Value& value, const Value& format, double mintick);
Value str_tonumber(const Value& text);
Value str_format(std::span<const Value> args, double mintick);
Value str_length(const Value& text);
Value str_contains(const Value& source, const Value& needle);
Value str_startswith(const Value& source, const Value& needle);
Value str_endswith(const Value& source, const Value& needle);
Value str_pos(const Value& source, const Value& needle);
Value str_replace(const Value& source, const Value& target, const Value& replacement, const Value& occurrence);
Value str_replace_all(const Value& source, const Value& target, const Value& replacement);
// The sizes of str_replace's, str_replace_all's and str_substring's results,
// worked out without making them.
std::uint64_t str_replace_bytes(const Value& source, const Value& target, const Value& replacement,
                                const Value& occurrence);
std::uint64_t str_replace_all_bytes(const Value& source, const Value& target, const Value& replacement);
std::uint64_t str_substring_bytes(const Value& source, const Value& begin, const Value& end);
Value str_lower(const Value& source);
Value str_upper(const Value& source);
Value str_trim(const Value& source);
Value str_substring(const Value& source, const Value& begin, const Value& end);
PineResult<Value> str_repeat(const Value& source, const Value& count, const Value& separator);
Value str_format_time(const Value& time, const Value& format, const Value& timezone, const TimeZone& script_zone);

}  // namespace orv::pine
