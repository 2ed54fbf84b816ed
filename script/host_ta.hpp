// The script ta library: 33 functions whose states live per call position
// within a bar (ta_state.hpp), called on the host's state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "script/ta_state.hpp"

namespace orv::script {

struct TaResult {
    enum class Kind : std::uint8_t { Number, Tuple, Bool, Error } kind = Kind::Number;
    double v[3] = {series::kNaN, series::kNaN, series::kNaN};
    std::uint8_t count = 1;
    bool b = false;
    std::string error;
};

struct HostState;
// One ta call of the bar: row 0..32 and five numbers (NaN for missing ones).
TaResult host_ta(HostState& state, std::size_t row, const double args[5], std::uint64_t place = 0);

}  // namespace orv::script
