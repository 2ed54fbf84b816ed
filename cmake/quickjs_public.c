/* The same reads as quickjs_access.c through QuickJS's public interface only,
   for a QuickJS whose internals we have not checked. A script's global
   let/const bindings and the variables its closures captured cannot be reached
   this way, so a live run can still change those; everything reachable from
   the global object is kept and restored as usual. */
#include "script/js/quickjs_access.h"

JSValue orv_qjs_global_lexicals(JSContext *ctx)
{
    (void)ctx;
    return JS_UNDEFINED;
}

int orv_qjs_captured_count(JSValueConst fn)
{
    (void)fn;
    return 0;
}

JSValue orv_qjs_captured_get(JSContext *ctx, JSValueConst fn, int i)
{
    (void)ctx, (void)fn, (void)i;
    return JS_UNDEFINED;
}

void orv_qjs_captured_set(JSContext *ctx, JSValueConst fn, int i, JSValue v)
{
    (void)fn, (void)i;
    JS_FreeValue(ctx, v);
}

int orv_qjs_object_kind(JSValueConst v)
{
    if (!JS_IsObject(v) || JS_IsProxy(v))
        return ORV_QJS_OPAQUE;
    if (JS_IsArray(v))
        return ORV_QJS_ARRAY;
    if (JS_IsMap(v))
        return ORV_QJS_MAP;
    if (JS_IsSet(v))
        return ORV_QJS_SET;
    if (JS_IsDate(v))
        return ORV_QJS_DATE;
    if (JS_IsArrayBuffer(v))
        return ORV_QJS_BUFFER;
    if (JS_GetTypedArrayType(v) >= 0)
        return ORV_QJS_VIEW;
    /* Functions and plain objects: their own properties. Other kinds (weak
       collections, promises, generators) show no own state either way. */
    return ORV_QJS_PLAIN;
}

JSValue orv_qjs_array_copy(JSContext *ctx, JSValueConst o)
{
    (void)ctx, (void)o;
    return JS_UNDEFINED;
}

JSValue orv_qjs_array_objects(JSContext *ctx, JSValueConst copy)
{
    (void)copy;
    return JS_NewArray(ctx);
}

int orv_qjs_array_restore(JSContext *ctx, JSValueConst o, JSValueConst copy, uint32_t len)
{
    (void)ctx, (void)o, (void)copy, (void)len;
    return 0;
}
