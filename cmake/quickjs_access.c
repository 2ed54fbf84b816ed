/* QuickJS built as one unit with the few reads of its internals that the
   script sessions need to keep and restore a script's whole state: the global
   let/const bindings, the variables a closure captured, and an object's kind. */
#include "quickjs.c"

#include "script/js/quickjs_access.h"

/* Hands out a new reference to the context's own bindings object, not a copy: a write through it
   changes the running script, and the caller has to free it. */
JSValue orv_qjs_global_lexicals(JSContext *ctx)
{
    return js_dup(ctx->global_var_obj);
}

/* The gate for the captured-variable calls below. The class is tested before u.func is read
   because that union member holds function data only for these classes. A null result also covers
   a closure without a var_refs array. */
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

/* Zero for anything that is not a script closure, so a loop over the captured variables then does
   nothing. */
int orv_qjs_captured_count(JSValueConst fn)
{
    JSObject *p = orv_qjs_closure(fn);
    return p ? p->u.func.function_bytecode->closure_var_count : 0;
}

/* Undefined comes back both for an index out of range and for a variable that holds undefined, so
   the caller bounds i by orv_qjs_captured_count. The value is read raw: a let not yet initialized
   comes out as the engine's internal marker. */
JSValue orv_qjs_captured_get(JSContext *ctx, JSValueConst fn, int i)
{
    JSObject *p = orv_qjs_closure(fn);
    if (!p || i < 0 || i >= p->u.func.function_bytecode->closure_var_count || !p->u.func.var_refs[i])
        return JS_UNDEFINED;
    return js_dup(*p->u.func.var_refs[i]->pvalue);
}

/* Takes ownership of v on both paths: freed when there is no such variable, moved into it
   otherwise. Closures that share the variable see the new value too. */
void orv_qjs_captured_set(JSContext *ctx, JSValueConst fn, int i, JSValue v)
{
    JSObject *p = orv_qjs_closure(fn);
    if (!p || i < 0 || i >= p->u.func.function_bytecode->closure_var_count || !p->u.func.var_refs[i]) {
        JS_FreeValue(ctx, v);
        return;
    }
    /* set_value also releases the value that was there. */
    set_value(ctx, p->u.func.var_refs[i]->pvalue, v);
}

/* Sorts a value by where its state lives: PLAIN kinds are handled through their own properties,
   the other named kinds hold more than that, and OPAQUE covers non-objects and every class not
   listed. */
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
        /* Relies on the engine numbering its typed array classes in one unbroken run between these
           two. */
        if (p->class_id >= JS_CLASS_UINT8C_ARRAY && p->class_id <= JS_CLASS_FLOAT64_ARRAY)
            return ORV_QJS_VIEW;
        return ORV_QJS_OPAQUE;
    }
}

/* A plain fast array: elements in one block, no other own property than a
   writable length. */
static JSObject *orv_qjs_plain_array(JSValueConst v)
{
    JSObject *p;
    if (JS_VALUE_GET_TAG(v) != JS_TAG_OBJECT)
        return NULL;
    p = JS_VALUE_GET_OBJ(v);
    /* The single property allowed is length, so the flags of the first shape entry are the
       length's. A frozen or sealed array fails on extensible. */
    if (p->class_id != JS_CLASS_ARRAY || !p->fast_array || !p->extensible || p->shape->prop_count != 1 ||
        !(get_shape_prop(p->shape)[0].flags & JS_PROP_WRITABLE))
        return NULL;
    return p;
}

/* A shallow copy: the elements are shared by reference. It holds the stored elements only, so new
   Array(5), with length 5 and none stored, copies as empty; the length has to be kept apart for
   orv_qjs_array_restore. Undefined means not a plain fast array, an exception means out of memory. */
JSValue orv_qjs_array_copy(JSContext *ctx, JSValueConst o)
{
    JSObject *p = orv_qjs_plain_array(o);
    JSValue *vals, r;
    uint32_t i, n;
    if (!p)
        return JS_UNDEFINED;
    n = p->u.array.count;
    /* At least one slot is asked for, since a zero-byte request may return null and look like a
       failure. */
    vals = js_malloc(ctx, sizeof(JSValue) * (n ? n : 1));
    if (!vals)
        return JS_EXCEPTION;
    for (i = 0; i < n; i++)
        vals[i] = js_dup(p->u.array.u.values[i]);
    /* The new array takes over the references made above, so only the block that carried them is
       freed. */
    r = JS_NewArrayFrom(ctx, (int)n, vals);
    js_free(ctx, vals);
    return r;
}

