// Runtime frames: the variables of the script body, of one call site of a
// user function or of one request sub-program, with their history rings,
// stamps, var marks, built-in state cells, child frames and request contexts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/timeframe.hpp"
#include "pine/ir.hpp"
#include "pine/symbol_context.hpp"
#include "pine/value.hpp"

namespace orv::series {
struct Bar;
struct RollingWindow;
class WindowAhead;
}  // namespace orv::series

namespace orv::pine {

// Past values of one slot, oldest first; `max` 0 keeps none.
struct HistoryRing {
    std::vector<Value> buf;
    std::size_t head = 0;
    std::size_t len = 0;
    std::size_t max = 0;

    // In line: every bar's end pushes each variable whose history is read.
    [[gnu::always_inline]] void push(const Value& v) {
        // `len` is the list's size: it grows to `max` and then stays.
        const std::size_t n = len, at = head;
        if (n < max) [[unlikely]] {
            grow(v);
            return;
        }
        // Full: overwrite the oldest. The next place is worked out from the
        // values read before the store, which the compiler can't tell leaves them.
        head = at + 1 == n ? 0 : at + 1;
        buf[at] = v;
    }
    [[gnu::noinline]] void grow(const Value& v) {
        buf.push_back(v);  // still growing: the plain list, head 0
        ++len;
    }
    // n >= 1 places back; none past the held values.
    const Value* find_back(std::size_t n) const {
        if (n > len) return nullptr;
        std::size_t k = head + len - n;
        return &buf[k >= len ? k - len : k];
    }
    // n >= 1 places back; na past the held values.
    Value back(std::size_t n) const {
        const Value* v = find_back(n);
        return v ? *v : Value::na();
    }
};

struct SecurityContext;

// The committed bars of a run of bars: bar index i at bars[i - first], up
// to index end (none outside a run). The built-ins of numbers that work out
// bars ahead read their series from them.
struct NumericAhead {
    const series::Bar* bars = nullptr;
    std::uint64_t first = 0, end = 0;
};

// A state's values worked out for the bars ahead, and the window that
// takes each bar's value as its result is taken (none where it keeps
// none). A bar whose series value is a number, the one they were worked out
// for, has the next result as its value.
struct NumericTaken {
    series::WindowAhead* ahead = nullptr;
    series::RollingWindow* window = nullptr;
};

// What the interpreter last found for a call site of a built-in of numbers
// (numeric_calls.cpp): the state, in the cell held then, for the settings
// given then. A copy of the frame finds its own.
struct NumericBound {
    const BuiltinState* cell = nullptr;
    void* state = nullptr;
    RegValue settings[4] = {};
    NumericTaken taken;  // the state's, as its NumericCall::taken gives them
};

struct PineFrame {
    std::vector<Value> slots;
    std::vector<HistoryRing> rings;
    std::vector<std::uint32_t> stamps;
    std::vector<std::uint8_t> marks;
    std::vector<Value> states;
    std::vector<std::unique_ptr<PineFrame>> children;
    std::vector<std::unique_ptr<SecurityContext>> requests;
    std::vector<std::uint16_t> history_slots;  // slots whose ring keeps history
    std::vector<NumericBound> bound;           // one per state cell

    PineFrame() = default;
    PineFrame(const PineFrame& o);
    PineFrame& operator=(const PineFrame&) = delete;
    PineFrame(PineFrame&&) noexcept = default;
    PineFrame& operator=(PineFrame&&) noexcept = default;
    ~PineFrame();
};

PineFrame new_frame(const FrameLayout& layout);

// The run-time state of one request call site.
struct SecurityContext {
    std::int64_t open_bar = 0;
    std::int64_t period_start = 0;
    std::int64_t period_end = 0;
    PineFrame frame;
    std::vector<PineBar> bars;  // ring storage as in SymbolContext
    std::size_t bar_head = 0;
    std::size_t bar_capacity = 1;
    std::string tf_text;
    std::string series_key;
    core::Timeframe tf{1, core::TimeUnit::Day};
    Value last;
    std::uint64_t bar_count = 0;
    std::uint64_t next_index = 0;
    std::uint32_t serial = 0;
};

}  // namespace orv::pine
