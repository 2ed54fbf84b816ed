// The order the built-in table is built from: each family's rows, as the
// families below declare them.
#include "pine/natives/builtin_families.hpp"

#include <array>

namespace orv::pine {

std::span<const BuiltinRows> builtin_families() {
    static const std::array families{
        core_builtins(),     math_builtins(),      str_builtins(),        color_builtins(),         calendar_builtins(),
        syminfo_builtins(),  timeframe_builtins(), ta_average_builtins(), ta_oscillator_builtins(), ta_trend_builtins(),
        ta_other_builtins(), strategy_builtins(),  collection_builtins(), drawing_builtins()};
    return families;
}

}  // namespace orv::pine
