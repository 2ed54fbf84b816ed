// The screener's setup as the workspace keeps it (setting "screener"), with
// the value every field takes when a stored document lacks it.
#pragma once

#include "app/lab/lab_setup.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::app {

enum class ScreenScript : std::uint8_t { None, Builtin, Pine };

// One filter row: a column, a comparison and a value.
struct Filter {
    std::string column;
    std::string op;
    double value = 0;
    friend bool operator==(const Filter&, const Filter&) = default;
};

struct ScreenSetup {
    Universe universe = PresetUniverse{std::string(kCryptoMajors)};
    std::string tf = "1D";
    std::vector<Filter> filters;
    ScreenScript script = ScreenScript::None;
    friend bool operator==(const ScreenSetup&, const ScreenSetup&) = default;
};

inline ScreenSetup screen_setup_default() { return ScreenSetup{}; }

}  // namespace orv::app
