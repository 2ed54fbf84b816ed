/*
 * Takes a snapshot of what a script's globals can reach and later puts it back into the same
 * objects. The work is done by two functions, keep and restore, made from the embedded JavaScript
 * source; the native helpers give that source what plain JavaScript can't reach, such as captured
 * variables and private fields. JsKeeper::install must run before the script does, then keep, then
 * restore as often as needed, and release at the end. There is one snapshot at a time: it lives
 * inside the two functions, and a new keep replaces it.
 */
#include "script/js/js_keeper.hpp"

#include <string>

#include "script/js/js_values.hpp"
#include "script/js/quickjs_access.h"

namespace orv::script::js {

namespace {

// Made once per session before the script runs, so the intrinsics it holds
// are the originals whatever the script later changes. It never reads a
// property through a getter and never calls a proxy.
constexpr std::string_view kKeeperSource =
    R"JS((function (lexicals, kindOf, captured, setCaptured, arrayCopy, arrayObjects, arrayRestore, privates, setPrivates,
            limit) {
  "use strict";
  const R = Reflect, ownKeys = R.ownKeys, getDesc = R.getOwnPropertyDescriptor, define = R.defineProperty,
    remove = R.deleteProperty, protoOf = R.getPrototypeOf, setProto = R.setPrototypeOf, apply = R.apply;
  const isFrozen = Object.isFrozen, same = Object.is, hasOwn = Object.prototype.hasOwnProperty, SetC = Set, setHas = Set.prototype.has, setAdd = Set.prototype.add,
    setDelete = Set.prototype.delete, setClear = Set.prototype.clear, setForEach = Set.prototype.forEach;
  const mapForEach = Map.prototype.forEach, mapSet = Map.prototype.set, mapClear = Map.prototype.clear;
  const getTime = Date.prototype.getTime, setTime = Date.prototype.setTime;
  const bufSlice = ArrayBuffer.prototype.slice, bufLength = getDesc(ArrayBuffer.prototype, "byteLength").get;
  const U8 = Uint8Array, typedProto = protoOf(U8.prototype), u8Set = typedProto.set;
  const typedBuffer = getDesc(typedProto, "buffer").get, viewBuffer = getDesc(DataView.prototype, "buffer").get;
  const global = globalThis, uninit = {};
  const library = new SetC();
  const initial = ownKeys(global);
  for (let i = 0; i < initial.length; i++) apply(setAdd, library, [initial[i]]);
  apply(setDelete, library, ["state"]);
  const GLOBAL = -1, ARRAY = 1, CLOSURE = 2, MAP = 3, SET = 4, DATE = 5, BUFFER = 6, VIEW = 7, OPAQUE = 8;
  let kept = [];

  // A record: [object, kind, keys, descriptors (a plain array: its length),
  // key set, prototype, extra, key count, last key, a plain array's elements,
  // private fields as key, value pairs].
  function keep() {
    kept = [];
    const seen = new SetC(), todo = [], out = [];
    let count = 0;
    const visit = (v) => {
      if (v !== null && (typeof v === "object" || typeof v === "function") && !apply(setHas, seen, [v])) {
        apply(setAdd, seen, [v]);
        todo[todo.length] = v;
      }
    };
    const record = (o, kind, extra) => {
      const vals = kind === ARRAY ? arrayCopy(o) : undefined;
      if (vals !== undefined) {
        // A plain array keeps its elements alone.
        const refs = arrayObjects(vals);
        for (let i = 0; i < refs.length; i++) visit(refs[i]);
        count += vals.length;
        return [o, kind, null, [o.length], null, protoOf(o), extra, 0, undefined, vals];
      }
      const all = ownKeys(o), n = all.length;
      const rec = [o, kind, null, null, null, protoOf(o), extra, n, n > 0 ? all[n - 1] : undefined, null];
      count += n;
      const keys = [], descs = [], names = new SetC();
      for (let i = 0; i < n; i++) {
        const k = all[i];
        if (kind === GLOBAL && apply(setHas, library, [k])) continue;
        const d = getDesc(o, k);
        keys[keys.length] = k;
        descs[descs.length] = d;
        apply(setAdd, names, [k]);
        visit(d.value);
        visit(d.get);
        visit(d.set);
      }
      rec[2] = keys;
      rec[3] = descs;
      rec[4] = names;
      const hidden = privates(o);
      if (hidden !== undefined) {
        for (let i = 1; i < hidden.length; i += 2) visit(hidden[i]);
        count += hidden.length / 2;
        rec[10] = hidden;
      }
      return rec;
    };
    apply(setAdd, seen, [global]);
    out[out.length] = record(global, GLOBAL, null);
    visit(lexicals());
    for (let t = 0; t < todo.length; t++) {
      if (count > limit) return false;
      const o = todo[t], kind = kindOf(o);
      if (kind === OPAQUE) continue;
      if (kind === VIEW) {
        try { visit(apply(typedBuffer, o, [])); } catch (e) { visit(apply(viewBuffer, o, [])); }
        continue;
      }
      let extra = null;
      if (kind === CLOSURE) {
        extra = captured(o, uninit);
        for (let i = 0; i < extra.length; i++) visit(extra[i]);
        count += extra.length;
      } else if (kind === MAP || kind === SET) {
        extra = [];
        apply(kind === MAP ? mapForEach : setForEach, o, [(v, k) => {
          extra[extra.length] = k;
          extra[extra.length] = v;
          visit(k);
          visit(v);
        }]);
        count += extra.length;
      } else if (kind === DATE) {
        extra = apply(getTime, o, []);
      } else if (kind === BUFFER) {
        try {
          extra = apply(bufSlice, o, [0]);
          count += apply(bufLength, o, []) / 16;
        } catch (e) {
          extra = null;
        }
      }
      if (isFrozen(o)) {
        // Nothing of its own can change; what it refers to still can.
        const all = ownKeys(o);
        for (let i = 0; i < all.length; i++) {
          const d = getDesc(o, all[i]);
          visit(d.value);
          visit(d.get);
          visit(d.set);
        }
        count += all.length;
        if (extra !== null) out[out.length] = [o, kind, null, null, null, undefined, extra, 0, undefined, null];
        continue;
      }
      out[out.length] = record(o, kind, extra);
    }
    if (count > limit) return false;
    kept = out;
    return true;
  }

  function restoreOwn(rec) {
    const o = rec[0], kind = rec[1], descs = rec[3], vals = rec[9];
    if (vals !== null) {
      if (arrayRestore(o, vals, descs[0])) return;
      // No longer plain: its own keys go, its elements come back one by one.
      const now = ownKeys(o);
      for (let i = 0; i < now.length; i++) if (now[i] !== "length") remove(o, now[i]);
      for (let i = 0; i < vals.length; i++) o[i] = vals[i];
      o.length = descs[0];
      return;
    }
    if (rec[10] !== undefined) setPrivates(o, rec[10]);
    const keys = rec[2], names = rec[4];
    // Keys come in the order they were added: the same count and the same
    // last key mean none was added since (a deleted one comes back below).
    const now = ownKeys(o);
    if (now.length !== rec[7] || now[now.length - 1] !== rec[8]) {
      for (let i = 0; i < now.length; i++) {
        const k = now[i];
        if (!apply(setHas, names, [k]) && !(kind === GLOBAL && apply(setHas, library, [k]))) remove(o, k);
      }
    }
    for (let i = 0; i < keys.length; i++) {
      const k = keys[i], d = descs[i];
      if (d.get === undefined && d.set === undefined && apply(hasOwn, o, [k]) && same(o[k], d.value)) continue;
      define(o, k, d);
    }
  }

  function restore() {
    for (let r = 0; r < kept.length; r++) {
      const rec = kept[r], o = rec[0], kind = rec[1], extra = rec[6];
      try {
        if (rec[3] !== null) {
          restoreOwn(rec);
          if (kind !== GLOBAL && protoOf(o) !== rec[5]) setProto(o, rec[5]);
        }
        if (kind === CLOSURE) {
          setCaptured(o, extra, uninit);
        } else if (kind === MAP) {
          apply(mapClear, o, []);
          for (let i = 0; i < extra.length; i += 2) apply(mapSet, o, [extra[i], extra[i + 1]]);
        } else if (kind === SET) {
          apply(setClear, o, []);
          for (let i = 0; i < extra.length; i += 2) apply(setAdd, o, [extra[i]]);
        } else if (kind === DATE) {
          apply(setTime, o, [extra]);
        } else if (kind === BUFFER && extra !== null) {
          if (apply(bufLength, o, []) === apply(bufLength, extra, [])) apply(u8Set, new U8(o), [new U8(extra)]);
        }
      } catch (e) {
        // Made unchangeable since (frozen, detached): nothing more can be put back.
      }
    }
  }

  return [keep, restore];
}))JS";

