/*
 * Turns an alert rule and a firing into compact JSON text and back. Each stored struct has a
 * constexpr table of fields, each naming its key and how it is read, written and, for some, left
 * out; the tables nest, so the alert's table reaches the condition, study spec and last firing
 * through small read and write functions. The four functions at the end start a writer or reader
 * on the outermost table and let it walk down. A read that fails returns false at each level up to
 * the caller. Nothing is shared between calls, as the tables are constant.
 */
#include "engine/alerts/alert_doc.hpp"

#include "base/json_read.hpp"
#include "base/json_value.hpp"
#include "base/json_write.hpp"
#include "core/symbol_doc.hpp"

#include <cmath>
#include <limits>

namespace orv::engine {
namespace {

using namespace base::json;

constexpr std::string_view op_names[] = {"Crossing", "CrossingUp", "CrossingDown", "GreaterThan", "LessThan"};
constexpr std::string_view freq_names[] = {"Once", "OncePerBar", "OncePerBarClose", "EveryTime"};
// The position of a name is the index of its alternative in Condition: the writer picks the name
// by `c.index()` and the reader switches on the matched position. Reordering one without the other
// would store a condition under the wrong name.
constexpr std::string_view condition_names[] = {"Price", "Line", "Plot", "Script"};

// An optional float written as null when absent or not finite; null reads as absent.
bool read_opt_f64(Reader& r, std::optional<double>& v) {
    // Two answers come back here: the return value tells whether the reader could go on,
    // `was_null` whether a null stood there and was taken.
    bool was_null = false;
    if (!r.take_null(was_null)) return false;
    if (was_null) {
        v.reset();
        return true;
    }
    // The number goes through a local, so a failed read leaves `v` as it was.
    double d = 0;
    if (!read_json(r, d)) return false;
    v = d;
    return true;
}
void write_opt_f64(Writer& w, const std::optional<double>& v) {
    // JSON has no NaN or infinity, so such a value is stored as null and comes back as absent, not
    // as the number it was.
    if (v && std::isfinite(*v)) w.f64(*v);
    else w.null();
}

// The member pointer is a template argument, so neither lambda has to capture anything and the
// entry can stand in a constexpr table.
template <auto M>
constexpr Field<detail::record_t<M>> opt_f64_field(std::string_view key, Need need) {
    return {key, [](Reader& r, detail::record_t<M>& t) { return read_opt_f64(r, t.*M); },
            [](Writer& w, const detail::record_t<M>& t) { write_opt_f64(w, t.*M); }, need};
}

// Alerts made before studies had keys are written as they were read.
template <class T>
bool no_key(const T& c) {
    return c.study_key.empty();
}

// Alerts made before plots were told by their script's text, and on built-ins, write none.
bool no_digest(const condition::Plot& c) { return c.source_digest.empty(); }

constexpr Field<condition::Price> price_fields[] = {
    field<&condition::Price::op>("op"),
    field<&condition::Price::value>("value"),
};
constexpr Record<condition::Price> price_record{"struct variant Condition::Price", price_fields};

constexpr Field<condition::Line> line_fields[] = {
    field<&condition::Line::op>("op"),
    field<&condition::Line::t1>("t1"),
    field<&condition::Line::p1>("p1"),
    field<&condition::Line::t2>("t2"),
    field<&condition::Line::p2>("p2"),
    field<&condition::Line::extend>("extend"),
    field<&condition::Line::drawing>("drawing", Need::Optional),
};
constexpr Record<condition::Line> line_record{"struct variant Condition::Line", line_fields};

// `value` may be missing or null, and both the key and the digest are left out when empty, so a
// plot condition without them stores no empty strings.
constexpr Field<condition::Plot> plot_fields[] = {
    field<&condition::Plot::uid>("uid"),
    field<&condition::Plot::study>("study"),
    field<&condition::Plot::plot>("plot"),
    field<&condition::Plot::title>("title"),
    field<&condition::Plot::op>("op"),
    opt_f64_field<&condition::Plot::value>("value", Need::Optional),
    field<&condition::Plot::study_key>("study_key", Need::Default, no_key<condition::Plot>),
    field<&condition::Plot::source_digest>("source_digest", Need::Default, no_digest),
};
constexpr Record<condition::Plot> plot_record{"struct variant Condition::Plot", plot_fields};

constexpr Field<condition::Script> script_fields[] = {
    field<&condition::Script::uid>("uid"),
    field<&condition::Script::study>("study"),
    field<&condition::Script::title>("title", Need::Optional),
    field<&condition::Script::study_key>("study_key", Need::Default, no_key<condition::Script>),
};
constexpr Record<condition::Script> script_record{"struct variant Condition::Script", script_fields};

// Reads an object with one key, the condition's name, whose value is that kind's record, such as
// {"Price":{"op":...,"value":...}}. A name without a record is refused, as each of the four kinds
// has fields to fill.
bool read_condition(Reader& r, Condition& c) {
    VariantTag tag;
    if (!begin_variant(r, condition_names, tag)) return false;
    if (!tag.object_form) return fail_unit_for_data(r, "struct");
    bool ok = false;
    switch (tag.index) {
        case 0: {
            condition::Price v;
            ok = read_record(r, v, price_record);
            // Assigned even when the record did not read; `ok` carries the failure, so `c` is
            // meaningful only when the function returns true.
            c = v;
            break;
        }
        case 1: {
            condition::Line v;
            ok = read_record(r, v, line_record);
            c = v;
            break;
        }
        case 2: {
            condition::Plot v;
            ok = read_record(r, v, plot_record);
            c = std::move(v);
            break;
        }
        // Index 3, Script. A fifth name in `condition_names` would land here too until it gets a
        // case of its own.
        default: {
            condition::Script v;
            ok = read_record(r, v, script_record);
            c = std::move(v);
            break;
        }
    }
    // The closing of the variant is read only after a good record, so the first failure is the one
    // that counts.
    return ok && end_variant(r);
}

void write_condition(Writer& w, const Condition& c) {
    w.begin_object();
    w.key(condition_names[c.index()]);
    // The body's table is chosen by the held type while the key above was chosen by index; the two
    // agree only while names and alternatives keep the same order.
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, condition::Price>) write_record(w, v, price_record);
            else if constexpr (std::is_same_v<T, condition::Line>) write_record(w, v, line_record);
            else if constexpr (std::is_same_v<T, condition::Plot>) write_record(w, v, plot_record);
            else write_record(w, v, script_record);
        },
        c);
    w.end_object();
}

