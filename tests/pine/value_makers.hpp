// Short makers for Pine values in the built-in tests.
#pragma once

#include <cmath>
#include <cstdint>

#include "pine/value.hpp"

namespace orv::pine {

inline Value I(std::int64_t x) { return Value::integer(x); }
inline Value F(double x) { return Value::floating(x); }
inline Value S(const char* s) { return Value::string(s); }
inline Value B(bool b) { return Value::boolean(b); }
inline const Value NA = Value::na();
inline const double kNaN = std::nan("");

}  // namespace orv::pine