// Top-level let, const and class names are not properties of globalThis, so listing the global's
// keys would miss them. keep() visits this object as one more starting point.
JSValue keeper_lexicals(JSContext* ctx, JSValueConst, int, JSValueConst*) { return orv_qjs_global_lexicals(ctx); }

// The numbers returned must agree with the constants ARRAY to OPAQUE, 1 to 8, in the source above;
// a kind outside them is handled as an ordinary object with keys. For OPAQUE neither the object
// nor what it refers to is kept, and for VIEW just the underlying buffer is.
JSValue keeper_kind(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
    return JS_NewInt32(ctx, orv_qjs_object_kind(argv[0]));
}

// Lists a closure's captured variables by slot, so entry 2 is slot 2. keeper_set_captured relies
// on the same numbering. Without this, a counter held in a closure would keep its later value
// after a restore.
JSValue keeper_captured(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
    const int n = orv_qjs_captured_count(argv[0]);
    JSValue list = JS_NewArray(ctx);
    if (JS_IsException(list)) return list;
    for (int i = 0; i < n; ++i) {
        JSValue v = orv_qjs_captured_get(ctx, argv[0], i);
        // A let or const not yet reached has no value JavaScript may hold, so the marker object in
        // argv[1] takes its place. The arguments are borrowed, and storing uses up a reference,
        // hence the duplicate.
        if (JS_IsUninitialized(v)) v = JS_DupValue(ctx, argv[1]);
        // The store releases v even when it fails, so just the list is left to free.
        if (JS_SetPropertyUint32(ctx, list, std::uint32_t(i), v) < 0) {
            JS_FreeValue(ctx, list);
            return JS_EXCEPTION;
        }
    }
    return list;
}

