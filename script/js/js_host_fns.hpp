// The native functions a JavaScript script reaches the host through: the
// generic host call (one per name, told apart by the function's magic
// number), plot and the ta functions.
#pragma once

#include <quickjs.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/host.hpp"

namespace orv::script::js {

// What the host functions find through the context's opaque pointer.
struct SessionData {
    std::shared_ptr<HostCell> host;
};

// The generic host function names, bar-phase names first, by magic number.
const std::vector<std::string>& host_function_names();
int host_name_index(std::string_view name);

JSValue js_host_fn(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int magic, JSValueConst*);
JSValue js_ta_fn(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int row, JSValueConst*);
JSValue js_plot_fn(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int, JSValueConst*);

}  // namespace orv::script::js
