/*
 * Carries calls from JavaScript into the host and brings the results back as JavaScript values or
 * thrown errors. js_host_fn converts its arguments to script values and calls the host function
 * whose name its magic number selects, js_ta_fn passes five plain numbers straight to host_ta, and
 * js_plot_fn has a short path for ordinary bars. All three find the host through the SessionData
 * in the context's opaque pointer, which must be set before a script can call them. Ta and plot
 * work just while the cell is in its bar phase.
 */
#include "script/js/js_host_fns.hpp"

#include <cmath>

#include <fmt/format.h>

#include "script/color.hpp"
#include "script/host_ta.hpp"
#include "script/js/js_values.hpp"

namespace orv::script::js {

namespace {

constexpr std::string_view kPlotOutside = "plot() goes inside onBar, called on every bar.";

SessionData& session_of(JSContext* ctx) { return *static_cast<SessionData*>(JS_GetContextOpaque(ctx)); }

// The text is set as a property instead of going through a format string, so a percent sign in it
// stays as it is and it needs no ending zero. If the error object can't be made, the exception
// from that attempt is passed on.
JSValue throw_text(JSContext* ctx, std::string_view text) {
    JSValue e = JS_NewError(ctx);
    if (JS_IsException(e)) return e;
    JS_SetPropertyStr(ctx, e, "message", JS_NewStringLen(ctx, text.data(), text.size()));
    return JS_Throw(ctx, e);
}

// One budget covers all arguments together, so several medium values can exceed it where one would
// not. A failed conversion shows just as a pending exception, which callers must check before
// using the list.
ScriptList convert_args(JSContext* ctx, int argc, JSValueConst* argv, bool& too_large) {
    ValueBudget budget;
    ScriptList args;
    args.reserve(std::size_t(argc));
    for (int i = 0; i < argc; ++i) args.push_back(js_value_to_script(ctx, argv[i], 0, budget));
    too_large = budget.exceeded;
    return args;
}

}  // namespace

// A name's position is its magic number, so registration and calls must use this same order. The
// list is built on first use and doesn't change afterwards.
const std::vector<std::string>& host_function_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (auto name : kBarFunctionNames) n.emplace_back(name);
        for (auto name : kTopLevelFunctionNames) n.emplace_back(name);
        return n;
    }();
    return names;
}

int host_name_index(std::string_view name) {
    const auto& n = host_function_names();
    for (std::size_t i = 0; i < n.size(); ++i)
        if (n[i] == name) return int(i);
    return -1;
}

// The magic number is used as an index without a range check, so it must come from host_name_index
// or the list itself, never from its -1.
JSValue js_host_fn(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int magic, JSValueConst*) {
    bool too_large = false;
    ScriptList args = convert_args(ctx, argc, argv, too_large);
    if (JS_HasException(ctx)) return JS_EXCEPTION;
    if (too_large) return throw_text(ctx, kValueTooLarge);
    HostResult r = host_call(*session_of(ctx).host, host_function_names()[std::size_t(magic)], args);
    if (!r) return throw_text(ctx, r.error());
    return script_value_to_js(ctx, *r);
}

namespace {
// Looks at the tag alone and converts nothing else: "14" becomes NaN, and an object's valueOf is
// not run. This means no script code can run while ta arguments are read.
double js_number_arg(JSValueConst v) {
    const int tag = JS_VALUE_GET_NORM_TAG(v);
    if (tag == JS_TAG_INT) return JS_VALUE_GET_INT(v);
    // The normalised tag matters here: where QuickJS packs doubles into the value itself, the raw
    // tag of a double varies.
    if (tag == JS_TAG_FLOAT64) return JS_VALUE_GET_FLOAT64(v);
    if (tag == JS_TAG_BOOL) return JS_VALUE_GET_BOOL(v) ? 1.0 : 0.0;
    return std::nan("");
}
}  // namespace