// An undefined result tells record() that the array isn't plain, and it then falls back to keeping
// keys and descriptors one by one.
JSValue keeper_array_copy(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
    return orv_qjs_array_copy(ctx, argv[0]);
}

// Works on the copy made by keeper_array_copy and supplies the elements that record() goes on to
// visit, so that what an array refers to is kept as well.
JSValue keeper_array_objects(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
    return orv_qjs_array_objects(ctx, argv[0]);
}

// Answers true when the elements were put back in one go. On false, restoreOwn deletes the array's
// keys except length, then assigns the elements singly and sets the length last.
JSValue keeper_array_restore(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
    std::uint32_t len = 0;
    if (JS_ToUint32(ctx, &len, argv[2]) < 0) return JS_EXCEPTION;
    const int r = orv_qjs_array_restore(ctx, argv[0], argv[1], len);
    if (r < 0) return JS_EXCEPTION;
    return JS_NewBool(ctx, r > 0);
}

// The private fields (#name) of an object as [key, value, ...]; undefined when none.
JSValue keeper_privates(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
    // JS_GetOwnPropertyNames throws on something that isn't an object, so that case is answered
    // first.
    if (!JS_IsObject(argv[0])) return JS_UNDEFINED;
    JSPropertyEnum* tab = nullptr;
    std::uint32_t n = 0;
    if (JS_GetOwnPropertyNames(ctx, &tab, &n, argv[0], JS_GPN_PRIVATE_MASK) < 0) return JS_EXCEPTION;
    // Undefined lets record() leave the private slot of its record unset, and restoreOwn then
    // skips setPrivates for that object.
    if (n == 0) {
        JS_FreePropertyEnum(ctx, tab, n);
        return JS_UNDEFINED;
    }
    JSValue list = JS_NewArray(ctx);
    // Counts slots, two per field: two fields fill slots 0 to 3, with keys at the even ones and
    // values at the odd ones. record() visits the odd slots, and keeper_set_privates steps in
    // pairs.
    std::uint32_t k = 0;
    // A list that couldn't be made skips the loop but still reaches the freeing of the name table
    // below.
    bool failed = JS_IsException(list);
    for (std::uint32_t i = 0; i < n && !failed; ++i) {
        JSValue v = JS_GetProperty(ctx, argv[0], tab[i].atom);
        failed = JS_IsException(v) || JS_SetPropertyUint32(ctx, list, k++, JS_AtomToValue(ctx, tab[i].atom)) < 0 ||
                 JS_SetPropertyUint32(ctx, list, k++, v) < 0;
    }
    // The table and its atoms belong to this function, so they are freed before the outcome is
    // looked at.
    JS_FreePropertyEnum(ctx, tab, n);
    if (failed) {
        JS_FreeValue(ctx, list);
        return JS_EXCEPTION;
    }
    return list;
}

