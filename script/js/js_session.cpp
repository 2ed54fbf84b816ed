// A JavaScript or TypeScript script session on QuickJS: set-up with the
// host's globals, the per-bar call, the `state` hand-over and the host
// functions the script reaches the application through.
#include <quickjs.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <expected>
#include <initializer_list>

#include <fmt/format.h>

#include "base/script_memory.hpp"

#include "script/color.hpp"
#include "series/color.hpp"
#include "script/host.hpp"
#include "script/js/js_host_fns.hpp"
#include "script/js/js_keeper.hpp"
#include "script/js/js_maker.hpp"
#include "script/js/js_values.hpp"
#include "script/js/strip_typescript.hpp"
#include "script/js/ta_sites.hpp"

namespace orv::script::js {

namespace {

// Runs a trading script in a QuickJS runtime of its own and turns whatever goes wrong there into a
// ScriptError. The maker strips TypeScript if asked, then builds a session whose set-up installs
// the globals, evaluates the script once and finds its entry function; after that each bar fills
// one bar object and calls that function with it. Allocator callbacks and the interrupt handler
// work on the session's memory counters and deadline, which the error paths read afterwards to
// choose the message. A deadline therefore has to be armed, and the refusal mark cleared, before
// script code runs.
constexpr std::size_t kStackLimit = 1'048'576;
constexpr std::string_view kNoEntry = "Define the function that runs on every bar: function onBar(bar) { … }";

// The order is a contract with run_bar, which fills these by position: 0 to 10 are numbers, taken
// from its own array in the same order, and 11 to 13 are the booleans. A field added or moved here
// needs the same change there and in each place that says 14.
constexpr const char* kBarFields[14] = {"time", "open",  "high",  "low",   "close",   "volume",     "hl2",
                                        "hlc3", "ohlc4", "hlcc4", "index", "is_last", "is_forming", "is_new_session"};

// The runtime's allocator: the memory limit, the session's share of the
// process's script memory, and a mark when an allocation was refused, so that
// a failure in the wake of the limit reads as the memory text even when the
// engine could not build its own error object.
struct MemoryState {
    // Counts what malloc really set aside, not what was asked for: a request for 20 bytes may add
    // 24. It can therefore end slightly above a total that memory_room approved.
    std::size_t used = 0;
    std::size_t limit = kEngineMemoryLimit;
    bool refused = false;
    base::ScriptMemoryGrant grant;
};
// Whether the runtime may hold `total` bytes: within its limit and its share.
bool memory_room(MemoryState* m, std::size_t total) {
    // The limit is tested first, so a request past it never asks the grant to grow. The grant is
    // asked to cover the new total only when the share already held is too small, which keeps the
    // common allocation to two comparisons.
    return total <= m->limit && (total <= m->grant.bytes() || m->grant.cover(total, m->limit));
}
// Room is checked with the requested size but the usable size is what gets counted, so that
// mem_free, which can only ask the allocator for the usable size, subtracts exactly what was added
// here.
void* mem_malloc(void* opaque, std::size_t size) {
    auto* m = static_cast<MemoryState*>(opaque);
    if (!memory_room(m, m->used + size)) {
        m->refused = true;
        return nullptr;
    }
    void* p = std::malloc(size);
    if (p) m->used += malloc_usable_size(p);
    return p;
}
void* mem_calloc(void* opaque, std::size_t count, std::size_t size) {
    auto* m = static_cast<MemoryState*>(opaque);
    // The division comes before the product so that count * size can't wrap round to a small
    // number. With a limit of 100, 40 used and a size of 8, 60 / 8 gives 7, so a count of 8 is
    // refused without multiplying. The min keeps the subtraction from wrapping when used has gone
    // past the limit, and the test for zero size keeps the division defined.
    if (size != 0 &&
        (count > (m->limit - std::min(m->used, m->limit)) / size || !memory_room(m, m->used + count * size))) {
        m->refused = true;
        return nullptr;
    }
    void* p = std::calloc(count, size);
    if (p) m->used += malloc_usable_size(p);
    return p;
}
void mem_free(void* opaque, void* ptr) {
    if (!ptr) return;
    auto* m = static_cast<MemoryState*>(opaque);
    // The size has to be read before the block is freed; afterwards the pointer may no longer be
    // asked about.
    m->used -= malloc_usable_size(ptr);
    std::free(ptr);
    // A runtime that freed most of what it held gives its share back.
    if (m->grant.bytes() > 2 * m->used + base::kScriptMemoryChunk) [[unlikely]]
        m->grant.trim(m->used);
}
void* mem_realloc(void* opaque, void* ptr, std::size_t size) {
    auto* m = static_cast<MemoryState*>(opaque);
    const std::size_t old = ptr ? malloc_usable_size(ptr) : 0;
    if (size == 0) {
        mem_free(opaque, ptr);
        return nullptr;
    }
    // Only growth is checked, with the old block taken out of the total first: with 100 used,
    // growing a block of 32 to 48 asks for 116. A shrinking block is let through even when the
    // session is at its limit. On refusal the old block stays valid and counted, as realloc's
    // contract requires.
    if (size > old && !memory_room(m, m->used - old + size)) {
        m->refused = true;
        return nullptr;
    }
    void* p = std::realloc(ptr, size);
    if (!p) return nullptr;
    m->used = m->used - old + malloc_usable_size(p);
    return p;
}
std::size_t mem_usable(const void* p) { return malloc_usable_size(const_cast<void*>(p)); }
const JSMallocFunctions kMallocFunctions = {mem_calloc, mem_malloc, mem_free, mem_realloc, mem_usable};

// QuickJS calls this from time to time while it runs script code, and a non-zero answer ends the
// run with an exception the script can't catch. Long work inside a single built-in may go by
// without a call, which is why normalize has a bound of its own.
int js_interrupt(JSRuntime*, void* opaque) { return static_cast<Deadline*>(opaque)->passed() ? 1 : 0; }

// String.prototype.normalize works through its whole text in one call that
// never looks at the deadline (near a second per million characters), so it
// takes texts up to a length that fits in a bar. The original is data[0].
constexpr std::int64_t kMaxNormalizeLength = 1 << 20;
JSValue bounded_normalize(JSContext* ctx, JSValueConst this_val, int argc, JSValueConst* argv, int,
                          JSValueConst* data) {
    // Converting undefined or null would give the texts "undefined" and "null" and normalize
    // those. Handing them on unconverted lets the original raise its own TypeError.
    if (JS_IsUndefined(this_val) || JS_IsNull(this_val)) return JS_Call(ctx, data[0], this_val, argc, argv);
    // The receiver is converted once, and that same string is both measured and passed on. Passing
    // this_val instead would run an object's toString a second time, and it could then return a
    // longer text than the one measured.
    JSValue text = JS_ToString(ctx, this_val);
    if (JS_IsException(text)) return text;
    std::int64_t len = 0;
    if (JS_GetLength(ctx, text, &len) < 0) {
        JS_FreeValue(ctx, text);
        return JS_EXCEPTION;
    }
    // A text of exactly 1,048,576 characters still goes through; one more raises a RangeError,
    // which the script can catch. Length is JavaScript's own, in UTF-16 units, so a character
    // outside the basic plane counts as two.
    JSValue r = len > kMaxNormalizeLength ? JS_ThrowRangeError(ctx, "normalize() takes texts of at most %d characters",
                                                               int(kMaxNormalizeLength))
                                          : JS_Call(ctx, data[0], text, argc, argv);
    JS_FreeValue(ctx, text);
    return r;
}

// The runtime and context hold plain pointers to memory_, data_ and deadline_, so a session must
// stay at one address from setup until it is destroyed. JsMaker keeps it on the heap for that.
class JsSession final : public ScriptEngine {
public:
    // Atoms and the keeper's values belong to the context and must go before it, and the context
    // before the runtime. The members are destroyed only after this body, so memory_ is still
    // there for the frees that the runtime makes on its way out. The null tests let a session
    // whose setup stopped half way be destroyed too.
    ~JsSession() override {
        if (ctx_) {
            for (JSAtom a : bar_atoms_) JS_FreeAtom(ctx_, a);
            if (entry_atom_ != JS_ATOM_NULL) JS_FreeAtom(ctx_, entry_atom_);
            if (state_atom_ != JS_ATOM_NULL) JS_FreeAtom(ctx_, state_atom_);
            if (bar_atom_ != JS_ATOM_NULL) JS_FreeAtom(ctx_, bar_atom_);
            keeper_.release(ctx_);
            JS_FreeContext(ctx_);
        }
        if (rt_) JS_FreeRuntime(rt_);
    }

