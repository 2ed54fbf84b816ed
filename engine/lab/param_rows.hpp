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

// The bounds the input itself takes a number within (its minval and maxval);
// none for inputs that are no number.
struct ParamBounds {
    double lo = 0, hi = 0;
};
std::optional<ParamBounds> param_input_bounds(const series::InputSpec& input);

// A row held to what its input takes: range bounds within the input's own,
// choices among its options, and a range of another kind than the input's
// (an input that changed type) replaced by `fresh`, the input's default row.
void hold_param_row(ParamRow& row, const series::InputSpec& input, const ParamRow& fresh);

// The rows stored for the entry in `setup.params`, brought in step with its
// inputs: unchanged when the ids agree position by position, else rebuilt in
// input order keeping stored rows by id; every row held to its input
// (`hold_param_row`), so a stored or sent range never runs values the
// strategy refuses. The caller may change them in place.
std::vector<ParamRow>& lab_param_rows(LabSetup& setup, const series::BuiltinEntry& entry);

}  // namespace orv::engine
