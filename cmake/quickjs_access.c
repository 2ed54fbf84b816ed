/* QuickJS built as one unit with the few reads of its internals that the
   script sessions need to keep and restore a script's whole state: the global
   let/const bindings, the variables a closure captured, and an object's kind. */
#include "quickjs.c"

#include "script/js/quickjs_access.h"

JSValue orv_qjs_global_lexicals(JSContext *ctx)
{
    return js_dup(ctx->global_var_obj);
}

static JSObject *orv_qjs_closure(JSValueConst fn)
{
    JSObject *p;
    if (JS_VALUE_GET_TAG(fn) != JS_TAG_OBJECT)
        return NULL;
    p = JS_VALUE_GET_OBJ(fn);
    switch (p->class_id) {
    case JS_CLASS_BYTECODE_FUNCTION:
    case JS_CLASS_GENERATOR_FUNCTION:
    case JS_CLASS_ASYNC_FUNCTION:
    case JS_CLASS_ASYNC_GENERATOR_FUNCTION:
        if (!p->u.func.function_bytecode || !p->u.func.var_refs)
            return NULL;
        return p;
    default:
        return NULL;
    }
}

int orv_qjs_captured_count(JSValueConst fn)
{
    JSObject *p = orv_qjs_closure(fn);
    return p ? p->u.func.function_bytecode->closure_var_count : 0;
}

JSValue orv_qjs_captured_get(JSContext *ctx, JSValueConst fn, int i)
{
    JSObject *p = orv_qjs_closure(fn);
    if (!p || i < 0 || i >= p->u.func.function_bytecode->closure_var_count || !p->u.func.var_refs[i])
        return JS_UNDEFINED;
    return js_dup(*p->u.func.var_refs[i]->pvalue);
}

void orv_qjs_captured_set(JSContext *ctx, JSValueConst fn, int i, JSValue v)
{
    JSObject *p = orv_qjs_closure(fn);
    if (!p || i < 0 || i >= p->u.func.function_bytecode->closure_var_count || !p->u.func.var_refs[i]) {
        JS_FreeValue(ctx, v);
        return;
    }
    set_value(ctx, p->u.func.var_refs[i]->pvalue, v);
}

int orv_qjs_object_kind(JSValueConst v)
{
    JSObject *p;
    if (JS_VALUE_GET_TAG(v) != JS_TAG_OBJECT)
        return ORV_QJS_OPAQUE;
    p = JS_VALUE_GET_OBJ(v);
    switch (p->class_id) {
    case JS_CLASS_OBJECT:
    case JS_CLASS_ERROR:
    case JS_CLASS_REGEXP:
    case JS_CLASS_NUMBER:
    case JS_CLASS_STRING:
    case JS_CLASS_BOOLEAN:
    case JS_CLASS_SYMBOL:
    case JS_CLASS_BIG_INT:
    case JS_CLASS_C_FUNCTION:
    case JS_CLASS_BOUND_FUNCTION:
    case JS_CLASS_C_FUNCTION_DATA:
    case JS_CLASS_C_CLOSURE:
        return ORV_QJS_PLAIN;
    case JS_CLASS_ARRAY:
        return ORV_QJS_ARRAY;
    case JS_CLASS_BYTECODE_FUNCTION:
    case JS_CLASS_GENERATOR_FUNCTION:
    case JS_CLASS_ASYNC_FUNCTION:
    case JS_CLASS_ASYNC_GENERATOR_FUNCTION:
        return ORV_QJS_CLOSURE;
    case JS_CLASS_MAP:
        return ORV_QJS_MAP;
    case JS_CLASS_SET:
        return ORV_QJS_SET;
    case JS_CLASS_DATE:
        return ORV_QJS_DATE;
    case JS_CLASS_ARRAY_BUFFER:
        return ORV_QJS_BUFFER;
    case JS_CLASS_DATAVIEW:
        return ORV_QJS_VIEW;
    default:
        if (p->class_id >= JS_CLASS_UINT8C_ARRAY && p->class_id <= JS_CLASS_FLOAT64_ARRAY)
            return ORV_QJS_VIEW;
        return ORV_QJS_OPAQUE;
    }
}