    ScriptResult<void> setup(std::string_view source, std::string_view name, std::shared_ptr<HostCell> host,
                             const ScriptSymbol& symbol) {
        name_ = std::string(name);
        data_.host = std::move(host);
        // Set before the runtime is created, because creating it already allocates through
        // memory_.
        memory_.limit = engine_budgets().memory;
        rt_ = JS_NewRuntime2(&kMallocFunctions, &memory_);
        if (!rt_) return fail_start("the runtime could not be created");
        JS_SetMaxStackSize(rt_, kStackLimit);
        // Atomics.wait would block the thread past any deadline.
        JS_SetCanBlock(rt_, false);
        JS_SetInterruptHandler(rt_, js_interrupt, &deadline_);
        ctx_ = JS_NewContext(rt_);
        if (!ctx_) return fail_start("the context could not be created");
        JS_SetContextOpaque(ctx_, &data_);
        // One load budget covers the globals, the keeper's installation and the script's top-level
        // code together; it is not armed again in between.
        deadline_.arm(engine_budgets().load_ns);
        if (auto r = install_globals(symbol); !r) return r;
        // Has to stand between the globals and the evaluation: the keeper takes what exists at
        // this moment as not the script's, so installing it after JS_Eval would count the script's
        // own globals among the libraries'.
        if (auto r = keeper_.install(ctx_, name_); !r) return r;
        // Both texts go to JS_Eval as C strings, where a NUL would end the name early.
        if (source.find('\0') != std::string_view::npos || name_.find('\0') != std::string::npos)
            return std::unexpected(
                ScriptError{"The script's text contains a NUL character, which JavaScript can't read.", 0});
        std::string text = mark_ta_call_sites(source);
        JSValue r = JS_Eval(ctx_, text.c_str(), text.size(), name_.c_str(), JS_EVAL_TYPE_GLOBAL);
        if (JS_IsException(r)) return std::unexpected(error_text());
        JS_FreeValue(ctx_, r);
        // onBar is tried first and wins when both names hold functions. A name that is missing or
        // holds something else is passed over.
        for (const char* entry : {"onBar", "on_bar"}) {
            JSValue global = JS_GetGlobalObject(ctx_);
            JSValue f = JS_GetPropertyStr(ctx_, global, entry);
            JS_FreeValue(ctx_, global);
            // A getter behind the name may throw. The exception is taken and dropped so that the
            // second name is still tried and no stale error is left pending for a later call.
            if (JS_IsException(f)) JS_FreeValue(ctx_, JS_GetException(ctx_));
            bool callable = JS_IsFunction(ctx_, f);
            JS_FreeValue(ctx_, f);
            if (callable) {
                entry_atom_ = JS_NewAtom(ctx_, entry);
                break;
            }
        }
        if (entry_atom_ == JS_ATOM_NULL) return std::unexpected(ScriptError{std::string(kNoEntry), 0});
        // The names are interned once here so that each bar sets its fields without building a
        // string or looking one up. The destructor releases them.
        for (std::size_t i = 0; i < 14; ++i) bar_atoms_[i] = JS_NewAtom(ctx_, kBarFields[i]);
        state_atom_ = JS_NewAtom(ctx_, "state");
        bar_atom_ = JS_NewAtom(ctx_, "__orvantis_bar");
        return {};
    }