// Puts back the private fields that differ; methods and brands never do.
JSValue keeper_set_privates(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
    // Expects the list that keeper_privates made for this same object, key first and value second.
    std::int64_t len = 0;
    if (JS_GetLength(ctx, argv[1], &len) < 0) return JS_EXCEPTION;
    for (std::int64_t i = 0; i + 1 < len; i += 2) {
        JSValue key = JS_GetPropertyInt64(ctx, argv[1], i);
        // The atom holds its own reference to the private name, so the key can be released at
        // once.
        JSAtom atom = JS_ValueToAtom(ctx, key);
        JS_FreeValue(ctx, key);
        if (atom == JS_ATOM_NULL) return JS_EXCEPTION;
        JSValue want = JS_GetPropertyInt64(ctx, argv[1], i + 1);
        // Reads the present value so that unchanged fields are not written. Methods and brands
        // must not be written at all, and being equal is what passes them over. A field holding
        // NaN never equals itself and is simply written again with the same value.
        JSValue now = JS_GetProperty(ctx, argv[0], atom);
        int r = 0;
        // The result is held in r instead of returning here, so the two values and the atom are
        // released on every path. JS_SetProperty uses up the value it is given, which is why
        // `want` is duplicated for it.
        if (JS_IsException(now)) r = -1;
        else if (!JS_IsStrictEqual(ctx, now, want)) r = JS_SetProperty(ctx, argv[0], atom, JS_DupValue(ctx, want));
        JS_FreeValue(ctx, now);
        JS_FreeValue(ctx, want);
        JS_FreeAtom(ctx, atom);
        if (r < 0) return JS_EXCEPTION;
    }
    return JS_UNDEFINED;
}

// The reverse of keeper_captured, with the closure, its saved list and the marker as arguments. It
// writes into the existing variables, so other closures that share one see the old value too.
JSValue keeper_set_captured(JSContext* ctx, JSValueConst, int, JSValueConst* argv) {
    const int n = orv_qjs_captured_count(argv[0]);
    for (int i = 0; i < n; ++i) {
        // This reference is owned here: it is freed when the value is the marker and handed on to
        // the setter otherwise. A variable saved as the marker is left as it now is.
        JSValue v = JS_GetPropertyUint32(ctx, argv[1], std::uint32_t(i));
        if (JS_IsException(v)) return v;
        if (JS_IsStrictEqual(ctx, v, argv[2])) JS_FreeValue(ctx, v);  // was not yet initialised
        else orv_qjs_captured_set(ctx, argv[0], i, v);
    }
    return JS_UNDEFINED;
}

}  // namespace

