// Study input values as charts, templates and alerts store them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace orv::series {

// One stored value; the alternative order is the order of the input kinds:
// Int, Float, Bool, Text.
using InputValue = std::variant<std::int64_t, double, bool, std::string>;

// Values keyed by input id, ordered byte-wise so the written form is stable.
struct Inputs {
    std::map<std::string, InputValue> values;
    friend bool operator==(const Inputs&, const Inputs&) = default;
};

}  // namespace orv::series
