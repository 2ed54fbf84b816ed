// What the built-in handlers read of the running script, shared by the
// family tables: the symbol, its tick, the current bar and the call-site cell.
#pragma once

#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "pine/program.hpp"
#include "pine/natives/args.hpp"
#include "pine/natives/builtin_row.hpp"
#include "pine/symbol_context.hpp"

namespace orv::pine::handler_support {

using Args = std::vector<Value>;
using Out = NativeResult;

inline const Value& arg(const Args& a, std::size_t i) { return arg_at(a, i); }

inline const ScriptSymbol& script_symbol(const SymbolContext& c) {
    static const ScriptSymbol none;
    return c.env ? c.env->symbol : none;
}

inline double script_mintick(const SymbolContext& c) {
    const double t = script_symbol(c).mintick;
    return t > 0 ? t : 0.01;
}

inline std::int64_t current_bar_time(const SymbolContext& c) { return c.bar_len() == 0 ? 0 : c.bar_back(0).time; }

// A text whose size is known before it is made: room is taken first, and a
// text over the cap or the budget is never built.
template <class Make>
Out text_after_room(SymbolContext& c, std::uint64_t bytes, Make&& make) {
    if (auto room = take_text_room(c, bytes); !room) return pine_fail(std::move(room.error()));
    return make();
}
// A text no larger than a small multiple of texts that exist already (case
// mapping, number and time patterns): counted once made.
inline Out counted_text(SymbolContext& c, Value made) {
    if (auto room = take_text_room(c, made.len); !room) return pine_fail(std::move(room.error()));
    return made;
}

// A built-in's own state in its call-site cell, made on first use.
template <class Cell>
Cell& cell_of(Value& state) {
    BuiltinState* held = state.state_object();
    // A cell type that is final is known by its own type alone, which is
    // quicker to test than a cast that walks the hierarchy; the calls that
    // read a cell run on every bar.
    if constexpr (std::is_final_v<Cell>) {
        if (held && typeid(*held) == typeid(Cell)) return static_cast<Cell&>(*held);
    } else if (auto* cell = dynamic_cast<Cell*>(held)) {
        return *cell;
    }
    state = Value::builtin_state(std::make_unique<Cell>(), 0);
    return static_cast<Cell&>(*state.state_object());
}

}  // namespace orv::pine::handler_support