    ScriptResult<void> run_bar(const ScriptBar& bar) override {
        // The stack limit is measured from the calling thread's stack, and a
        // session may be stepped by another thread than the one that made it.
        JS_UpdateStackTop(rt_);
        arm_bar(deadline_);
        JSValue global = JS_GetGlobalObject(ctx_);
        // The function is looked up again on each bar, so a script that assigns a new onBar while
        // running gets the new one from the next bar on.
        JSValue f = JS_GetProperty(ctx_, global, entry_atom_);
        if (JS_IsException(f)) {
            JS_FreeValue(ctx_, global);
            return std::unexpected(js_error_text(ctx_, name_));
        }
        if (!JS_IsFunction(ctx_, f)) {
            JS_FreeValue(ctx_, f);
            JS_FreeValue(ctx_, global);
            return std::unexpected(ScriptError{"onBar is no longer a function, so no bar can run.", 0});
        }
        // The same object is reused for each bar, which saves an allocation; a script that stores
        // `bar` itself will see the stored object change on the next bar. As the script can reach
        // this global and replace it, what comes back is checked before use.
        JSValue obj = JS_GetProperty(ctx_, global, bar_atom_);
        JS_FreeValue(ctx_, global);
        if (!JS_IsObject(obj)) {
            JS_FreeValue(ctx_, obj);
            JS_FreeValue(ctx_, f);
            if (JS_HasException(ctx_)) return std::unexpected(js_error_text(ctx_, name_));
            return std::unexpected(ScriptError{"__orvantis_bar is no longer an object, so no bar can run.", 0});
        }
        const double nums[11] = {bar.time, bar.open, bar.high,  bar.low,   bar.close, bar.volume,
                                 bar.hl2,  bar.hlc3, bar.ohlc4, bar.hlcc4, bar.index};
        for (std::size_t i = 0; i < 14; ++i) {
            JSValue v = i < 11 ? JS_NewNumber(ctx_, nums[i])
                               : JS_NewBool(ctx_, i == 11   ? bar.is_last
                                                  : i == 12 ? bar.is_forming
                                                            : bar.is_new_session);
            // JS_SetProperty takes over v whether it succeeds or not, so v is not freed here. It
            // can fail because the script may have frozen the object or given it a throwing
            // setter.
            if (JS_SetProperty(ctx_, obj, bar_atoms_[i], v) < 0) {
                JS_FreeValue(ctx_, obj);
                JS_FreeValue(ctx_, f);
                return std::unexpected(js_error_text(ctx_, name_));
            }
        }
        // A refusal that the script caught in an earlier bar leaves the mark set. Without this
        // reset, an unrelated error in this bar would be reported as running out of memory.
        memory_.refused = false;
        // The call borrows f and obj, so both are still owned here and are freed whatever the
        // result. The function's return value is ignored.
        JSValue r = JS_Call(ctx_, f, JS_UNDEFINED, 1, &obj);
        JS_FreeValue(ctx_, obj);
        JS_FreeValue(ctx_, f);
        if (JS_IsException(r)) {
            // Let the garbage collector give back what the failed bar held.
            ScriptError e = error_text();
            JS_RunGC(rt_);
            return std::unexpected(std::move(e));
        }
        JS_FreeValue(ctx_, r);
        return {};
    }