/* Gathers the elements that are objects, closed up and in order: [1, A, "x", B] gives [A, B]. A
   copy that is undefined gives an empty array. */
JSValue orv_qjs_array_objects(JSContext *ctx, JSValueConst copy)
{
    JSObject *q;
    JSValue r;
    uint32_t i, k = 0;
    r = JS_NewArray(ctx);
    if (JS_IsException(r) || JS_VALUE_GET_TAG(copy) != JS_TAG_OBJECT)
        return r;
    q = JS_VALUE_GET_OBJ(copy);
    if (q->class_id != JS_CLASS_ARRAY || !q->fast_array)
        return r;
    for (i = 0; i < q->u.array.count; i++) {
        JSValue v = q->u.array.u.values[i];
        if (JS_VALUE_GET_TAG(v) != JS_TAG_OBJECT)
            continue;
        if (JS_SetPropertyUint32(ctx, r, k++, js_dup(v)) < 0) {
            JS_FreeValue(ctx, r);
            return JS_EXCEPTION;
        }
        /* The loop reads the element block directly, which is valid only while the array is fast,
           so this is tested again after each store. */
        if (!q->fast_array)
            break;
    }
    return r;
}

/* Tests for the same stored value, not script equality: 0 and -0 differ, a NaN matches its own
   bits, and equal strings in separate storage differ. A wrong "different" costs only a needless
   store in the restore. */
static int orv_qjs_same(JSValueConst a, JSValueConst b)
{
    int tag = JS_VALUE_GET_TAG(a);
    if (tag != JS_VALUE_GET_TAG(b))
        return 0;
    if (JS_TAG_IS_FLOAT64(tag)) {
        double x = JS_VALUE_GET_FLOAT64(a), y = JS_VALUE_GET_FLOAT64(b);
        return memcmp(&x, &y, sizeof x) == 0;
    }
    if (JS_VALUE_HAS_REF_COUNT(a))
        return JS_VALUE_GET_PTR(a) == JS_VALUE_GET_PTR(b);
    switch (tag) {
    case JS_TAG_INT:
    case JS_TAG_BOOL:
    case JS_TAG_NULL:
    case JS_TAG_UNDEFINED:
        return JS_VALUE_GET_INT(a) == JS_VALUE_GET_INT(b);
    default:
        return 0;
    }
}

/* Gives 1 when restored, 0 when the array cannot be handled this way, -1 with an exception
   pending. With copy [1, 2, 3], len 3 and a live [1, 9, 3, 4], the array is cut to three, slot 1
   is rewritten and nothing is appended. */
int orv_qjs_array_restore(JSContext *ctx, JSValueConst o, JSValueConst copy, uint32_t len)
{
    JSObject *p = orv_qjs_plain_array(o), *q;
    uint32_t i, n, have;
    if (!p || JS_VALUE_GET_TAG(copy) != JS_TAG_OBJECT)
        return 0;
    q = JS_VALUE_GET_OBJ(copy);
    if (q->class_id != JS_CLASS_ARRAY || !q->fast_array)
        return 0;
    n = q->u.array.count;
    if (p->u.array.count > n && JS_SetLength(ctx, o, n) < 0)
        return -1;
    /* The cut went through the engine, so the array has to be still fast before its block is
       written directly. */
    if (!p->fast_array)
        return 0;
    have = p->u.array.count;
    for (i = 0; i < have && i < n; i++) {
        if (!orv_qjs_same(p->u.array.u.values[i], q->u.array.u.values[i]))
            set_value(ctx, &p->u.array.u.values[i], js_dup(q->u.array.u.values[i]));
    }
    /* Elements the script removed are appended through the engine, because the block may have to
       grow. */
    for (i = have; i < n; i++) {
        if (JS_SetPropertyUint32(ctx, o, i, js_dup(q->u.array.u.values[i])) < 0)
            return -1;
    }
    /* Set last, as appending moves the length; len may exceed n when the array had empty slots at
       its end. */
    if (JS_SetLength(ctx, o, len) < 0)
        return -1;
    return 1;
}
