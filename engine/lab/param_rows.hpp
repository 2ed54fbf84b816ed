// A strategy's parameter rows: the row each varied-capable input starts with,
// and the rows kept in step with the strategy's current inputs.
#pragma once

#include <optional>
#include <vector>

#include "engine/lab/lab_setup.hpp"
#include "series/study.hpp"

namespace orv::engine {

// The row a new input gets; nothing for inputs that can't be varied (colour,
// text and the like) and for inputs whose bounds are reversed or not numbers.
std::optional<ParamRow> default_param_row(const series::InputSpec& input);

// The rows stored for the entry in `setup.params`, brought in step with its
// inputs: unchanged when the ids agree position by position, else rebuilt in
// input order keeping stored rows by id. The caller may change them in place.
std::vector<ParamRow>& lab_param_rows(LabSetup& setup, const series::BuiltinEntry& entry);

}  // namespace orv::engine