    ScriptResult<ScriptValue> get_state() override {
        JS_UpdateStackTop(rt_);
        JSValue global = JS_GetGlobalObject(ctx_);
        JSValue st = JS_GetProperty(ctx_, global, state_atom_);
        JS_FreeValue(ctx_, global);
        if (JS_IsException(st)) return std::unexpected(js_error_text(ctx_, name_));
        if (JS_IsObject(st) && !JS_IsArray(st)) {
            JSPropertyEnum* tab = nullptr;
            std::uint32_t n = 0;
            // A plain object without enumerable string keys is answered as an empty map here and
            // skips the conversion. Arrays are left out of this shortcut so that an empty array
            // isn't turned into a map.
            if (JS_GetOwnPropertyNames(ctx_, &tab, &n, st, JS_GPN_STRING_MASK | JS_GPN_ENUM_ONLY) == 0) {
                JS_FreePropertyEnum(ctx_, tab, n);
                if (n == 0) {
                    JS_FreeValue(ctx_, st);
                    return ScriptValue(ScriptMap{});
                }
            } else if (!absorb_exception(ctx_)) {
                JS_FreeValue(ctx_, st);
                return std::unexpected(js_error_text(ctx_, name_));
            }
        }
        ValueBudget budget;
        ScriptValue v = js_value_to_script(ctx_, st, 0, budget);
        JS_FreeValue(ctx_, st);
        // A pending exception is reported ahead of the budget. In either case the converted value
        // is dropped, so the caller never receives part of a state.
        if (JS_HasException(ctx_)) return std::unexpected(js_error_text(ctx_, name_));
        if (budget.exceeded) return std::unexpected(ScriptError{std::string(kValueTooLarge), 0});
        return v;
    }

