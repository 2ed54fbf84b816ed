/*
 * Expands format strings against a list of values, and builds the message and the full line of a
 * script log entry. One walk over the format string cuts it into literal pieces and placeholder
 * results and hands them in order to a callback, which either appends them or adds up their sizes,
 * so building and measuring read the string alike. A placeholder is an argument index with an
 * optional type and style after commas. Log messages go through the same expansion when the first
 * of several arguments is text, and are then shortened for display.
 */
#include "pine/natives/format.hpp"

#include <cmath>
#include <limits>

#include "base/text.hpp"
#include "pine/natives/args.hpp"
#include "pine/natives/time_text.hpp"
#include "series/display_text.hpp"

namespace orv::pine {

namespace {

// The date is written in UTC, not in the script's zone; a value that yields no integer gives the
// text "NaN".
std::string date_of(const Value& v, std::string_view pattern) {
    const std::optional<std::int64_t> t = arg_int(v);
    return t ? format_time_text(*t, pattern, TimeZone::utc()) : "NaN";
}

// One or more digits after an optional '+', fitting 64 bits unsigned.
std::optional<std::uint64_t> read_index(std::string_view s) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t d = std::uint64_t(c - '0');
        // Tests before multiplying, so n never wraps. With n at 1844674407370955161, a next digit
        // of 5 still fits, while for 6 the bound drops to 1844674407370955160 and the index is
        // refused.
        if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

// Sets ok to false only when the index is not a number; the caller then shows the placeholder as
// written. An index past the last argument is still ok and reads as na.
std::string placeholder_text(std::string_view inside, std::span<const Value> args, double mintick, bool& ok) {
    static const Value na;
    std::string_view index_text = inside, rest;
    bool has_type = false;
    if (auto comma = inside.find(','); comma != std::string_view::npos) {
        index_text = inside.substr(0, comma);
        rest = inside.substr(comma + 1);
        has_type = true;
    }
    auto index = read_index(base::trim(index_text));
    if (!index) {
        ok = false;
        return {};
    }
    ok = true;
    const Value& v = *index < args.size() ? args[std::size_t(*index)] : na;
    if (!has_type) return value_to_string(v, std::nullopt, mintick);
    std::string_view type = rest, style;
    bool has_style = false;
    // Only the first comma splits, so a style keeps its own: "number,#,##0.0" gives type "number"
    // and style "#,##0.0".
    if (auto comma = rest.find(','); comma != std::string_view::npos) {
        type = rest.substr(0, comma);
        style = base::trim(rest.substr(comma + 1));
        has_style = true;
    }
    type = base::trim(type);
    if (type == "number") {
        const double x = arg_float(v);
        if (!has_style) return format_number(x, "#,###.###");
        if (style == "integer") return format_number(x, "#,###");
        if (style == "percent") return format_number(x, "#,###%");
        if (style == "currency") return "$" + format_number(x, "#,##0.00");
        return format_number(x, style);
    }
    if (type == "date" || type == "time") return date_of(v, has_style ? style : "yyyy-MM-dd HH:mm");
    return value_to_string(v, std::nullopt, mintick);
}

}  // namespace

namespace {

// Walks a format string, handing each piece of the result to `emit`: the one
// reading of placeholders that both measuring and building go through.
template <class Emit>
void walk_format(std::string_view format, std::span<const Value> args, double mintick, Emit&& emit) {
    std::size_t pos = 0;
    while (pos < format.size()) {
        const std::size_t open = format.find('{', pos);
        if (open == std::string_view::npos) break;
        const std::size_t close = format.find('}', open + 1);
        // An opening brace with no closing one ends the walk, and the text from pos on goes out
        // literally below.
        if (close == std::string_view::npos) break;
        emit(format.substr(pos, open - pos));
        const std::string_view inside = format.substr(open + 1, close - open - 1);
        // A text argument shown as it is goes in by reference: measuring a
        // format that repeats a long text must not copy the text each time.
        const auto plain = read_index(base::trim(inside));
        if (plain && *plain < args.size() && args[std::size_t(*plain)].tag == ValueTag::String) {
            emit(args[std::size_t(*plain)].text());
        } else {
            bool ok = false;
            std::string text = placeholder_text(inside, args, mintick, ok);
            // The piece may point into text, which dies at the end of this block, so emit must use
            // it before returning.
            emit(ok ? std::string_view(text) : format.substr(open, close - open + 1));
        }
        pos = close + 1;
    }
    emit(format.substr(pos));
}

}  // namespace

std::string expand_format_string(std::string_view format, std::span<const Value> args, double mintick) {
    std::string out;
    walk_format(format, args, mintick, [&](std::string_view piece) { out.append(piece); });
    return out;
}

std::uint64_t format_string_bytes(std::string_view format, std::span<const Value> args, double mintick) {
    std::uint64_t bytes = 0;
    walk_format(format, args, mintick, [&](std::string_view piece) { bytes += piece.size(); });
    return bytes;
}

std::string log_message(std::span<const Value> args, double mintick) {
    if (args.empty()) return {};
    // A lone text is a message, not a format, so its braces are not expanded.
    if (args[0].tag == ValueTag::String && args.size() == 1) return series::display_text(args[0].text());
    if (args.size() == 1 || args[0].tag != ValueTag::String)
        return series::display_text(value_to_string(args[0], std::nullopt, mintick));
    return series::display_text(expand_format_string(args[0].text(), args.subspan(1), mintick));
}

std::uint64_t log_message_bytes(std::span<const Value> args, double mintick) {
    if (args.empty()) return 0;
    // The ellipsis is counted whether or not the text gets cut.
    if (args[0].tag == ValueTag::String && args.size() == 1)
        return series::display_text_length(args[0].text()) + series::kDisplayTextEllipsis.size();
    if (args.size() == 1 || args[0].tag != ValueTag::String)
        return value_to_string(args[0], std::nullopt, mintick).size();
    return format_string_bytes(args[0].text(), args.subspan(1), mintick);
}

std::string log_line(std::int64_t bar_time, std::string_view level, std::string_view message,
                     const TimeZone& script_zone) {
    std::string out = "[";
    out += format_time_text(bar_time, "yyyy-MM-dd HH:mm", script_zone);
    out += "] ";
    out += level;
    out += ": ";
    out += message;
    return out;
}

}  // namespace orv::pine
