/* Reads of QuickJS internals (built with the engine in one unit) that let a
   session keep and restore a script's whole state. */
#pragma once

#include <quickjs.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What an object holds beyond its own properties. */
enum {
    ORV_QJS_PLAIN = 0,   /* own properties only */
    ORV_QJS_ARRAY = 1,   /* an array: own properties, length first */
    ORV_QJS_CLOSURE = 2, /* own properties and captured variables */
    ORV_QJS_MAP = 3,
    ORV_QJS_SET = 4,
    ORV_QJS_DATE = 5,
    ORV_QJS_BUFFER = 6, /* an ArrayBuffer: its bytes */
    ORV_QJS_VIEW = 7,   /* a typed array or DataView: its buffer */
    ORV_QJS_OPAQUE = 8  /* a proxy, weak collection, generator, promise, ...: left alone */
};

/* The object that holds the global let, const and class bindings (a new reference). */
JSValue orv_qjs_global_lexicals(JSContext* ctx);

/* The number of variables a closure captured; 0 for anything else. */
int orv_qjs_captured_count(JSValueConst fn);

/* A captured variable's value (a new reference; uninitialised before its
   declaration ran), and its replacement (takes `v`). */
JSValue orv_qjs_captured_get(JSContext* ctx, JSValueConst fn, int i);
void orv_qjs_captured_set(JSContext* ctx, JSValueConst fn, int i, JSValue v);

int orv_qjs_object_kind(JSValueConst v);

/* The elements of a plain fast array (no holes, no other own property than
   length) as a new array; undefined for anything else. */
JSValue orv_qjs_array_copy(JSContext* ctx, JSValueConst o);
/* The elements of such a copy that are objects, as a new array. */
JSValue orv_qjs_array_objects(JSContext* ctx, JSValueConst copy);
/* Puts a copy's elements back, changing only those that differ, and sets
   the length: 1 done, 0 when `o` is no longer a plain fast array, -1 on an
   exception. */
int orv_qjs_array_restore(JSContext* ctx, JSValueConst o, JSValueConst copy, uint32_t len);

#ifdef __cplusplus
}
#endif
