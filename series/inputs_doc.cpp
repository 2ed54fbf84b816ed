// The saved form of study input values.
#include "series/inputs_doc.hpp"

#include <cmath>
#include <limits>

namespace orv::series {
namespace {

using namespace base::json;

// The position of a name here is the alternative index in InputValue, and both reading and writing
// rely on it: index 1 is written as "Float" and read back as a double. Reordering one list without
// the other would store values under the wrong kind.
constexpr std::string_view input_kind_names[] = {"Int", "Float", "Bool", "Text"};

// Values go straight into the map once it is emptied, so nothing from an earlier use survives, but
// a read that fails midway leaves the entries before the failure in place.
bool read_values(Reader& r, Inputs& in) {
    in.values.clear();
    return read_map(r, [&](Reader& rr, const std::string& key) {
        InputValue v;
        if (!read_input_value(rr, v)) return false;
        in.values.insert_or_assign(key, std::move(v));
        return true;
    });
}

void write_values(Writer& w, const Inputs& in) {
    w.begin_object();
    for (const auto& [k, v] : in.values) {
        w.key(k);
        input_value_to_json(w, v);
    }
    w.end_object();
}

constexpr Field<Inputs> inputs_fields[] = {{"values", read_values, write_values, Need::Required}};
constexpr Record<Inputs> inputs_record{"struct Inputs", inputs_fields};

Value one_key(std::string_view kind, Value v) {
    Value o = Value::object();
    o.set(kind, std::move(v));
    return o;
}

}  // namespace

// The payload is assigned to v before the enclosing object is closed, so v may already have
// changed when this returns false; callers should use it only on success.
bool read_input_value(Reader& r, InputValue& v) {
    VariantTag tag;
    if (!begin_variant(r, input_kind_names, tag)) return false;
    // Every kind carries a payload, so a bare name without its object is refused here.
    if (!tag.object_form) return fail_unit_for_data(r);
    switch (tag.index) {
        case 0: {
            std::int64_t i = 0;
            if (!read_json(r, i)) return false;
            // The local's exact type picks the variant alternative, which is why each case reads
            // into its own typed variable.
            v = i;
            break;
        }
        case 1: {
            // A non-finite float was written as null: it reads back as NaN.
            double d = 0;
            if (!read_f64_or(r, d, std::numeric_limits<double>::quiet_NaN())) return false;
            v = d;
            break;
        }
        case 2: {
            bool b = false;
            if (!read_json(r, b)) return false;
            v = b;
            break;
        }
        default: {
            std::string s;
            if (!read_json(r, s)) return false;
            v = std::move(s);
        }
    }
    return end_variant(r);
}

void input_value_to_json(Writer& w, const InputValue& v) {
    w.begin_object();
    w.key(input_kind_names[v.index()]);
    switch (v.index()) {
        case 0: w.sint(std::get<0>(v)); break;
        case 1: w.f64(std::get<1>(v)); break;
        case 2: w.boolean(std::get<2>(v)); break;
        default: w.string(std::get<3>(v));
    }
    w.end_object();
}

// Runs the streaming reader over the parsed value, so both forms accept the same kinds; the lambda
// names the intended overload, since the bare function name would be ambiguous.
base::Result<InputValue> read_input_value(const Value& v) {
    return read_from_value<InputValue>(v, [](Reader& r, InputValue& out) { return read_input_value(r, out); });
}

Value input_int_to_value(std::int64_t v) { return one_key("Int", Value(v)); }
Value input_float_to_value(double v) { return one_key("Float", Value(v)); }
Value input_bool_to_value(bool v) { return one_key("Bool", Value(v)); }
Value input_text_to_value(std::string v) { return one_key("Text", Value(std::move(v))); }

Value input_value_to_value(const InputValue& v) {
    switch (v.index()) {
        case 0: return input_int_to_value(std::get<0>(v));
        case 1: return input_float_to_value(std::get<1>(v));
        case 2: return input_bool_to_value(std::get<2>(v));
        default: return input_text_to_value(std::get<3>(v));
    }
}

bool read_json(Reader& r, Inputs& in) { return read_record(r, in, inputs_record); }
void write_json(Writer& w, const Inputs& in) { write_record(w, in, inputs_record); }

base::Result<Inputs> read_inputs(std::string_view text) { return from_json<Inputs>(text); }

}  // namespace orv::series
