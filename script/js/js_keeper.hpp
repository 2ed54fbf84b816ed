// The committed state of a JavaScript session kept whole and put back in
// place, so that a forming bar's runs leave no trace: the script's globals
// (properties and let/const bindings), everything they reach, the variables
// closures captured, and the contents of maps, sets, dates and buffers.
#pragma once

#include <quickjs.h>

#include <string_view>

#include "script/engine.hpp"

namespace orv::script::js {

class JsKeeper {
public:
    // Call after the host's globals are in place and before the script runs:
    // what exists now is the libraries', never kept.
    ScriptResult<void> install(JSContext* ctx, std::string_view script_name);
    // Past the value budget: kValueTooLarge, and nothing is kept.
    ScriptResult<void> keep(JSContext* ctx, std::string_view script_name);
    ScriptResult<void> restore(JSContext* ctx, std::string_view script_name);
    void release(JSContext* ctx);

private:
    JSValue keep_ = JS_UNDEFINED;
    JSValue restore_ = JS_UNDEFINED;
};

}  // namespace orv::script::js