JSValue js_ta_fn(JSContext* ctx, JSValueConst this_val, int argc, JSValueConst* argv, int row, JSValueConst*) {
    double a[5];
    // Missing arguments become NaN, which host_ta takes as "not given"; arguments after the fifth
    // are ignored.
    for (int i = 0; i < 5; ++i) a[i] = i < argc ? js_number_arg(argv[i]) : std::nan("");
    TaResult r;
    {
        HostCell& cell = *session_of(ctx).host;
        // The state reached through the phase is used under this lock, which ends with the block,
        // before any JavaScript value is made.
        auto lock = cell.lock();
        if (auto* bar = std::get_if<PhaseBar>(&cell.phase())) {
            // The call's place, passed as `this` by the rewritten source (ta_sites.hpp).
            const std::uint64_t place = JS_VALUE_GET_TAG(this_val) == JS_TAG_INT && JS_VALUE_GET_INT(this_val) > 0
                                            ? std::uint64_t(JS_VALUE_GET_INT(this_val))
                                            : 0;
            // A place of 0, from an ordinary call with no positive integer as `this`, makes
            // host_ta tell calls apart by their order.
            r = host_ta(*bar->state, std::size_t(row), a, place);
        } else {
            r.kind = TaResult::Kind::Error;
            r.error = fmt::format("ta.{}() goes inside on_bar, not at the top of the script.",
                                  kTaTable[std::size_t(row)].name);
        }
    }
    switch (r.kind) {
        case TaResult::Kind::Number: return JS_NewFloat64(ctx, r.v[0]);
        case TaResult::Kind::Bool: return JS_NewBool(ctx, r.b);
        case TaResult::Kind::Error: return throw_text(ctx, r.error);
        case TaResult::Kind::Tuple: {
            JSValue arr = JS_NewArray(ctx);
            if (JS_IsException(arr)) return arr;
            // Takes just the filled slots, so supertrend gives two elements and macd three. A
            // failed store has already released the number, which leaves the array to free.
            for (std::uint32_t i = 0; i < r.count; ++i)
                if (JS_SetPropertyUint32(ctx, arr, i, JS_NewFloat64(ctx, r.v[i])) < 0) {
                    JS_FreeValue(ctx, arr);
                    return JS_EXCEPTION;
                }
            return arr;
        }
    }
    return JS_UNDEFINED;
}

JSValue js_plot_fn(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int, JSValueConst*) {
    HostCell& cell = *session_of(ctx).host;
    // The state is looked up under the lock but used later without it. Reading arguments can run a
    // script's getter, which may call back into these functions, and they take the lock
    // themselves.
    HostState* state = nullptr;
    bool collecting = false;
    {
        auto lock = cell.lock();
        if (auto* bar = std::get_if<PhaseBar>(&cell.phase())) {
            state = bar->state;
            collecting = state->collecting_plots;
        }
    }
    if (!state) return throw_text(ctx, kPlotOutside);
    // While plots are being collected the full argument list goes through the general "plot" call.
    // Otherwise the value and colour are enough, and the conversion is skipped.
    if (collecting) {
        bool too_large = false;
        ScriptList args = convert_args(ctx, argc, argv, too_large);
        if (JS_HasException(ctx)) return JS_EXCEPTION;
        if (too_large) return throw_text(ctx, kValueTooLarge);
        HostResult r;
        {
            auto lock = cell.lock();
            r = host_dispatch(*state, "plot", args);
        }
        if (!r) return throw_text(ctx, r.error());
        return JS_UNDEFINED;
    }
    const double value = argc > 0 ? js_number_arg(argv[0]) : std::nan("");
    std::optional<std::uint32_t> color;
    if (argc >= 3 && JS_IsObject(argv[2])) {
        JSValue c = JS_GetPropertyStr(ctx, argv[2], "color");
        // A getter that throws leaves the plot without a colour, unless absorb_exception declines
        // the exception; then it goes on to the script.
        if (JS_IsException(c)) {
            if (!absorb_exception(ctx)) return JS_EXCEPTION;
        } else if (JS_IsString(c)) {
            std::size_t len = 0;
            if (const char* s = JS_ToCStringLen(ctx, &len, c)) {
                // Parsed before the string is freed, as the view points into it.
                color = parse_script_color(std::string_view(s, len));
                JS_FreeCString(ctx, s);
            } else {
                absorb_exception(ctx);
            }
        }
        JS_FreeValue(ctx, c);
    }
    std::optional<std::string> err;
    {
        auto lock = cell.lock();
        err = host_plot(*state, value, color);
    }
    if (err) return throw_text(ctx, *err);
    return JS_UNDEFINED;
}

}  // namespace orv::script::js
