// The saved form of the screener setup, read strictly: any fault drops the
// whole document so a half-read setup never replaces the one in memory. The
// one exception is a filter whose value is no number (written as null): it is
// left out and named, so one such filter never costs the universe, the
// interval, the other filters and the script column.
#include "app/screener/screen_setup_doc.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "base/json_read.hpp"

namespace orv::app {

namespace {

using namespace base::json;

constexpr std::string_view screen_field_names[] = {"Last",     "Change", "PerfWeek",  "PerfMonth", "PerfHalf",
                                                   "PerfYear", "Volume", "RelVolume", "Rsi",       "Sma50",
                                                   "Sma200",   "Atr",    "Script"};
constexpr std::string_view screen_op_names[] = {"Above", "Below"};
constexpr std::string_view screen_script_names[] = {"None", "Builtin", "Pine"};

}  // namespace

std::span<const std::string_view> variant_names(ScreenField) { return screen_field_names; }
std::span<const std::string_view> variant_names(ScreenOp) { return screen_op_names; }

namespace {

// Null stands for a value that was not finite; it reads as NaN, and the
// setup's reader leaves such a filter out.
bool read_filter_value(Reader& r, Filter& f) {
    return read_f64_or(r, f.value, std::numeric_limits<double>::quiet_NaN());
}
void write_filter_value(Writer& w, const Filter& f) { write_json(w, f.value); }

constexpr Field<Filter> filter_fields[] = {
    field<&Filter::field>("field"),
    field<&Filter::op>("op"),
    {"value", &read_filter_value, &write_filter_value},
};
constexpr Record<Filter> filter_record{"struct Filter", filter_fields};

}  // namespace

bool read_json(Reader& r, Filter& f) { return read_record(r, f, filter_record); }
void write_json(Writer& w, const Filter& f) { write_record(w, f, filter_record); }

namespace {

// The two elements of a `Builtin` or `Pine` column: a text and a plot index.
bool read_script_pair(Reader& r, std::string_view name, std::string& text, std::uint64_t& plot) {
    if (r.peek() != '[') return r.invalid_type(name);
    if (!r.enter_array()) return false;
    bool first = true, more = true;
    if (!r.next_element(first, more)) return false;
    if (!more) return r.end_array() && fail_record_length(r, name, 0, 2);
    if (!read_json(r, text) || !r.next_element(first, more)) return false;
    if (!more) return r.end_array() && fail_record_length(r, name, 1, 2);
    return read_usize(r, plot) && r.end_array();
}

}  // namespace

bool read_json(Reader& r, ScreenScript& s) {
    VariantTag tag;
    if (!begin_variant(r, screen_script_names, tag)) return false;
    if (tag.index == 0) {
        s = ScreenScriptNone{};
        if (!tag.object_form) return true;
        return r.read_unit() && end_variant(r);
    }
    if (!tag.object_form) return fail_unit_for_data(r, "tuple");
    if (tag.index == 1) {
        ScreenScriptBuiltin b;
        if (!read_script_pair(r, "tuple variant ScreenScript::Builtin", b.id, b.plot)) return false;
        s = std::move(b);
    } else {
        ScreenScriptPine p;
        if (!read_script_pair(r, "tuple variant ScreenScript::Pine", p.file, p.plot)) return false;
        s = std::move(p);
    }
    return end_variant(r);
}

void write_json(Writer& w, const ScreenScript& s) {
    if (std::holds_alternative<ScreenScriptNone>(s)) {
        w.string(screen_script_names[0]);
        return;
    }
    w.begin_object();
    if (const auto* b = std::get_if<ScreenScriptBuiltin>(&s)) {
        w.key(screen_script_names[1]);
        w.begin_array();
        w.string(b->id);
        w.uint(b->plot);
    } else {
        const auto& p = std::get<ScreenScriptPine>(s);
        w.key(screen_script_names[2]);
        w.begin_array();
        w.string(p.file);
        w.uint(p.plot);
    }
    w.end_array();
    w.end_object();
}

namespace {

constexpr Field<ScreenSetup> setup_fields[] = {
    field<&ScreenSetup::universe>("universe", Need::Default),
    field<&ScreenSetup::tf>("tf", Need::Default),
    field<&ScreenSetup::filters>("filters", Need::Default),
    field<&ScreenSetup::script>("script", Need::Default),
};
constexpr Record<ScreenSetup> setup_record{"struct ScreenSetup", setup_fields};

}  // namespace

bool read_json(Reader& r, ScreenSetup& s) { return read_record(r, s, setup_record); }
void write_json(Writer& w, const ScreenSetup& s) { write_record(w, s, setup_record); }

std::string screen_setup_text(const ScreenSetup& setup) { return to_json(setup); }

base::Result<StoredScreenSetup> read_stored_screen_setup(std::string_view text) {
    auto read = from_json<ScreenSetup>(text);
    if (!read) return std::unexpected(std::move(read.error()));
    StoredScreenSetup out{std::move(*read), {}};
    const auto no_number = [](const Filter& f) { return !std::isfinite(f.value); };
    std::ranges::copy_if(out.setup.filters, std::back_inserter(out.left_out), no_number);
    std::erase_if(out.setup.filters, no_number);
    return out;
}

base::Result<ScreenSetup> read_screen_setup(std::string_view text) {
    auto read = read_stored_screen_setup(text);
    if (!read) return std::unexpected(std::move(read.error()));
    return std::move(read->setup);
}

}  // namespace orv::app