constexpr Field<StudySpec> spec_fields[] = {
    field<&StudySpec::id>("id"),
    field<&StudySpec::inputs>("inputs"),
};
constexpr Record<StudySpec> spec_record{"struct StudySpec", spec_fields};

// A record stored beside the alert that may be null: none.
template <class T>
bool read_optional_record(Reader& r, std::optional<T>& out, const Record<T>& record) {
    bool was_null = false;
    if (!r.take_null(was_null)) return false;
    if (was_null) {
        out.reset();
        return true;
    }
    // Filled apart and moved in at the end, so a record that fails halfway never shows in `out`.
    T v;
    if (!read_record(r, v, record)) return false;
    out = std::move(v);
    return true;
}
// The key is written even without a spec, as null, which `read_optional_record` turns back into
// none.
void write_spec(Writer& w, const std::optional<StudySpec>& s) {
    if (s) write_record(w, *s, spec_record);
    else w.null();
}

// A watched value written as null when it is not a finite number; null reads as NaN.
bool read_nan_f64(Reader& r, double& v) {
    bool was_null = false;
    if (!r.take_null(was_null)) return false;
    if (was_null) {
        v = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    return read_json(r, v);
}
// Infinity is stored as null as well, so it reads back as NaN; only finite values survive the
// round trip.
void write_nan_f64(Writer& w, double v) {
    if (std::isfinite(v)) w.f64(v);
    else w.null();
}

constexpr Field<FiredOn> fired_on_fields[] = {
    field<&FiredOn::bar>("bar"),
    {"a", [](Reader& r, FiredOn& f) { return read_nan_f64(r, f.a); },
     [](Writer& w, const FiredOn& f) { write_nan_f64(w, f.a); }},
    {"b", [](Reader& r, FiredOn& f) { return read_nan_f64(r, f.b); },
     [](Writer& w, const FiredOn& f) { write_nan_f64(w, f.b); }},
};
constexpr Record<FiredOn> fired_on_record{"struct FiredOn", fired_on_fields};

// Alerts that never fired, and every alert stored before firings were kept by bar, write none.
bool never_fired_on(const Alert& a) { return !a.fired_on; }

// Every field is Need::Default, so an alert need not carry all keys. The writer of `fired_on`
// dereferences the optional without a check and relies on `never_fired_on` to skip the field when
// it is empty; the two must stay together.
constexpr Field<Alert> alert_fields[] = {
    field<&Alert::id>("id", Need::Default),
    field<&Alert::name>("name", Need::Default),
    field<&Alert::symbol>("symbol", Need::Default),
    field<&Alert::tf>("tf", Need::Default),
    {"condition", [](Reader& r, Alert& a) { return read_condition(r, a.condition); },
     [](Writer& w, const Alert& a) { write_condition(w, a.condition); }, Need::Default},
    field<&Alert::freq>("freq", Need::Default),
    field<&Alert::expires>("expires", Need::Default),
    field<&Alert::message>("message", Need::Default),
    field<&Alert::active>("active", Need::Default),
    field<&Alert::notify>("notify", Need::Default),
    field<&Alert::sound>("sound", Need::Default),
    field<&Alert::webhook>("webhook", Need::Default),
    field<&Alert::telegram>("telegram", Need::Default),
    field<&Alert::email>("email", Need::Default),
    field<&Alert::created>("created", Need::Default),
    field<&Alert::fired>("fired", Need::Default),
    field<&Alert::last_fired>("last_fired", Need::Default),
    field<&Alert::sym>("sym", Need::Default),
    {"study_spec", [](Reader& r, Alert& a) { return read_optional_record(r, a.study_spec, spec_record); },
     [](Writer& w, const Alert& a) { write_spec(w, a.study_spec); }, Need::Default},
    // Last, so that the array form of older documents reads as it did.
    {"fired_on", [](Reader& r, Alert& a) { return read_optional_record(r, a.fired_on, fired_on_record); },
     [](Writer& w, const Alert& a) { write_record(w, *a.fired_on, fired_on_record); }, Need::Default, never_fired_on},
};
constexpr Record<Alert> alert_record{"struct Alert", alert_fields};

constexpr std::string_view delivery_state_names[] = {"Sending", "Delivered", "Refused", "NotMade"};

constexpr Field<DeliveryOutcome> delivery_fields[] = {
    field<&DeliveryOutcome::channel>("channel"),
    field<&DeliveryOutcome::state>("state"),
    field<&DeliveryOutcome::words>("words", Need::Default),
};
constexpr Record<DeliveryOutcome> delivery_record{"struct DeliveryOutcome", delivery_fields};

// Clears first, so the list holds only what this document names, then fills each new entry in
// place.
bool read_deliveries(Reader& r, Fired& f) {
    f.deliveries.clear();
    return read_array(r, [&](Reader& rr) {
        // Checked before the entry is added: with a limit of 8, the eighth is taken with size 7
        // and a ninth fails the whole document at size 8.
        if (f.deliveries.size() == kMaxDeliveries) return rr.fail("more ways of delivery than a firing has");
        f.deliveries.emplace_back();
        return read_record(rr, f.deliveries.back(), delivery_record);
    });
}
// The count is not checked here, so a firing must hold at most `kMaxDeliveries` outcomes for its
// document to read back.
void write_deliveries(Writer& w, const Fired& f) {
    w.begin_array();
    for (const DeliveryOutcome& d : f.deliveries) write_record(w, d, delivery_record);
    w.end_array();
}
// With no outcomes the key is left out altogether, and no empty array is written.
bool no_deliveries(const Fired& f) { return f.deliveries.empty(); }

constexpr Field<Fired> fired_fields[] = {
    field<&Fired::alert_id>("alert_id"),
    field<&Fired::name>("name"),
    field<&Fired::symbol>("symbol"),
    field<&Fired::time>("time"),
    field<&Fired::message>("message"),
    {"deliveries", read_deliveries, write_deliveries, Need::Default, no_deliveries},
};
constexpr Record<Fired> fired_record{"struct Fired", fired_fields};

}  // namespace

// The argument's value is ignored in these three overloads; its type alone picks the table.
std::span<const std::string_view> variant_names(AlertOp) { return op_names; }
std::span<const std::string_view> variant_names(AlertFreq) { return freq_names; }
std::span<const std::string_view> variant_names(DeliveryState) { return delivery_state_names; }

// The writer works on `out` by reference, so the string is complete once `write_record` returns.
std::string alert_json(const Alert& a) {
    std::string out;
    Writer w(out);
    write_record(w, a, alert_record);
    return out;
}

base::Result<Alert> read_alert(std::string_view text) {
    return read_document<Alert>(text, [](Reader& r, Alert& a) { return read_record(r, a, alert_record); });
}

std::string fired_json(const Fired& f) {
    std::string out;
    Writer w(out);
    write_record(w, f, fired_record);
    return out;
}

base::Result<Fired> read_fired(std::string_view text) {
    return read_document<Fired>(text, [](Reader& r, Fired& f) { return read_record(r, f, fired_record); });
}

}  // namespace orv::engine
