/*
 * Counts the rows and drawings in a section's JSON text while walking it once, and stops as soon
 * as a bound is passed. section_shape picks the walk for the section and builds it from
 * each_element and each_member, which share one reader position and pass the running count and the
 * `over` flag by reference. A passed bound and unreadable text both end the walk with false; the
 * flag tells them apart. Drawings need a second reader, because each symbol's list is stored as a
 * string.
 */
#include "core/export/section_shape.hpp"

#include <fmt/format.h>

#include "base/json_read.hpp"
#include "base/text.hpp"

namespace orv::core {

namespace {

using base::json::Reader;

// Calls `element` for each element of the array that comes next, stopping
// once more than `limit` were met (`over` is then set, and the result false).
template <class F>
bool each_element(Reader& r, std::uint64_t limit, std::uint64_t& count, bool& over, F&& element) {
    // Looking at the next character first turns any other kind of value into a plain false.
    if (r.peek() != '[' || !r.enter_array()) return false;
    bool first = true, more = true;
    for (;;) {
        if (!r.next_element(first, more)) return false;
        if (!more) break;
        // The count is raised before the test and the element is not read: with a limit of 2,
        // [1,2,3] stops at the third element with `count` at 3. `count` is not reset here, so
        // several arrays can add to one total.
        if (++count > limit) {
            over = true;
            return false;
        }
        if (!element(r)) return false;
    }
    return r.end_array();
}

bool skip(Reader& r) { return r.skip_value(); }

// Calls `value` for each member of the object that comes next; false when it is none.
template <class F>
bool each_member(Reader& r, F&& value) {
    if (r.peek() != '{' || !r.enter_object()) return false;
    bool first = true, more = true;
    std::string_view key;
    for (;;) {
        if (!r.next_key(first, more, key)) return false;
        if (!more) break;
        // `key` is only a view, so the name is copied before the reader moves on to the value.
        const std::string name(key);
        if (!r.colon() || !value(r, name)) return false;
        if (r.failed()) return false;
    }
    return r.end_object();
}

// "20,000"
std::string shape_thousands(std::uint64_t n) { return base::group_thousands(std::to_string(n)); }

// Three sections get words of their own because their rows are not what the label says. The others
// use the label in lower case: "it holds more than 2,000 custom indices".
std::string rows_over(Section s) {
    const std::string what = s == Section::Drawings    ? "symbols with drawings"
                             : s == Section::Templates ? "templates and defaults"
                             : s == Section::Scripts   ? "scripts with strategy properties"
                                                       : base::to_lower(section_label(s));
    return fmt::format("it holds more than {} {}", shape_thousands(section_max_rows(s)), what);
}

}  // namespace

// "[]" gives 0 and "[1,2]" gives 2. An object, a broken list or a list with text after it gives 1.
// With a limit of 20,000 a longer list gives 20,001, which tells the caller that the bound was
// passed without reading the rest.
std::uint64_t count_drawings(std::string_view json, std::uint64_t limit) {
    Reader r(json);
    if (r.peek() != '[') return 1;
    std::uint64_t n = 0;
    bool over = false;
    if (!each_element(r, limit, n, over, skip)) return over ? n : 1;
    return r.finish() ? n : 1;
}

// The word must match exactly, so " null\n" is true, while "NULL" and an empty text are false and
// count as a setup.
bool setup_text_is_null(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text == "null";
}

SectionShape section_shape(Section section, std::string_view text, std::uint64_t scripts) {
    SectionShape out;
    Reader r(text);
    bool over = false;
    std::uint64_t rows = 0;
    const std::uint64_t limit = section_max_rows(section);
    std::uint64_t items = 0;
    bool ok = true;
    // The rows of the object's fields, counted together; other fields skipped.
    auto rows_of = [&](std::initializer_list<std::string_view> fields) {
        // All named fields add to the same `rows`: 15,000 templates and 6,000 defaults are refused
        // at the 20,001st row. A field that appears twice is counted twice.
        return each_member(r, [&](Reader& rr, const std::string& key) {
            for (std::string_view f : fields)
                if (key == f) return each_element(rr, limit, rows, over, skip);
            return rr.skip_value();
        });
    };
    switch (section) {
        case Section::Screener:
        case Section::Lab: {
            // One setup whatever it says: it is not read here, only stored.
            items = setup_text_is_null(text) ? 0 : 1;
            break;
        }
        case Section::Watchlists:
        case Section::Layouts:
        case Section::Alerts:
            ok = rows_of({"rows"}) && r.finish();
            items = rows;
            break;
        case Section::Templates:
            ok = rows_of({"templates", "defaults"}) && r.finish();
            items = rows;
            break;
        case Section::Paper:
            ok = rows_of({"accounts"}) && r.finish();
            items = rows;
            break;
        case Section::Favorites:
        case Section::Indices:
            ok = each_element(r, limit, rows, over, skip) && r.finish();
            items = rows;
            break;
        case Section::Scripts:
            ok = each_member(r,
                             [&](Reader& rr, const std::string& key) {
                                 if (key != "props") return rr.skip_value();
                                 return each_member(rr, [&](Reader& p, const std::string&) {
                                     // The properties are bounded here, but the section's item
                                     // count is the number of script files the caller passes in.
                                     if (++rows > limit) over = true;
                                     return !over && p.skip_value();
                                 });
                             }) &&
                 r.finish();
            items = scripts;
            break;
        case Section::Drawings: {
            std::string json;
            std::optional<std::string> too_many;
            ok = each_element(r, limit, rows, over,
                              [&](Reader& rr) {
                                  return each_member(rr, [&](Reader& m, const std::string& key) {
                                      // A `json` that is not a string adds no drawings, though its
                                      // symbol still counts as a row.
                                      if (key != "json" || m.peek() != '"') return m.skip_value();
                                      if (!m.read_string(json)) return false;
                                      const std::uint64_t n = count_drawings(json, max_drawings_per_symbol);
                                      // This bound is for one symbol; the number of symbols is
                                      // bounded by `limit`. Returning false ends the outer walk
                                      // too, and `too_many` keeps the reason, since `over` stays
                                      // false on this path.
                                      if (n > max_drawings_per_symbol) {
                                          too_many = fmt::format("one symbol holds more than {} drawings",
                                                                 shape_thousands(max_drawings_per_symbol));
                                          return false;
                                      }
                                      items += n;
                                      return true;
                                  });
                              }) &&
                 r.finish();
            if (too_many) {
                out.over = std::move(too_many);
                return out;
            }
            break;
        }
    }
    // Tested before `ok`, because passing the bound also makes `ok` false and would otherwise look
    // like unreadable text with 0 items.
    if (over) {
        out.over = rows_over(section);
        return out;
    }
    // Script files are counted apart from this text, so 5 files still count as 5 when their
    // properties do not read.
    out.items = ok || section == Section::Scripts ? items : 0;
    return out;
}

}  // namespace orv::core
