// A Luau script session on the Lua 5.1 state: the sandbox with its memory
// limit and deadline, the host functions, the per-bar wrapper and the
// `state` hand-over.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <fmt/format.h>

#include "base/script_memory.hpp"
#include "script/color.hpp"
#include "series/color.hpp"
#include "script/host.hpp"
#include "script/luau/luau_host_fns.hpp"
#include "script/luau/luau_maker.hpp"
#include "script/luau/luau_snapshot.hpp"
#include "script/luau/luau_stdlib.hpp"
#include "script/luau/luau_values.hpp"
#include "script/luau/translate.hpp"
#include "series/display_text.hpp"

namespace orv::script::luau {

namespace {

constexpr std::string_view kNoOnBar = "Define the function that runs on every bar: function on_bar(bar) … end";
constexpr int kHookInstructions = 1000;

// Everything the C callbacks reach through the state's allocator data.
struct StateData {
    std::size_t used = 0;
    std::size_t limit = kEngineMemoryLimit;
    Deadline deadline;
    std::uint64_t grace_ns = 0;  // how long past the deadline small allocations still succeed
    std::string chunk;
    const void* host_arg = nullptr;  // the context of the host's protected call in progress
    lua_State* main = nullptr;
    bool running = false;    // script code may run: the deadline applies
    bool timed_out = false;  // the time limit fired; nothing in the script may go on
    std::uint32_t allocations = 0;
    base::ScriptMemoryGrant grant;  // the session's share of the process's script memory
};

// Allocations this large look at the clock every time; smaller ones every
// 256th time. A script that spends its time in few, expensive instructions
// (doubling a string, making big buffers) is stopped by its allocations.
constexpr std::size_t kLargeAllocation = 65'536;

void interrupt_hook(lua_State* L, lua_Debug*);

void* limited_alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto* d = static_cast<StateData*>(ud);
    if (nsize == 0) {
        std::free(ptr);
        d->used -= osize;
        // A state that freed most of what it held gives its share back.
        if (d->grant.bytes() > 2 * d->used + base::kScriptMemoryChunk) [[unlikely]]
            d->grant.trim(d->used);
        return nullptr;
    }
    if (nsize > osize) {
        const std::size_t grow = nsize - osize;
        const std::size_t total = d->used + grow;
        if (total > d->limit || (total > d->grant.bytes() && !d->grant.cover(total, d->limit))) return nullptr;
        const bool large = grow >= kLargeAllocation;
        if (d->running && (large || (++d->allocations & 0xFF) == 0) && d->deadline.passed()) {
            // The next instruction raises the time limit; a large block is
            // refused at once, a small one only past the grace the error
            // message and its traceback need.
            if (!d->timed_out) lua_sethook(d->main, interrupt_hook, LUA_MASKCOUNT, 1);
            d->timed_out = true;
            if (large || d->deadline.passed_by(d->grace_ns)) return nullptr;
        }
    }
    void* p = std::realloc(ptr, nsize);
    if (!p) return nullptr;
    d->used = d->used - osize + nsize;
    return p;
}

StateData& data_of(lua_State* L) {
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return *static_cast<StateData*>(ud);
}

void interrupt_hook(lua_State* L, lua_Debug*) {
    if (luau_deadline_passed(L)) luau_raise_too_long(L);
}

// Once the deadline is armed with `budget_ns` as the stretch's own budget.
void armed(StateData& d, std::uint64_t budget_ns) {
    d.grace_ns = budget_ns / 8;
    d.timed_out = false;
    lua_sethook(d.main, interrupt_hook, LUA_MASKCOUNT, kHookInstructions);
}

// Runs script code through the host's protected call with the deadline in force.
int run_script_code(StateData& d, lua_State* L, lua_CFunction f, void* arg) {
    d.running = true;
    const int status = luau_host_cpcall(L, f, arg);
    d.running = false;
    return status;
}

// pcall, xpcall and coroutine.resume with the library's own function as
// upvalue: once the time limit has fired, what they caught is raised again,
// so the limit ends the bar whatever the script wraps its loop in.
int catch_guard(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    if (!data_of(L).timed_out) return lua_gettop(L);
    if (lua_gettop(L) >= 2 && !lua_toboolean(L, 1) && lua_type(L, 2) == LUA_TSTRING) {
        lua_pushvalue(L, 2);
        return lua_error(L);
    }
    return luau_raise_too_long(L);
}

// The message handler of xpcall, with the script's own as upvalue. The time
// limit raises from inside the engine's hook, where hooks are off until the
// error lands: the script's handler would run there with no deadline, so
// after the limit it is passed over.
int handler_guard(lua_State* L) {
    if (data_of(L).timed_out) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int xpcall_guard(lua_State* L) {
    if (lua_gettop(L) >= 2) {
        lua_pushvalue(L, 2);
        lua_pushcclosure(L, handler_guard, 1);
        lua_replace(L, 2);
    }
    return catch_guard(L);
}

void guard_catchers(lua_State* L) {
    lua_getglobal(L, "pcall");
    lua_pushcclosure(L, catch_guard, 1);
    lua_setglobal(L, "pcall");
    lua_getglobal(L, "xpcall");
    lua_pushcclosure(L, xpcall_guard, 1);
    lua_setglobal(L, "xpcall");
    lua_getglobal(L, "coroutine");
    lua_getfield(L, -1, "resume");
    lua_pushcclosure(L, catch_guard, 1);
    lua_setfield(L, -2, "resume");
    lua_pop(L, 1);
}

int traceback_handler(lua_State* L) {
    if (!lua_isstring(L, 1)) return 1;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    lua_pushvalue(L, 1);
    luaL_addvalue(&b);
    luaL_addstring(&b, "\nstack traceback:");
    lua_Debug ar;
    for (int level = 1; level < 24 && lua_getstack(L, level, &ar); ++level) {
        lua_getinfo(L, "Sln", &ar);
        lua_pushfstring(L, "\n\t%s:%d: in %s", ar.short_src, ar.currentline, ar.name ? ar.name : "?");
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    return 1;
}

constexpr const char* kWrapper =
    "local bar = {}\n"
    "return function(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13)\n"
    "  bar.time = a0; bar.open = a1; bar.high = a2; bar.low = a3; bar.close = a4; bar.volume = a5; "
    "bar.hl2 = a6; bar.hlc3 = a7; bar.ohlc4 = a8; bar.hlcc4 = a9; bar.index = a10; bar.is_last = a11; "
    "bar.is_forming = a12; bar.is_new_session = a13; \n"
    "  on_bar(bar)\n"
    "  return type(state) ~= \"table\" or next(state) ~= nil\n"
    "end";

// What the protected set-up reads; only pointers and plain data.
struct SetupCtx {
    std::vector<HostFn*> generic;  // in install order, with their names
    HostFn* strategy = nullptr;
    HostFn* plot = nullptr;
    HostFn* print = nullptr;
    std::vector<HostFn*> ta;
    const ScriptValue* syminfo = nullptr;
    int handler_ref = LUA_NOREF;
};

void set_global_path(lua_State* L, const char* dotted, int value_idx) {
    const char* dot = std::strchr(dotted, '.');
    value_idx = lua_gettop(L) + value_idx + 1;  // a negative index, fixed before pushes
    if (!dot) {
        lua_pushvalue(L, value_idx);
        lua_setfield(L, LUA_GLOBALSINDEX, dotted);
        return;
    }
    lua_pushlstring(L, dotted, std::size_t(dot - dotted));
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlstring(L, dotted, std::size_t(dot - dotted));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    lua_pushvalue(L, value_idx);
    lua_setfield(L, -2, dot + 1);
    lua_pop(L, 1);
}

int protected_setup(lua_State* L) {
    auto* ctx = static_cast<SetupCtx*>(luau_host_arg(L));
    open_luau_libraries(L);
    guard_catchers(L);
    for (HostFn* fn : ctx->generic) {
        lua_pushlightuserdata(L, fn);
        lua_pushcclosure(L, luau_host_fn, 1);
        set_global_path(L, fn->name.c_str(), -1);
        lua_pop(L, 1);
    }
    // strategy: a callable table
    lua_getglobal(L, "strategy");
    lua_newtable(L);  // its metatable
    lua_pushlightuserdata(L, ctx->strategy);
    lua_pushcclosure(L, luau_strategy_call_fn, 1);
    lua_setfield(L, -2, "__call");
    lua_pushcfunction(L, luau_strategy_index_fn);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_pushliteral(L, "long");
    lua_setfield(L, -2, "long");
    lua_pushliteral(L, "short");
    lua_setfield(L, -2, "short");
    lua_pop(L, 1);
    // ta
    lua_newtable(L);
    for (HostFn* fn : ctx->ta) {
        lua_pushlightuserdata(L, fn);
        lua_pushcclosure(L, luau_ta_fn, 1);
        lua_setfield(L, -2, fn->name.c_str() + 3);
    }
    lua_pushlightuserdata(L, ctx->plot);
    lua_pushcclosure(L, luau_plot_fn, 1);
    lua_setglobal(L, "plot");
    lua_setglobal(L, "ta");
    lua_pushcfunction(L, luau_ta_site_list_fn);
    lua_setglobal(L, kTaSiteListHelper.data());  // a literal, so it ends in a NUL
    lua_pushlightuserdata(L, ctx->print);
    lua_pushcclosure(L, luau_print_fn, 1);
    lua_setglobal(L, "print");
    for (const char* table : {"ta", "input", "color"}) {
        lua_getglobal(L, table);
        lua_newtable(L);
        lua_pushstring(L, table);
        lua_pushcclosure(L, luau_missing_member_fn, 1);
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
        lua_pop(L, 1);
    }
    lua_getglobal(L, "color");
    for (const series::ColourName& c : series::kColourNames) {
        const auto rgb = c.in(series::ColourPalette::script_kit);
        if (!rgb) continue;
        char text[10];
        std::snprintf(text, sizeof text, "#%06XFF", *rgb);
        lua_pushstring(L, text);
        lua_setfield(L, -2, std::string(c.name).c_str());
    }
    lua_pop(L, 1);
    lua_pushnumber(L, std::nan(""));
    lua_setglobal(L, "NaN");
    push_script_value_raw(L, *ctx->syminfo);
    lua_setglobal(L, "syminfo");
    lua_pushcfunction(L, traceback_handler);
    ctx->handler_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // Everything so far is the libraries'; `state` and all the script makes are its own.
    luau_mark_libraries(L);
    lua_newtable(L);
    lua_setglobal(L, "state");
    // Keys the engine reads later exist from here on, so reading them allocates nothing.
    lua_pushliteral(L, "on_bar");
    lua_pushliteral(L, "orv.out");
    lua_pop(L, 2);
    return 0;
}

// Everything below runs inside lua_cpcall: a Lua state that has used up its
// memory raises on the next allocation, and outside protected mode that
// would end the program. The contexts hold only plain data and pointers to
// the caller's objects.
struct LoadCtx {
    const std::string* source = nullptr;
    const std::string* chunk = nullptr;
    int handler_ref = LUA_NOREF;
    int status = 0;
    bool no_on_bar = false;
    int wrapper_ref = LUA_NOREF;
    std::string* error = nullptr;
};

void take_error(lua_State* L, std::string* out) {
    if (lua_type(L, -1) == LUA_TSTRING) {
        std::size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        // Only what the failure can show is copied out of the script's text.
        *out = series::display_text(std::string_view(s, len));
    } else {
        *out = "(error object is not a string)";
    }
}

int protected_load(lua_State* L) {
    auto* c = static_cast<LoadCtx*>(luau_host_arg(L));
    lua_rawgeti(L, LUA_REGISTRYINDEX, c->handler_ref);
    const int handler = lua_gettop(L);
    c->status = luaL_loadbuffer(L, c->source->data(), c->source->size(), c->chunk->c_str());
    if (c->status == 0) c->status = lua_pcall(L, 0, 0, handler);
    if (c->status != 0) {
        take_error(L, c->error);
        return 0;
    }
    lua_getglobal(L, "on_bar");
    c->no_on_bar = !lua_isfunction(L, -1);
    lua_pop(L, 1);
    if (c->no_on_bar) return 0;
    c->status = luaL_loadbuffer(L, kWrapper, std::strlen(kWrapper), "=orvantis");
    if (c->status == 0) c->status = lua_pcall(L, 0, 1, handler);
    if (c->status != 0) {
        take_error(L, c->error);
        return 0;
    }
    c->wrapper_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

struct RunCtx {
    const ScriptBar* bar = nullptr;
    int handler_ref = LUA_NOREF;
    int wrapper_ref = LUA_NOREF;
    int status = 0;
    bool nonempty = false;
    std::string* error = nullptr;
};

int protected_run(lua_State* L) {
    auto* c = static_cast<RunCtx*>(luau_host_arg(L));
    lua_checkstack(L, 20);
    lua_rawgeti(L, LUA_REGISTRYINDEX, c->handler_ref);
    const int handler = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, c->wrapper_ref);
    const ScriptBar& b = *c->bar;
    const double nums[11] = {b.time, b.open, b.high,  b.low,   b.close, b.volume,
                             b.hl2,  b.hlc3, b.ohlc4, b.hlcc4, b.index};
    for (double d : nums) lua_pushnumber(L, d);
    lua_pushboolean(L, b.is_last);
    lua_pushboolean(L, b.is_forming);
    lua_pushboolean(L, b.is_new_session);
    c->status = lua_pcall(L, 14, LUA_MULTRET, handler);
    if (c->status != 0) {
        take_error(L, c->error);
        return 0;
    }
    c->nonempty = lua_gettop(L) > handler ? lua_toboolean(L, handler + 1) != 0 : false;
    return 0;
}

struct StateCtx {
    ScriptValue* out = nullptr;  // get
    ValueBudget* budget = nullptr;
    const ScriptValue* in = nullptr;  // set
};

int protected_get_state(lua_State* L) {
    auto* c = static_cast<StateCtx*>(luau_host_arg(L));
    lua_checkstack(L, kStackForValues);
    lua_pushliteral(L, "state");
    lua_rawget(L, LUA_GLOBALSINDEX);
    *c->out = luau_to_script_value(L, -1, 0, *c->budget);
    return 0;
}

int protected_set_state(lua_State* L) {
    auto* c = static_cast<StateCtx*>(luau_host_arg(L));
    lua_pushliteral(L, "state");
    if (c->in->is_null()) lua_newtable(L);
    else push_script_value_raw(L, *c->in);
    lua_rawset(L, LUA_GLOBALSINDEX);
    return 0;
}

class LuauSession final : public ScriptEngine {
public:
    ~LuauSession() override {
        if (L_) lua_close(L_);
    }

    ScriptResult<void> setup(std::string_view source, std::string_view name, std::shared_ptr<HostCell> host,
                             const ScriptSymbol& symbol) {
        data_.chunk = std::string(name);
        host_ = std::move(host);
        auto translated = translate_luau(source);
        if (!translated) return std::unexpected(std::move(translated.error()));
        data_.limit = engine_budgets().memory;
        L_ = lua_newstate(limited_alloc, &data_);
        if (!L_) return std::unexpected(ScriptError{"Couldn't start Luau: the state could not be created", 0});
        data_.main = L_;
        SetupCtx ctx;
        auto make = [&](std::string n, int row = -1) {
            fns_.push_back(std::make_unique<HostFn>(HostFn{std::move(n), host_.get(), row}));
            return fns_.back().get();
        };
        for (auto n : kBarFunctionNames)
            if (n != "plot") ctx.generic.push_back(make(std::string(n)));
        for (auto n : kTopLevelFunctionNames)
            if (n != "strategy") ctx.generic.push_back(make(std::string(n)));
        ctx.strategy = make("strategy");
        ctx.plot = make("plot");
        ctx.print = make("print");
        for (std::size_t r = 0; r < kTaRows; ++r)
            ctx.ta.push_back(make(fmt::format("ta.{}", kTaTable[r].name), int(r)));
        const ScriptValue syminfo = build_syminfo(symbol);
        ctx.syminfo = &syminfo;
        if (luau_host_cpcall(L_, protected_setup, &ctx) != 0) {
            std::string why = lua_isstring(L_, -1) ? lua_tostring(L_, -1) : "unknown error";
            return std::unexpected(ScriptError{fmt::format("Couldn't start Luau: {}", why), 0});
        }
        handler_ref_ = ctx.handler_ref;
        data_.deadline.arm(engine_budgets().load_ns);
        armed(data_, engine_budgets().load_ns);
        const std::string chunk = "=" + data_.chunk;
        std::string error;
        LoadCtx load{&*translated, &chunk, handler_ref_, 0, false, LUA_NOREF, &error};
        if (run_script_code(data_, L_, protected_load, &load) != 0)
            return std::unexpected(limit_checked(luau_error_text(L_, LUA_ERRMEM, data_.chunk)));
        if (load.status != 0)
            return std::unexpected(limit_checked(luau_error_text(error, load.status == LUA_ERRMEM, data_.chunk)));
        if (load.no_on_bar) return std::unexpected(ScriptError{std::string(kNoOnBar), 0});
        wrapper_ = load.wrapper_ref;
        return {};
    }

    ScriptResult<void> run_bar(const ScriptBar& bar) override {
        arm_bar(data_.deadline);
        armed(data_, engine_budgets().bar_ns);
        std::string error;
        RunCtx run{&bar, handler_ref_, wrapper_, 0, false, &error};
        const int top = lua_gettop(L_);
        const int outer = run_script_code(data_, L_, protected_run, &run);
        if (outer != 0) {
            lua_settop(L_, top);
            return std::unexpected(limit_checked(ScriptError{std::string(kTooMuchMemory), 0}));
        }
        if (run.status != 0)
            return std::unexpected(limit_checked(luau_error_text(error, run.status == LUA_ERRMEM, data_.chunk)));
        state_nonempty_ = run.nonempty;
        return {};
    }

    ScriptResult<ScriptValue> get_state() override {
        if (!state_nonempty_) return ScriptValue(ScriptMap{});
        ScriptValue v;
        ValueBudget budget;
        StateCtx c{&v, &budget, nullptr};
        const int top = lua_gettop(L_);
        if (luau_host_cpcall(L_, protected_get_state, &c) != 0) {
            lua_settop(L_, top);
            return std::unexpected(ScriptError{std::string(kTooMuchMemory), 0});
        }
        if (budget.exceeded) return std::unexpected(ScriptError{std::string(kValueTooLarge), 0});
        return v;
    }

    ScriptResult<void> set_state(const ScriptValue& value) override {
        StateCtx c{nullptr, nullptr, &value};
        const int top = lua_gettop(L_);
        if (luau_host_cpcall(L_, protected_set_state, &c) != 0) {
            ScriptError e = luau_error_text(L_, LUA_ERRMEM, data_.chunk);
            lua_settop(L_, top);
            return std::unexpected(std::move(e));
        }
        return {};
    }

    ScriptResult<void> keep_committed() override {
        ValueBudget budget;
        const int top = lua_gettop(L_);
        const int status = luau_host_cpcall(L_, luau_keep_committed, &budget);
        lua_settop(L_, top);
        if (status != 0) return std::unexpected(ScriptError{std::string(kTooMuchMemory), 0});
        if (budget.exceeded) return std::unexpected(ScriptError{std::string(kValueTooLarge), 0});
        return {};
    }

    ScriptResult<void> restore_committed() override {
        const int top = lua_gettop(L_);
        const int status = luau_host_cpcall(L_, luau_restore_committed, this);
        lua_settop(L_, top);
        if (status != 0) return std::unexpected(ScriptError{std::string(kTooMuchMemory), 0});
        return {};
    }

private:
    // Whatever a run that hit the time limit ended with (a refused
    // allocation, an error in its error handler) reads as the time limit.
    ScriptError limit_checked(ScriptError e) const {
        if (data_.timed_out) e.message = std::string(kTooLong);
        return e;
    }

    StateData data_;
    lua_State* L_ = nullptr;
    std::shared_ptr<HostCell> host_;
    std::vector<std::unique_ptr<HostFn>> fns_;
    int wrapper_ = LUA_NOREF;
    int handler_ref_ = LUA_NOREF;
    bool state_nonempty_ = false;
};

class LuauMaker final : public EngineMaker {
public:
    std::string_view language() const override { return "luau"; }
    ScriptResult<std::unique_ptr<ScriptEngine>> make(std::string_view source, std::string_view name,
                                                     std::shared_ptr<HostCell> host,
                                                     const ScriptSymbol& symbol) const override {
        auto s = std::make_unique<LuauSession>();
        if (auto r = s->setup(source, name, std::move(host), symbol); !r) return std::unexpected(std::move(r.error()));
        return std::unique_ptr<ScriptEngine>(std::move(s));
    }
};

}  // namespace

bool luau_deadline_passed(lua_State* L) { return data_of(L).deadline.passed(); }

int luau_raise_too_long(lua_State* L) {
    StateData& d = data_of(L);
    // From here every instruction of this thread raises again.
    d.timed_out = true;
    lua_sethook(L, interrupt_hook, LUA_MASKCOUNT, 1);
    int line = -1;
    lua_Debug ar;
    for (int level = 0; level < 4 && line < 0; ++level) {
        if (!lua_getstack(L, level, &ar)) break;
        if (lua_getinfo(L, "l", &ar) && ar.currentline >= 0) line = ar.currentline;
    }
    if (line >= 0) lua_pushfstring(L, "%s:%d: %s", d.chunk.c_str(), line, kTooLong.data());
    else lua_pushstring(L, kTooLong.data());
    return lua_error(L);
}

std::size_t luau_memory_left(lua_State* L) {
    const StateData& d = data_of(L);
    return d.used < d.limit ? d.limit - d.used : 0;
}

int luau_raise_out_of_memory(lua_State* L) {
    // A block one byte past the budget is refused by the allocator, which is
    // how the engine's own memory error is raised.
    lua_newuserdata(L, luau_memory_left(L) + 1);
    return lua_error(L);
}

int luau_host_cpcall(lua_State* L, lua_CFunction f, void* arg) {
    StateData& d = data_of(L);
    const void* outer = d.host_arg;
    d.host_arg = arg;
    const int status = lua_cpcall(L, f, arg);
    d.host_arg = outer;
    return status;
}

void* luau_host_arg(lua_State* L) {
    StateData& d = data_of(L);
    void* arg = lua_touserdata(L, 1);
    if (!lua_islightuserdata(L, 1) || !arg || arg != d.host_arg) luaL_error(L, "the host's function can't be called");
    d.host_arg = nullptr;
    return arg;
}

std::shared_ptr<const EngineMaker> make_luau_maker() { return std::make_shared<const LuauMaker>(); }

}  // namespace orv::script::luau
