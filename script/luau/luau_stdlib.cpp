#include "script/luau/luau_stdlib.hpp"

#include "script/luau/luau_bounded.hpp"
#include "script/luau/luau_buffer_vector.hpp"
#include "script/luau/luau_integer.hpp"
#include "script/luau/luau_noise.hpp"
#include "script/luau/luau_patterns.hpp"
#include "script/luau/luau_string_pack.hpp"

#include <initializer_list>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace orv::script::luau {

namespace {

// Runs once per state with the original libraries as arguments; what it
// leaves behind is the script's library surface.
constexpr const char kPrelude[] = R"LUA(
local debug, type, pairs, next, select, setmetatable, getmetatable, rawget, error, tostring, collectgarbage, unpack = ...
local _G = _G
local math, string, table, coroutine, os = math, string, table, coroutine, os
local floor = math.floor

-- Numbers read as Luau writes them: the shortest text that reads back the same.
local plain_tostring, format, tonumber = tostring, string.format, tonumber
_G.tostring = function(v)
  if type(v) == "number" and v == v and v ~= 1 / 0 and v ~= -1 / 0 then
    for digits = 14, 17 do
      local text = format("%." .. digits .. "g", v)
      if tonumber(text) == v then return text end
    end
  end
  return plain_tostring(v)
end
__orv_tostring = _G.tostring
__orv_idiv = function(a, b) return floor(a / b) end
__orv_iter = function(t, ...)
  if type(t) == "table" then
    local mt = getmetatable(t)
    if type(mt) == "table" then
      local it = rawget(mt, "__iter")
      if it ~= nil then return it(t) end
      if rawget(mt, "__call") ~= nil then return t, ... end
    end
    return next, t, nil
  end
  return t, ...
end

-- A frozen table keeps no entries of its own: they move to a hidden store,
-- reads reach them through __index and every write meets __newindex. The
-- functions that look at tables raw are taught to look at the store.
local frozen = setmetatable({}, {__mode = "k"})       -- table -> its entries
local frozen_meta = setmetatable({}, {__mode = "k"})  -- table -> its own metatable, or false
debug.getregistry()["orv.frozen"] = frozen
local raw_setmetatable, raw_rawset, raw_rawget, raw_ipairs, raw_concat, raw_insert, raw_remove, raw_sort =
  setmetatable, rawset, rawget, ipairs, table.concat, table.insert, table.remove, table.sort
local function readonly() error("attempt to modify a readonly table", 2) end
local function guard(t) if frozen[t] then error("attempt to modify a readonly table", 3) end end
__orv_thaw = function(v) return frozen[v] or v end
local thaw = __orv_thaw

table.freeze = function(t)
  if type(t) ~= "table" then error("invalid argument #1 to 'freeze' (table expected, got " .. type(t) .. ")", 2) end
  if frozen[t] then error("invalid argument #1 to 'freeze' (table is already frozen)", 2) end
  local mt = debug.getmetatable(t)
  if mt ~= nil and rawget(mt, "__metatable") ~= nil then
    error("invalid argument #1 to 'freeze' (table has a protected metatable)", 2)
  end
  local store = {}
  for k, v in next, t do store[k] = v end
  for k in next, store do raw_rawset(t, k, nil) end
  local own = {}
  if mt ~= nil then for k, v in next, mt do own[k] = v end end
  local index = mt ~= nil and rawget(mt, "__index") or nil
  if index == nil then
    own.__index = store
  else
    own.__index = function(_, k)
      local v = raw_rawget(store, k)
      if v ~= nil then return v end
      if type(index) == "function" then return index(t, k) end
      return index[k]
    end
  end
  own.__newindex = readonly
  if own.__iter == nil then own.__iter = function() return next, store end end
  raw_setmetatable(t, own)
  frozen[t], frozen_meta[t] = store, mt or false
  return t
end
table.isfrozen = function(t)
  if type(t) ~= "table" then error("invalid argument #1 to 'isfrozen' (table expected, got " .. type(t) .. ")", 2) end
  return frozen[t] ~= nil
end
_G.getmetatable = function(v)
  local store = frozen[v]
  if store == nil then return getmetatable(v) end
  local mt = frozen_meta[v]
  if not mt then return nil end
  local shown = raw_rawget(mt, "__metatable")
  if shown ~= nil then return shown end
  return mt
end
_G.setmetatable = function(t, mt) guard(t); return setmetatable(t, mt) end
_G.rawset = function(t, k, v) guard(t); return raw_rawset(t, k, v) end
_G.rawget = function(t, k) return raw_rawget(thaw(t), k) end
_G.next = function(t, k) return next(thaw(t), k) end
_G.pairs = function(t)
  local store = frozen[t]
  if store ~= nil then return next, store, nil end
  return pairs(t)
end
_G.ipairs = function(t) return raw_ipairs(thaw(t)) end
_G.unpack = function(t, i, j) return unpack(thaw(t), i, j) end
table.unpack = _G.unpack
table.concat = function(t, ...) return raw_concat(thaw(t), ...) end
table.insert = function(t, ...) guard(t); return raw_insert(t, ...) end
table.remove = function(t, ...) guard(t); return raw_remove(t, ...) end
table.sort = function(t, ...) guard(t); return raw_sort(t, ...) end
table.getn = function(t) return #thaw(t) end
table.maxn = nil
local getmetatable, setmetatable, rawget, next, pairs, unpack =
  _G.getmetatable, _G.setmetatable, _G.rawget, _G.next, _G.pairs, _G.unpack

local raw_getmetatable = debug.getmetatable
typeof = function(v)
  if type(v) == "userdata" then
    local mt = raw_getmetatable(v)
    if type(mt) == "table" and type(rawget(mt, "__type")) == "string" then return rawget(mt, "__type") end
  end
  return type(v)
end
rawlen = function(v)
  local t = type(v)
  if t ~= "table" and t ~= "string" then error("table or string expected", 2) end
  return #thaw(v)
end
_G.collectgarbage = function(opt)
  if opt == nil or opt == "count" then return collectgarbage("count") end
  error("collectgarbage must be called with 'count' or no arguments", 2)
end
_VERSION = "Luau"

math.clamp = function(x, lo, hi)
  if lo > hi then error("max must be greater than or equal to min", 2) end
  if x < lo then return lo elseif x > hi then return hi end
  return x
end
math.sign = function(x) if x > 0 then return 1 elseif x < 0 then return -1 end return 0 end
math.round = function(x) if x >= 0 then return floor(x + 0.5) end return -floor(-x + 0.5) end
math.lerp = function(a, b, t) if t == 1 then return b end return a + (b - a) * t end
math.map = function(x, a, b, c, d) return c + (x - a) * (d - c) / (b - a) end
math.mod = nil

string.split = function(s, sep)
  sep = sep or ","
  local out, start = {}, 1
  if sep == "" then
    for i = 1, #s do out[#out + 1] = s:sub(i, i) end
    return out
  end
  while true do
    local a, b = string.find(s, sep, start, true)
    if not a then out[#out + 1] = s:sub(start); return out end
    out[#out + 1] = s:sub(start, a - 1)
    start = b + 1
  end
end
string.dump = nil
string.gfind = nil

table.create = function(n, v)
  local t = {}
  if v ~= nil then for i = 1, n do t[i] = v end end
  return t
end
table.find = function(t, v, init)
  t = thaw(t)
  for i = init or 1, #t do if t[i] == v then return i end end
  return nil
end
table.clear = function(t) guard(t); for k in next, t do t[k] = nil end end
table.clone = function(t)
  local c = {}
  for k, v in next, t do c[k] = v end
  return setmetatable(c, getmetatable(t))
end
table.pack = function(...) return {n = select("#", ...), ...} end
table.move = function(a1, f, e, t, a2)
  a2 = a2 or a1
  if e >= f then
    if t > f or t > e or a1 ~= a2 then
      for i = 0, e - f do a2[t + i] = a1[f + i] end
    else
      for i = e - f, 0, -1 do a2[t + i] = a1[f + i] end
    end
  end
  return a2
end
table.setn = nil

coroutine.isyieldable = function() return coroutine.running() ~= nil end
coroutine.close = function(co)
  local s = coroutine.status(co)
  if s == "suspended" or s == "dead" then return true end
  error("cannot close a " .. s .. " coroutine", 2)
end

local function u32(x) return x % 4294967296 end
local function bitop(a, b, f)
  a, b = u32(a), u32(b)
  local r, p = 0, 1
  for _ = 1, 32 do
    local x, y = a % 2, b % 2
    if f(x, y) then r = r + p end
    a, b, p = (a - x) / 2, (b - y) / 2, p * 2
  end
  return r
end
local band2 = function(a, b) return bitop(a, b, function(x, y) return x == 1 and y == 1 end) end
local bor2 = function(a, b) return bitop(a, b, function(x, y) return x == 1 or y == 1 end) end
local bxor2 = function(a, b) return bitop(a, b, function(x, y) return x ~= y end) end
local function fold(f, init, ...)
  local r = init
  for i = 1, select("#", ...) do r = f(r, (select(i, ...))) end
  return r
end
local function lshift(x, n)
  if n < 0 then return bit32.rshift(x, -n) end
  if n >= 32 then return 0 end
  return u32(u32(x) * 2 ^ n)
end
local function rshift(x, n)
  if n < 0 then return lshift(x, -n) end
  if n >= 32 then return 0 end
  return floor(u32(x) / 2 ^ n)
end
bit32 = {
  band = function(...) return fold(band2, 4294967295, ...) end,
  bor = function(...) return fold(bor2, 0, ...) end,
  bxor = function(...) return fold(bxor2, 0, ...) end,
  bnot = function(x) return 4294967295 - u32(x) end,
  btest = function(...) return fold(band2, 4294967295, ...) ~= 0 end,
  lshift = lshift,
  rshift = rshift,
  arshift = function(x, n)
    x = u32(x)
    if n <= 0 then return lshift(x, -n) end
    if x < 2147483648 then return rshift(x, n) end
    if n >= 32 then return 4294967295 end
    return u32(rshift(x, n) + (4294967296 - 2 ^ (32 - n)))
  end,
  extract = function(x, f, w)
    w = w or 1
    return rshift(x, f) % 2 ^ w
  end,
  replace = function(x, v, f, w)
    w = w or 1
    local mask = (2 ^ w - 1) * 2 ^ f
    return u32(u32(x) - band2(x, mask) + (u32(v) % 2 ^ w) * 2 ^ f)
  end,
  lrotate = function(x, n) n = n % 32; return u32(lshift(x, n) + rshift(x, 32 - n)) end,
  rrotate = function(x, n) n = n % 32; return u32(rshift(x, n) + lshift(x, 32 - n)) end,
  countlz = function(x)
    x = u32(x)
    if x == 0 then return 32 end
    local n = 0
    while x < 2147483648 do x = x * 2; n = n + 1 end
    return n
  end,
  countrz = function(x)
    x = u32(x)
    if x == 0 then return 32 end
    local n = 0
    while x % 2 == 0 do x = x / 2; n = n + 1 end
    return n
  end,
  byteswap = function(x)
    x = u32(x)
    local a, b, c, d = x % 256, floor(x / 256) % 256, floor(x / 65536) % 256, floor(x / 16777216)
    return ((a * 256 + b) * 256 + c) * 256 + d
  end,
}

local char = string.char
local function utf8_char1(cp)
  if cp < 0x80 then return char(cp) end
  if cp < 0x800 then return char(0xC0 + floor(cp / 64), 0x80 + cp % 64) end
  if cp < 0x10000 then return char(0xE0 + floor(cp / 4096), 0x80 + floor(cp / 64) % 64, 0x80 + cp % 64) end
  return char(0xF0 + floor(cp / 262144), 0x80 + floor(cp / 4096) % 64, 0x80 + floor(cp / 64) % 64, 0x80 + cp % 64)
end
local function decode(s, i)
  local c = s:byte(i)
  if not c then return nil end
  if c < 0x80 then return c, i + 1 end
  local n, cp
  if c >= 0xF0 and c < 0xF8 then n, cp = 3, c - 0xF0
  elseif c >= 0xE0 then n, cp = 2, c - 0xE0
  elseif c >= 0xC0 then n, cp = 1, c - 0xC0
  else return nil end
  for k = 1, n do
    local d = s:byte(i + k)
    if not d or d < 0x80 or d >= 0xC0 then return nil end
    cp = cp * 64 + (d - 0x80)
  end
  return cp, i + n + 1
end
utf8 = {
  charpattern = "[\0-\x7F\xC2-\xF4][\x80-\xBF]*",
  char = function(...)
    local out = {}
    for i = 1, select("#", ...) do out[i] = utf8_char1((select(i, ...))) end
    return table.concat(out)
  end,
  codepoint = function(s, i, j)
    i = i or 1
    j = j or i
    local out, pos = {}, i
    while pos <= j do
      local cp, nxt = decode(s, pos)
      if not cp then error("invalid UTF-8 code", 2) end
      out[#out + 1] = cp
      pos = nxt
    end
    return unpack(out)
  end,
  len = function(s, i, j)
    i = i or 1
    j = j or #s
    local n, pos = 0, i
    while pos <= j do
      local cp, nxt = decode(s, pos)
      if not cp then return nil, pos end
      n, pos = n + 1, nxt
    end
    return n
  end,
  offset = function(s, n, i)
    i = i or (n >= 0 and 1 or #s + 1)
    local function cont(k) local b = s:byte(k); return b and b >= 0x80 and b < 0xC0 end
    if n > 0 then
      n = n - 1
      while n > 0 and i <= #s do
        i = i + 1
        while cont(i) do i = i + 1 end
        n = n - 1
      end
      if n > 0 then return nil end
      return i
    elseif n < 0 then
      while n < 0 and i > 1 do
        i = i - 1
        while i > 1 and cont(i) do i = i - 1 end
        n = n + 1
      end
      if n < 0 then return nil end
      return i
    end
    while i > 1 and cont(i) do i = i - 1 end
    return i
  end,
  codes = function(s)
    return function(_, pos)
      pos = pos or 0
      if pos > 0 then
        local _, nxt = decode(s, pos)
        pos = nxt
      else
        pos = 1
      end
      if not pos or pos > #s then return nil end
      local cp = decode(s, pos)
      if not cp then error("invalid UTF-8 code", 2) end
      return pos, cp
    end, s, 0
  end,
}

_G.os = { clock = os.clock, date = os.date, difftime = os.difftime, time = os.time }

local getinfo, traceback = debug.getinfo, debug.traceback
_G.debug = {
  traceback = function(msg, level)
    if msg == nil then msg = "" end
    return traceback(msg, (level or 1) + 1)
  end,
  info = function(a, b, c)
    local target, opts
    if type(a) == "thread" then target, opts = b, c else target, opts = a, b end
    local given = type(target) == "function" and target or nil
    if type(target) == "number" then target = target + 1 end
    local ar = getinfo(target, "Slnuf")
    if not ar then return nil end
    local out, n = {}, 0
    for k = 1, #opts do
      local o = opts:sub(k, k)
      if o == "s" then n = n + 1; out[n] = ar.short_src
      elseif o == "l" then n = n + 1; out[n] = ar.currentline
      elseif o == "n" then n = n + 1; out[n] = ar.name
      elseif o == "a" then out[n + 1] = 0; out[n + 2] = ar.what ~= "C"; n = n + 2
      -- A stack level may be one of the host's own C functions: those stay
      -- out of a script's reach.
      elseif o == "f" then n = n + 1; out[n] = given or (ar.what ~= "C" and ar.func or nil)
      else error("invalid option", 2) end
    end
    return unpack(out, 1, n)
  end,
}

require, package, module, load, loadstring, loadfile, dofile = nil, nil, nil, nil, nil, nil, nil
-- A finaliser runs with the hooks off, so no deadline could stop it: scripts
-- get no userdata of their own to give one (tables take none in this engine).
newproxy = nil
)LUA";

}  // namespace

int open_luau_libraries(lua_State* L) {
    const lua_CFunction libs[] = {luaopen_base, luaopen_table, luaopen_string, luaopen_math, luaopen_os, luaopen_debug};
    for (lua_CFunction f : libs) {
        lua_pushcfunction(L, f);
        lua_pushstring(L, "");
        lua_call(L, 1, 0);
    }
    install_bounded_functions(L);
    open_buffer_and_vector(L);
    open_integer_library(L);
    lua_getglobal(L, "string");
    install_pattern_functions(L);
    install_pack_functions(L);
    lua_pop(L, 1);
    lua_getglobal(L, "math");
    install_noise_function(L);
    lua_pop(L, 1);
    if (luaL_loadbuffer(L, kPrelude, sizeof(kPrelude) - 1, "=orvantis") != 0) return lua_error(L);
    lua_getglobal(L, "debug");
    for (const char* name : {"type", "pairs", "next", "select", "setmetatable", "getmetatable", "rawget", "error",
                             "tostring", "collectgarbage", "unpack"})
        lua_getglobal(L, name);
    lua_call(L, 12, 0);
    // Nothing of the package library may remain reachable through the registry.
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "_LOADED");
    return 0;
}

}  // namespace orv::script::luau
