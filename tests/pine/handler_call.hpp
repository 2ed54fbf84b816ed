// Calls a built-in's handler by its Pine name, as the tests of handlers do,
// failing the test where the name has none or the call fails.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "pine/builtin_table.hpp"
#include "pine/symbol_context.hpp"

namespace orv::pine::test_handlers {

inline Value call(SymbolContext& ctx, const char* name, std::vector<Value> args, Value* state = nullptr) {
    const NativeEntry* e = native_lookup(name);
    EXPECT_NE(e, nullptr) << name;
    if (!e || !e->handler) {
        ADD_FAILURE() << name << " has no handler";
        return Value::na();
    }
    Value scratch = Value::absent();
    auto r = e->handler(ctx, args, state ? *state : scratch);
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error().message);
    return r ? *r : Value::na();
}

}  // namespace orv::pine::test_handlers
