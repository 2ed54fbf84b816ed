// The table of each built-in family, in the order the built-in table is
// built from: core, technical analysis, strategy, collections, drawings.
#pragma once

#include "pine/natives/builtin_row.hpp"

namespace orv::pine {

BuiltinRows core_builtins();
BuiltinRows math_builtins();
BuiltinRows str_builtins();
BuiltinRows color_builtins();
BuiltinRows calendar_builtins();
BuiltinRows syminfo_builtins();
BuiltinRows timeframe_builtins();

BuiltinRows ta_average_builtins();
BuiltinRows ta_oscillator_builtins();
BuiltinRows ta_trend_builtins();
BuiltinRows ta_other_builtins();

BuiltinRows strategy_builtins();
BuiltinRows collection_builtins();
BuiltinRows drawing_builtins();

}  // namespace orv::pine
