# QuickJS polls its interrupt handler in the interpreter loop and in a few
# built-ins, but not in the loops of the others that walk an object's indexes
# one by one (join, reverse, copyWithin, fill, sort, String.raw over a length
# of 2^53), nor in the comparisons of a sort without a comparator function.
# The copy of quickjs.c made here polls it in the four index accessors those
# loops share and in that comparison, so a script's deadline holds there too.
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