// Compiles the source, calls it once with the helpers and stores the two functions it returns. It
// has to run before the script, because the source collects Reflect, Set, Map and the other
// built-ins at that moment, and `library` is the list of global names that exist then. Those names
// are later neither kept nor removed, except `state`, which is taken off the list.
ScriptResult<void> JsKeeper::install(JSContext* ctx, std::string_view name) {
    // JS_Eval needs text with an ending zero, which a string_view doesn't promise.
    const std::string source(kKeeperSource);
    // The source is a function in parentheses, so evaluating it gives the function itself. Nothing
    // in its body runs until the JS_Call below.
    JSValue factory = JS_Eval(ctx, source.c_str(), source.size(), "<keeper>", JS_EVAL_TYPE_GLOBAL);
    if (JS_IsException(factory)) return std::unexpected(js_error_text(ctx, name));
    // The order must match the parameter list at the top of the source, since the helpers are
    // passed by position. The last one is the limit on how much keep() may count: keys, array
    // elements, captured variables, and keys and values of maps and sets, with a buffer counting
    // one per 16 bytes, so 1600 bytes count as 100.
    JSValue args[10] = {JS_NewCFunction(ctx, keeper_lexicals, "lexicals", 0),
                        JS_NewCFunction(ctx, keeper_kind, "kindOf", 1),
                        JS_NewCFunction(ctx, keeper_captured, "captured", 2),
                        JS_NewCFunction(ctx, keeper_set_captured, "setCaptured", 3),
                        JS_NewCFunction(ctx, keeper_array_copy, "arrayCopy", 1),
                        JS_NewCFunction(ctx, keeper_array_objects, "arrayObjects", 1),
                        JS_NewCFunction(ctx, keeper_array_restore, "arrayRestore", 3),
                        JS_NewCFunction(ctx, keeper_privates, "privates", 1),
                        JS_NewCFunction(ctx, keeper_set_privates, "setPrivates", 2),
                        JS_NewFloat64(ctx, double(kValueBudgetBytes / kValueNodeCost))};
    JSValue pair = JS_Call(ctx, factory, JS_UNDEFINED, 10, args);
    // JS_Call only borrows its arguments, so they and the factory are freed here, ahead of the
    // check, for success and failure alike.
    for (JSValue& a : args) JS_FreeValue(ctx, a);
    JS_FreeValue(ctx, factory);
    if (JS_IsException(pair)) return std::unexpected(js_error_text(ctx, name));
    // The source returns [keep, restore], so the indexes follow that order. These references are
    // held until release().
    keep_ = JS_GetPropertyUint32(ctx, pair, 0);
    restore_ = JS_GetPropertyUint32(ctx, pair, 1);
    JS_FreeValue(ctx, pair);
    if (!JS_IsFunction(ctx, keep_) || !JS_IsFunction(ctx, restore_))
        return std::unexpected(
            js_error_text(ctx, name, "Couldn't start JavaScript: the state keeper could not be made"));
    return {};
}

// Walks from the globals and the top-level names through everything they refer to, recording each
// object once, so cycles end. A frozen object has no keys recorded, but what it refers to is still
// followed. The previous snapshot is dropped at the start, so after a failure there is none, and a
// restore would change nothing.
ScriptResult<void> JsKeeper::keep(JSContext* ctx, std::string_view name) {
    JSValue r = JS_Call(ctx, keep_, JS_UNDEFINED, 0, nullptr);
    if (JS_IsException(r)) return std::unexpected(js_error_text(ctx, name));
    // False means the count went over the limit given at install; it is reported as a value that
    // is too large.
    const bool whole = JS_ToBool(ctx, r);
    JS_FreeValue(ctx, r);
    if (!whole) return std::unexpected(ScriptError{std::string(kValueTooLarge), 0});
    return {};
}

// Puts values back into the objects themselves, so references the script holds stay valid. With
// {a: 1} kept and {a: 2, b: 3} found, the key count differs, so b is removed, and then a is set to
// 1 again. The source catches errors for each object separately: one that was frozen since the
// snapshot keeps what can't be changed, and the rest are still restored. The snapshot is not used
// up, so restoring again is possible.
ScriptResult<void> JsKeeper::restore(JSContext* ctx, std::string_view name) {
    JSValue r = JS_Call(ctx, restore_, JS_UNDEFINED, 0, nullptr);
    if (JS_IsException(r)) return std::unexpected(js_error_text(ctx, name));
    JS_FreeValue(ctx, r);
    return {};
}

// Must run while the context is still alive. Setting both to undefined makes a second call
// harmless, since freeing undefined does nothing.
void JsKeeper::release(JSContext* ctx) {
    JS_FreeValue(ctx, keep_);
    JS_FreeValue(ctx, restore_);
    keep_ = restore_ = JS_UNDEFINED;
}

}  // namespace orv::script::js
