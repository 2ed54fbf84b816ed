# QuickJS polls its interrupt handler in the interpreter loop and in a few
# built-ins, but not in the loops of the others that walk an object's indexes
# one by one (join, reverse, copyWithin, fill, sort, String.raw over a length
# of 2^53), nor in the comparisons of a sort without a comparator function.
# The copy of quickjs.c made here polls it in the four index accessors those
# loops share and in that comparison, so a script's deadline holds there too.
# A typed array sorted without a comparison function is sorted in runs that
# are then merged, with a poll between runs and every so many merged elements.
# orv_quickjs_polled sets orv_qjs_polled_dir to the folder holding the copy,
# or to nothing when the source no longer has the expected shape (the engine
# is then built as it is, with a warning).

# Puts `replacement` in the one place where `anchor` stands; a missing anchor
# marks the source as no longer of the expected shape.
function(orv_qjs_patch anchor replacement)
  if(NOT orv_qjs_text_ok)
    return()
  endif()
  string(FIND "${orv_qjs_text}" "${anchor}" at)
  if(at EQUAL -1)
    set(orv_qjs_text_ok FALSE PARENT_SCOPE)
    return()
  endif()
  string(REPLACE "${anchor}" "${replacement}" replaced "${orv_qjs_text}")
  set(orv_qjs_text "${replaced}" PARENT_SCOPE)
endfunction()

# One accessor: it keeps its name and polls first, then runs its old body
# under a new name.
macro(orv_qjs_poll_accessor head renamed body)
  orv_qjs_patch("${head}" "${renamed};\n${head}\n    ${body}\n}\n${renamed}\n{")
endmacro()

function(orv_quickjs_polled src out_dir)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
  file(READ ${src} orv_qjs_text)
  set(orv_qjs_text_ok TRUE)
  orv_qjs_poll_accessor(
    "static int JS_TryGetPropertyInt64(JSContext *ctx, JSValueConst obj, int64_t idx, JSValue *pval)\n{"
    "static int orv_unpolled_TryGetPropertyInt64(JSContext *ctx, JSValueConst obj, int64_t idx, JSValue *pval)"
    "if (js_poll_interrupts(ctx)) {\n        *pval = JS_EXCEPTION;\n        return -1;\n    }\n    return orv_unpolled_TryGetPropertyInt64(ctx, obj, idx, pval);")
  orv_qjs_poll_accessor(
    "JSValue JS_GetPropertyInt64(JSContext *ctx, JSValueConst obj, int64_t idx)\n{"
    "static JSValue orv_unpolled_GetPropertyInt64(JSContext *ctx, JSValueConst obj, int64_t idx)"
    "if (js_poll_interrupts(ctx))\n        return JS_EXCEPTION;\n    return orv_unpolled_GetPropertyInt64(ctx, obj, idx);")
  orv_qjs_poll_accessor(
    "int JS_SetPropertyInt64(JSContext *ctx, JSValueConst this_obj,\n                        int64_t idx, JSValue val)\n{"
    "static int orv_unpolled_SetPropertyInt64(JSContext *ctx, JSValueConst this_obj, int64_t idx, JSValue val)"
    "if (js_poll_interrupts(ctx)) {\n        JS_FreeValue(ctx, val);\n        return -1;\n    }\n    return orv_unpolled_SetPropertyInt64(ctx, this_obj, idx, val);")
  orv_qjs_poll_accessor(
    "int JS_DeletePropertyInt64(JSContext *ctx, JSValueConst obj, int64_t idx, int flags)\n{"
    "static int orv_unpolled_DeletePropertyInt64(JSContext *ctx, JSValueConst obj, int64_t idx, int flags)"
    "if (js_poll_interrupts(ctx))\n        return -1;\n    return orv_unpolled_DeletePropertyInt64(ctx, obj, idx, flags);")
  set(cmp_head
    "static int js_array_cmp_generic(const void *a, const void *b, void *opaque) {\n    struct array_sort_context *psc = opaque;\n    JSContext *ctx = psc->ctx;\n"
  )
  orv_qjs_patch("${cmp_head}" "${cmp_head}    if (!psc->exception && js_poll_interrupts(ctx))\n        psc->exception = 1;\n")
  set(ta_sort_head [[
static JSValue js_typed_array_sort(JSContext *ctx, JSValueConst this_val,
                                   int argc, JSValueConst *argv)
{]])
  set(ta_sort_runs [[
/* Sorts runs with rqsort, then merges them pairwise through a copy; the
   deadline is asked between runs and every run's worth of merged elements. */
static int orv_TA_sort_polled(JSContext *ctx, uint8_t *a, size_t len, size_t elt_size,
                              int (*cmp)(const void *, const void *, void *), void *opaque)
{
    const size_t run = 65536;
    uint8_t *tmp, *src, *dst, *t;
    size_t i, width, l, m, r, k, next_poll;

    if (len <= run) {
        rqsort(a, len, elt_size, cmp, opaque);
        return 0;
    }
    for (i = 0; i < len; i += run) {
        if (__js_poll_interrupts(ctx))
            return -1;
        rqsort(a + i * elt_size, len - i < run ? len - i : run, elt_size, cmp, opaque);
    }
    tmp = js_malloc(ctx, len * elt_size);
    if (!tmp)
        return -1;
    src = a;
    dst = tmp;
    next_poll = run;
    for (width = run; width < len; width *= 2) {
        for (i = 0; i < len; i += 2 * width) {
            l = i;
            m = len - i < width ? len : i + width;
            r = len - i < 2 * width ? len : i + 2 * width;
            k = m;
            for (t = dst + i * elt_size; l < m || k < r; t += elt_size) {
                if (--next_poll == 0) {
                    next_poll = run;
                    if (__js_poll_interrupts(ctx)) {
                        js_free(ctx, tmp);
                        return -1;
                    }
                }
                if (k >= r || (l < m && cmp(src + l * elt_size, src + k * elt_size, opaque) <= 0)) {
                    memcpy(t, src + l * elt_size, elt_size);
                    l++;
                } else {
                    memcpy(t, src + k * elt_size, elt_size);
                    k++;
                }
            }
        }
        t = src;
        src = dst;
        dst = t;
    }
    if (src != a)
        memcpy(a, src, len * elt_size);
    js_free(ctx, tmp);
    return 0;
}
]])
  orv_qjs_patch("${ta_sort_head}" "${ta_sort_runs}${ta_sort_head}")
  set(ta_sort_call [[
            rqsort(p->u.array.u.ptr, len, elt_size, cmpfun, &tsc);
            if (tsc.exception)
                return JS_EXCEPTION;]])
  set(ta_sort_polled_call [[
            if (orv_TA_sort_polled(ctx, p->u.array.u.ptr, len, elt_size, cmpfun, &tsc))
                return JS_EXCEPTION;]])
  orv_qjs_patch("${ta_sort_call}" "${ta_sort_polled_call}")
  if(NOT orv_qjs_text_ok)
    message(WARNING "QuickJS's index accessors have changed: its built-ins are not polled for the script deadline")
    set(orv_qjs_polled_dir "" PARENT_SCOPE)
    return()
  endif()
  # Written only when it changes, so a new configure does not rebuild the engine.
  file(WRITE ${out_dir}/quickjs.c.new "${orv_qjs_text}")
  configure_file(${out_dir}/quickjs.c.new ${out_dir}/quickjs.c COPYONLY)
  set(orv_qjs_polled_dir ${out_dir} PARENT_SCOPE)
endfunction()
