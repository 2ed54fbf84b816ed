#include "script/js/js_values.hpp"

#include <cmath>
#include <cstring>

#include "series/display_text.hpp"

namespace orv::script::js {

bool absorb_exception(JSContext* ctx) {
    JSValue e = JS_GetException(ctx);
    if (JS_IsUncatchableError(e)) {
        JS_Throw(ctx, e);
        return false;
    }
    JS_FreeValue(ctx, e);
    return true;
}

namespace {
std::string take_string(JSContext* ctx, JSValueConst v) {
    std::size_t len = 0;
    const char* s = JS_ToCStringLen(ctx, &len, v);
    if (!s) {
        absorb_exception(ctx);
        return {};
    }
    std::string out(s, len);
    JS_FreeCString(ctx, s);
    return out;
}
}  // namespace

ScriptValue js_value_to_script(JSContext* ctx, JSValueConst v, int depth, ValueBudget& budget) {
    if (depth > 32 || !budget.charge(kValueNodeCost)) return ScriptValue();
    const int tag = JS_VALUE_GET_NORM_TAG(v);
    switch (tag) {
        case JS_TAG_INT: return ScriptValue(double(JS_VALUE_GET_INT(v)));
        case JS_TAG_FLOAT64: return ScriptValue(JS_VALUE_GET_FLOAT64(v));
        case JS_TAG_BOOL: return ScriptValue(bool(JS_VALUE_GET_BOOL(v)));
        case JS_TAG_STRING:
        case JS_TAG_STRING_ROPE: {
            std::string s = take_string(ctx, v);
            if (!budget.charge(s.size())) return ScriptValue();
            return ScriptValue(std::move(s));
        }
        case JS_TAG_OBJECT: break;
        default: return ScriptValue();
    }
    if (JS_IsFunction(ctx, v)) return ScriptValue();
    if (JS_IsArray(v)) {
        std::int64_t len = 0;
        if (JS_GetLength(ctx, v, &len) < 0) {
            if (!absorb_exception(ctx)) return ScriptValue();
            len = 0;
        }
        // Charge the whole list before building it, so a huge `length` stops here.
        if (len < 0 || !budget.charge(std::size_t(len) * kValueNodeCost)) return ScriptValue();
        ScriptList list;
        list.reserve(std::size_t(len));
        for (std::int64_t i = 0; i < len && !budget.exceeded && !JS_HasException(ctx); ++i) {
            JSValue e = JS_GetPropertyInt64(ctx, v, i);
            if (JS_IsException(e)) {
                if (!absorb_exception(ctx)) break;
                list.emplace_back();
                continue;
            }
            list.push_back(js_value_to_script(ctx, e, depth + 1, budget));
            JS_FreeValue(ctx, e);
        }
        return ScriptValue(std::move(list));
    }
    JSPropertyEnum* tab = nullptr;
    std::uint32_t count = 0;
    if (JS_GetOwnPropertyNames(ctx, &tab, &count, v, JS_GPN_STRING_MASK | JS_GPN_ENUM_ONLY) < 0) {
        absorb_exception(ctx);
        return ScriptValue(ScriptMap{});
    }
    ScriptMap map;
    if (budget.charge(std::size_t(count) * kValueNodeCost)) map.reserve(count);
    for (std::uint32_t i = 0; i < count && !budget.exceeded && !JS_HasException(ctx); ++i) {
        std::size_t klen = 0;
        const char* k = JS_AtomToCStringLen(ctx, &klen, tab[i].atom);
        if (!k) {
            if (!absorb_exception(ctx)) break;
            continue;
        }
        std::string key(k, klen);
        JS_FreeCString(ctx, k);
        JSValue e = JS_GetProperty(ctx, v, tab[i].atom);
        if (JS_IsException(e)) {
            if (!absorb_exception(ctx)) break;
            continue;
        }
        budget.charge(key.size());
        ScriptValue item = js_value_to_script(ctx, e, depth + 1, budget);
        JS_FreeValue(ctx, e);
        map.emplace_back(std::move(key), std::move(item));
    }
    JS_FreePropertyEnum(ctx, tab, count);
    sort_map_by_key(map);
    return ScriptValue(std::move(map));
}

JSValue script_value_to_js(JSContext* ctx, const ScriptValue& v) {
    switch (v.tag()) {
        case ValueTag::Null: return JS_UNDEFINED;
        case ValueTag::Bool: return JS_NewBool(ctx, v.as_bool());
        case ValueTag::Number: {
            double d = v.as_number();
            if (d >= -2147483648.0 && d <= 2147483647.0 && d == std::trunc(d) && !std::signbit(d))
                return JS_NewInt32(ctx, std::int32_t(d));
            if (d < 0 && d >= -2147483648.0 && d == std::trunc(d)) return JS_NewInt32(ctx, std::int32_t(d));
            return JS_NewFloat64(ctx, d);
        }
        case ValueTag::String: return JS_NewStringLen(ctx, v.as_string().data(), v.as_string().size());
        case ValueTag::List: {
            JSValue a = JS_NewArray(ctx);
            if (JS_IsException(a)) return a;
            std::uint32_t i = 0;
            for (const auto& item : v.as_list()) {
                JSValue e = script_value_to_js(ctx, item);
                if (JS_IsException(e) || JS_SetPropertyUint32(ctx, a, i++, e) < 0) {
                    JS_FreeValue(ctx, a);
                    return JS_EXCEPTION;
                }
            }
            return a;
        }
        case ValueTag::Map: {
            JSValue o = JS_NewObject(ctx);
            if (JS_IsException(o)) return o;
            for (const auto& [k, item] : v.as_map()) {
                JSValue e = script_value_to_js(ctx, item);
                if (JS_IsException(e)) {
                    JS_FreeValue(ctx, o);
                    return JS_EXCEPTION;
                }
                JSAtom atom = JS_NewAtomLen(ctx, k.data(), k.size());
                int r = atom == JS_ATOM_NULL ? -1 : JS_SetProperty(ctx, o, atom, e);
                if (atom == JS_ATOM_NULL) JS_FreeValue(ctx, e);
                else JS_FreeAtom(ctx, atom);
                if (r < 0) {
                    JS_FreeValue(ctx, o);
                    return JS_EXCEPTION;
                }
            }
            return o;
        }
    }
    return JS_UNDEFINED;
}

ScriptError js_error_text(JSContext* ctx, std::string_view script_name, std::string_view binding_text) {
    if (!JS_HasException(ctx)) return ScriptError{std::string(binding_text), 0};
    JSValue exc = JS_GetException(ctx);
    ScriptError err;
    // Reading the error may run the script's getters; the deadline stopping
    // one of them makes the whole error the time limit's.
    bool interrupted = false;
    auto settle = [&] {
        if (JS_HasException(ctx) && !absorb_exception(ctx)) {
            interrupted = true;
            JS_FreeValue(ctx, JS_GetException(ctx));
        }
    };
    if (JS_IsError(exc)) {
        JSValue m = JS_GetPropertyStr(ctx, exc, "message");
        if (JS_IsString(m)) err.message = take_string(ctx, m);
        JS_FreeValue(ctx, m);
        settle();
        std::string stack;
        JSValue st = JS_GetPropertyStr(ctx, exc, "stack");
        if (JS_IsString(st)) stack = take_string(ctx, st);
        JS_FreeValue(ctx, st);
        settle();
        if (err.message == "interrupted" || interrupted) err.message = std::string(kTooLong);
        else if (err.message.find("out of memory") != std::string::npos) err.message = std::string(kTooMuchMemory);
        err.line = error_line_from_message(stack, script_name);
    } else {
        ValueBudget budget;
        err.message = script_value_text(js_value_to_script(ctx, exc, 0, budget));
        settle();
        if (interrupted) err.message = std::string(kTooLong);
    }
    JS_FreeValue(ctx, exc);
    // The words are shown wherever the failure is told: cut to what can be shown.
    if (series::display_text_length(err.message) != err.message.size()) err.message = series::display_text(err.message);
    return err;
}

}  // namespace orv::script::js
