// The saved form of study input values: {"values":{"length":{"Int":14}}}.
//
// Each `InputValue` is a one-key object named after its kind ("Int", "Float",
// "Bool", "Text"); the kind is told by the name, never by the look of the
// number. A non-finite float is written as {"Float":null} and reads back as NaN.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json_read.hpp"
#include "base/json_value.hpp"
#include "series/inputs.hpp"

namespace orv::series {

// `InputValue` is a standard variant, so its reader and writer are named
// rather than found by argument type.
bool read_input_value(base::json::Reader& r, InputValue& v);
void input_value_to_json(base::json::Writer& w, const InputValue& v);

// One value from a JSON value parsed earlier (an alert's stored inputs).
base::Result<InputValue> read_input_value(const base::json::Value& v);

// The same one-key objects as parsed values.
base::json::Value input_int_to_value(std::int64_t v);
base::json::Value input_float_to_value(double v);
base::json::Value input_bool_to_value(bool v);
base::json::Value input_text_to_value(std::string v);
base::json::Value input_value_to_value(const InputValue& v);

// `Inputs`: object form {"values":{...}} or array form [{...}]. A key given
// twice inside `values` keeps its later value. Written with the keys in
// ascending byte order.
bool read_json(base::json::Reader& r, Inputs& in);
void write_json(base::json::Writer& w, const Inputs& in);

// Whole documents.
base::Result<Inputs> read_inputs(std::string_view text);

}  // namespace orv::series