    ScriptResult<void> set_state(const ScriptValue& value) override {
        JS_UpdateStackTop(rt_);
        // A null state becomes an empty object, so that a script can write `state.count = 1`
        // without first checking that state exists.
        JSValue v = value.is_null() ? JS_NewObject(ctx_) : script_value_to_js(ctx_, value);
        if (JS_IsException(v)) return std::unexpected(js_error_text(ctx_, name_, "The state could not be restored."));
        JSValue global = JS_GetGlobalObject(ctx_);
        // The property set takes over v, on failure as well, so only the global is released
        // afterwards.
        int r = JS_SetProperty(ctx_, global, state_atom_, v);
        JS_FreeValue(ctx_, global);
        if (r < 0) return std::unexpected(js_error_text(ctx_, name_, "The state could not be restored."));
        return {};
    }

    // Keeping and restoring each get a fresh bar deadline, apart from the one run_bar armed, so a
    // bar that used up most of its time doesn't leave too little for them.
    ScriptResult<void> keep_committed() override {
        JS_UpdateStackTop(rt_);
        arm_bar(deadline_);
        memory_.refused = false;
        return memory_checked(keeper_.keep(ctx_, name_));
    }

    ScriptResult<void> restore_committed() override {
        JS_UpdateStackTop(rt_);
        arm_bar(deadline_);
        memory_.refused = false;
        return memory_checked(keeper_.restore(ctx_, name_));
    }

private:
    // Swaps the error for the memory text when an allocation was refused on the way, and leaves a
    // success alone even if one was. The mark is cleared in both cases so that it can't colour the
    // next call.
    ScriptResult<void> memory_checked(ScriptResult<void> r) {
        if (!r && memory_.refused) r = std::unexpected(ScriptError{std::string(kTooMuchMemory), 0});
        memory_.refused = false;
        return r;
    }

    ScriptResult<void> fail_start(std::string_view why) {
        return std::unexpected(ScriptError{fmt::format("Couldn't start JavaScript: {}", why), 0});
    }

    // Takes over `value` on every path. Only the first dot splits the name: "a.b" puts b on the
    // global a, creating a if it isn't an object yet, and "a.b.c" would put a property named "b.c"
    // on a. A plain "a" replaces what was there, so it has to be installed before the names under
    // it or they are lost.
    ScriptResult<void> set_path(JSValueConst global, std::string_view dotted, JSValue value) {
        auto fail = [&] { return std::unexpected(js_error_text(ctx_, name_, "a global could not be installed")); };
        std::size_t dot = dotted.find('.');
        if (dot == std::string_view::npos) {
            if (JS_SetPropertyStr(ctx_, global, std::string(dotted).c_str(), value) < 0) return fail();
            return {};
        }
        std::string head(dotted.substr(0, dot)), tail(dotted.substr(dot + 1));
        JSValue holder = JS_GetPropertyStr(ctx_, global, head.c_str());
        if (!JS_IsObject(holder)) {
            JS_FreeValue(ctx_, holder);
            holder = JS_NewObject(ctx_);
            // Setting the property uses up one reference, and the holder is needed again below,
            // hence the duplicate. If this fails, value has not been handed to anything yet and
            // must be freed here.
            if (JS_SetPropertyStr(ctx_, global, head.c_str(), JS_DupValue(ctx_, holder)) < 0) {
                JS_FreeValue(ctx_, holder);
                JS_FreeValue(ctx_, value);
                return fail();
            }
        }
        int r = JS_SetPropertyStr(ctx_, holder, tail.c_str(), value);
        JS_FreeValue(ctx_, holder);
        if (r < 0) return fail();
        return {};
    }

    JSValue host_fn(std::string_view name) {
        // All host functions share one C callback; the index travels as the function's magic
        // number and tells js_host_fn which name was called.
        return JS_NewCFunctionData(ctx_, js_host_fn, 0, host_name_index(name), 0, nullptr);
    }

    ScriptResult<void> install_globals(const ScriptSymbol& symbol) {
        JSValue global = JS_GetGlobalObject(ctx_);
        auto done = [&](ScriptResult<void> r) {
            JS_FreeValue(ctx_, global);
            return r;
        };
        for (const auto& n : host_function_names()) {
            // These are built by hand below: plot has a callback of its own, and strategy is a
            // function that also carries its methods as properties.
            if (n == "plot" || n == "strategy" || n.starts_with("strategy.")) continue;
            if (auto r = set_path(global, n, host_fn(n)); !r) return done(r);
        }
        JSValue strat = host_fn("strategy");
        for (auto n : kBarFunctionNames) {
            if (!n.starts_with("strategy.")) continue;
            // "strategy." is nine characters long, so a name such as "strategy.xyz" is installed
            // under the key "xyz".
            std::string key(n.substr(9));
            JS_SetPropertyStr(ctx_, strat, key.c_str(), host_fn(n));
        }
        JS_SetPropertyStr(ctx_, strat, "long", JS_NewString(ctx_, "long"));
        JS_SetPropertyStr(ctx_, strat, "short", JS_NewString(ctx_, "short"));
        // This hands strat over to the global object, so it must come after the last property set
        // on it. The same goes for ta below.
        JS_SetPropertyStr(ctx_, global, "strategy", strat);
        JSValue ta = JS_NewObject(ctx_);
        for (std::size_t row = 0; row < kTaRows; ++row) {
            std::string key(kTaTable[row].name);
            // The row in kTaTable is the magic number here, so js_ta_fn has to read the same table
            // in the same order.
            JS_SetPropertyStr(ctx_, ta, key.c_str(), JS_NewCFunctionData(ctx_, js_ta_fn, 0, int(row), 0, nullptr));
        }
        JS_SetPropertyStr(ctx_, global, "plot", JS_NewCFunctionData(ctx_, js_plot_fn, 0, 0, 0, nullptr));
        JS_SetPropertyStr(ctx_, global, "ta", ta);
        // Fetched after the loop over host names, so that the colour constants join whatever that
        // loop put under `color` and don't replace it.
        JSValue color = JS_GetPropertyStr(ctx_, global, "color");
        for (const series::ColourName& c : series::kColourNames) {
            const auto rgb = c.in(series::ColourPalette::script_kit);
            if (!rgb) continue;
            // The palette gives 0xRRGGBB and color_text gets an opaque alpha byte below it:
            // 0xFF8800 becomes 0xFF8800FF. Names without a value in this palette are skipped
            // above.
            std::string key(c.name), text = color_text((*rgb << 8) | 0xFF);
            JS_SetPropertyStr(ctx_, color, key.c_str(), JS_NewStringLen(ctx_, text.data(), text.size()));
        }
        JS_FreeValue(ctx_, color);
        JSValue sym = script_value_to_js(ctx_, build_syminfo(symbol));
        if (JS_IsException(sym)) return done(std::unexpected(js_error_text(ctx_, name_)));
        JS_SetPropertyStr(ctx_, global, "syminfo", sym);
        if (auto r = bound_builtins(global); !r) return done(r);
        JS_SetPropertyStr(ctx_, global, "state", JS_NewObject(ctx_));
        JS_SetPropertyStr(ctx_, global, "__orvantis_bar", JS_NewObject(ctx_));
        // The property sets above don't check their results; one that failed by throwing leaves
        // its exception pending, and this single test turns it into a failed set-up.
        if (JS_HasException(ctx_)) return done(std::unexpected(js_error_text(ctx_, name_)));
        return done({});
    }

    // Replaces normalize before the script's first line runs, so the script finds only the bounded
    // one. The original lives on as data held by the new function, which takes its own reference,
    // so the local one is freed as usual.
    ScriptResult<void> bound_builtins(JSValueConst global) {
        JSValue string_ctor = JS_GetPropertyStr(ctx_, global, "String");
        JSValue proto = JS_GetPropertyStr(ctx_, string_ctor, "prototype");
        JSValue original = JS_GetPropertyStr(ctx_, proto, "normalize");
        JSValue bounded = JS_NewCFunctionData(ctx_, bounded_normalize, 0, 0, 1, &original);
        const int r =
            JS_DefinePropertyValueStr(ctx_, proto, "normalize", bounded, JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE);
        JS_FreeValue(ctx_, original);
        JS_FreeValue(ctx_, proto);
        JS_FreeValue(ctx_, string_ctor);
        if (r < 0) return std::unexpected(js_error_text(ctx_, name_, "a built-in could not be bounded"));
        return {};
    }

    ScriptError error_text() {
        ScriptError e = js_error_text(ctx_, name_);
        // The engine drops an interrupt in some places (a prepareStackTrace
        // that ran out of time): a run that failed past its deadline failed on it.
        if (deadline_.passed()) e.message = std::string(kTooLong);
        // Tested after the deadline so that memory wins when both apply. The mark is then cleared,
        // which ties each refusal to one reported error.
        if (memory_.refused) e.message = std::string(kTooMuchMemory);
        memory_.refused = false;
        return e;
    }

    MemoryState memory_;
    JSRuntime* rt_ = nullptr;
    JSContext* ctx_ = nullptr;
    std::string name_;
    SessionData data_;
    Deadline deadline_;
    JsKeeper keeper_;
    JSAtom entry_atom_ = JS_ATOM_NULL;
    JSAtom state_atom_ = JS_ATOM_NULL;
    JSAtom bar_atom_ = JS_ATOM_NULL;
    JSAtom bar_atoms_[14] = {};
};

// Holds nothing but the language choice, so one maker can make many sessions, each with its own
// runtime, memory count and globals.
class JsMaker final : public EngineMaker {
public:
    explicit JsMaker(bool ts) : typescript_(ts) {}
    std::string_view language() const override { return typescript_ ? "ts" : "js"; }
    ScriptResult<std::unique_ptr<ScriptEngine>> make(std::string_view source, std::string_view name,
                                                     std::shared_ptr<HostCell> host,
                                                     const ScriptSymbol& symbol) const override {
        std::string stripped;
        if (typescript_) {
            auto s = strip_typescript(source, name);
            if (!s) return std::unexpected(std::move(s.error()));
            stripped = std::move(*s);
            // From here on source is a view into stripped, which therefore has to be declared
            // outside the if and live until setup returns.
            source = stripped;
        }
        auto session = std::make_unique<JsSession>();
        // When setup fails, the half-built session is destroyed on return, and its destructor
        // releases whatever had been created by then.
        if (auto r = session->setup(source, name, std::move(host), symbol); !r)
            return std::unexpected(std::move(r.error()));
        return std::unique_ptr<ScriptEngine>(std::move(session));
    }

private:
    bool typescript_;
};

}  // namespace

std::shared_ptr<const EngineMaker> make_js_maker(bool typescript) {
    return std::make_shared<const JsMaker>(typescript);
}

}  // namespace orv::script::js
