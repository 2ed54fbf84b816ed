// The Pine runtime value, shared by the compiler's constants and the
// interpreter: a 24-byte tagged cell whose texts and tuples are shared,
// immutable, reference-counted blocks. Also its texts and the binary operators.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pine/operations.hpp"

namespace orv::pine {

enum class ValueTag : std::uint8_t {
    Na = 0,
    Bool = 1,
    Int = 2,
    Float = 3,
    Color = 4,
    String = 5,
    Tuple = 6,
    Object = 7,
    // Only in per-call-site state cells of the built-ins.
    RandomState = 8,
    TimeState = 9,
    BuiltinState = 10,
    Absent = 255
};

// A built-in's own per-call-site state (cell tag 10). Owned by its cell;
// copying the cell copies the state.
class BuiltinState {
public:
    virtual ~BuiltinState() = default;
    virtual std::unique_ptr<BuiltinState> clone() const = 0;
    // Heap ids the state remembers (kept alive by the collection).
    virtual void collect_ids(std::vector<std::uint32_t>&) const {}
};

// The bytes the texts made while one script runs hold, which its memory
// budget reads. A text block made under an account counts itself there until
// it is freed: a text held in many places counts once, and a text nobody
// holds any more gives its room back at once. Blocks keep their account
// alive; copies of a runtime share theirs.
class TextAccount {
public:
    TextAccount() = default;
    TextAccount(const TextAccount&) = delete;
    TextAccount& operator=(const TextAccount&) = delete;
    std::uint64_t bytes() const { return bytes_.load(std::memory_order_relaxed); }
    void add(std::uint64_t n) { bytes_.fetch_add(n, std::memory_order_relaxed); }
    void remove(std::uint64_t n) { bytes_.fetch_sub(n, std::memory_order_relaxed); }
    void retain() { holders_.fetch_add(1, std::memory_order_relaxed); }
    void release() {
        if (holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

private:
    std::atomic<std::uint64_t> bytes_{0};
    std::atomic<std::uint64_t> holders_{1};
};

// A shared hold on an account; copies share the one account.
class TextAccountRef {
public:
    TextAccountRef() : account_(new TextAccount) {}
    TextAccountRef(const TextAccountRef& o) noexcept : account_(o.account_) { account_->retain(); }
    TextAccountRef& operator=(const TextAccountRef& o) noexcept {
        o.account_->retain();
        account_->release();
        account_ = o.account_;
        return *this;
    }
    ~TextAccountRef() { account_->release(); }
    TextAccount* get() const { return account_; }
    std::uint64_t bytes() const { return account_->bytes(); }

private:
    TextAccount* account_;
};

// The account texts made on this thread count in: set while a script steps.
extern constinit thread_local TextAccount* t_text_account;
// Makes the texts made on this thread count in `account` while it lives, and
// in none after it. A script's step never runs inside another's.
class TextAccountScope {
public:
    explicit TextAccountScope(TextAccount* account) noexcept { t_text_account = account; }
    ~TextAccountScope() { t_text_account = nullptr; }
    TextAccountScope(const TextAccountScope&) = delete;
    TextAccountScope& operator=(const TextAccountScope&) = delete;
};

struct Value;
struct TextBlock {
    std::atomic<std::uint64_t> refs{1};
    TextAccount* account = nullptr;  // where its bytes count, or none (texts of the compiled script)
    std::string text;
};
// What a text block holds, as its account counts it: its bytes, not the room
// a growing text keeps ahead, which the system hands out only when written.
inline std::uint64_t text_block_bytes(const TextBlock& b) { return sizeof(TextBlock) + b.text.size(); }
struct TupleBlock {
    std::atomic<std::uint64_t> refs{1};
    std::vector<Value> items;
};

struct Value {
    ValueTag tag = ValueTag::Na;
    bool flag = false;        // Bool
    std::uint16_t spare = 0;  // unused; set so that the first word is written whole
    std::uint32_t small = 0;  // Color (0xRRGGBBAA) or Object id
    union {
        std::int64_t i = 0;  // Int, RandomState (as bits), TimeState
        double f;            // Float
        const TextBlock* text_block;
        const TupleBlock* tuple_block;
        BuiltinState* state;
    };
    std::uint64_t len = 0;  // String byte length, Tuple element count, BuiltinState's built length

    // Copies are on every path of the interpreter: kept inline whatever the optimiser thinks.
    [[gnu::always_inline]] Value() noexcept {}
    [[gnu::always_inline]] Value(const Value& o) {
        copy_fields(o);
        if (owning(tag)) retain();
    }
    [[gnu::always_inline]] Value(Value&& o) noexcept {
        copy_fields(o);
        o.tag = ValueTag::Na;
    }
    [[gnu::always_inline]] Value& operator=(const Value& o) {
        // Numbers, colours and ids (nearly every copy) have nothing to share or free.
        if (!owning(tag) && !owning(o.tag)) {
            copy_fields(o);
            return *this;
        }
        if (this != &o) {
            Value tmp(o);
            swap(tmp);
        }
        return *this;
    }
    [[gnu::always_inline]] Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            if (owning(tag)) release();
            copy_fields(o);
            o.tag = ValueTag::Na;
        }
        return *this;
    }
    [[gnu::always_inline]] ~Value() {
        if (owning(tag)) release();
    }
    void swap(Value& o) noexcept {
        Value* a = this;
        unsigned char buf[sizeof(Value)];
        static_assert(sizeof(Value) == 24);
        __builtin_memcpy(buf, static_cast<void*>(a), sizeof(Value));
        __builtin_memcpy(static_cast<void*>(a), static_cast<void*>(&o), sizeof(Value));
        __builtin_memcpy(static_cast<void*>(&o), buf, sizeof(Value));
    }

    static Value na() { return Value{}; }
    static Value absent() { return Value(head(ValueTag::Absent, false, 0), 0); }
    static Value boolean(bool b) { return Value(head(ValueTag::Bool, b, 0), 0); }
    static Value integer(std::int64_t x) { return Value(head(ValueTag::Int, false, 0), x); }
    static Value floating(double x) { return Value(head(ValueTag::Float, false, 0), std::bit_cast<std::int64_t>(x)); }
    static Value color(std::uint32_t c) { return Value(head(ValueTag::Color, false, c), 0); }
    static Value string(std::string s);
    static Value make_tuple(std::vector<Value> items);
    static Value object(std::uint32_t id) { return Value(head(ValueTag::Object, false, id), 0); }
    static Value random_state(std::uint64_t s) { return Value(head(ValueTag::RandomState, false, 0), std::int64_t(s)); }
    static Value time_state(std::int64_t t) { return Value(head(ValueTag::TimeState, false, 0), t); }
    // A cell owning a built-in's state, built for `length`.
    static Value builtin_state(std::unique_ptr<BuiltinState> s, std::uint64_t length);

    bool is_absent() const { return tag == ValueTag::Absent; }
    std::string_view text() const {
        return tag == ValueTag::String ? std::string_view(text_block->text) : std::string_view();
    }
    std::span<const Value> items() const {
        return tag == ValueTag::Tuple ? std::span<const Value>(tuple_block->items) : std::span<const Value>();
    }
    BuiltinState* state_object() const { return tag == ValueTag::BuiltinState ? state : nullptr; }
    // Whether two string values share one text block.
    bool same_block(const Value& o) const { return tag == o.tag && i == o.i; }
    // The first word (kind, flag, spare, small) as one number.
    [[gnu::always_inline]] std::uint64_t first_word() const {
        std::uint64_t w;
        __builtin_memcpy(&w, static_cast<const void*>(this), 8);
        return w;
    }
    // A value with nothing to share, given as its first word and payload,
    // over one whose first word is the same already (a number over one of
    // its kind, nearly every store and copy of a steady body's bar): the
    // payload alone is written, the length being zero for both. False, and
    // nothing written, for any other.
    [[gnu::always_inline]] bool put_payload(std::uint64_t first, std::int64_t bits) {
        if (first_word() != first || owning(ValueTag(first & 0xFF))) return false;
        i = bits;
        return true;
    }
    // The text block's share count (strings and tuples), for tests and diagnostics.
    std::uint64_t share_count() const;
    // Appends to a string whose text block nobody else holds; false (and
    // nothing changed) for any other value.
    bool append_in_place(std::string_view more);

private:
    static_assert(std::endian::native == std::endian::little, "the first word is laid out for little-endian machines");
    // The first word (tag, flag, spare, small) as one number.
    [[gnu::always_inline]] static constexpr std::uint64_t head(ValueTag t, bool f, std::uint32_t s) {
        return std::uint64_t(t) | std::uint64_t(f) << 8 | std::uint64_t(s) << 32;
    }
    [[gnu::always_inline]] Value(std::uint64_t first, std::int64_t bits) noexcept {
        __builtin_memcpy(static_cast<void*>(this), &first, 8);
        i = bits;
        len = 0;
    }
    // Texts, tuples and built-in states are held by reference or owned; every
    // other kind (numbers, colours, heap ids, absent) is copied as it is.
    [[gnu::always_inline]] static bool owning(ValueTag t) {
        // na, bools and numbers first: one comparison for nearly every copy.
        if (__builtin_expect(t < ValueTag::String, 1)) return false;
        return t == ValueTag::String || t == ValueTag::Tuple || t == ValueTag::BuiltinState;
    }
    // Word by word, as the makers write them: a value just written is read
    // back without the stall of loading a word stored in smaller pieces.
    [[gnu::always_inline]] void copy_fields(const Value& o) {
        std::uint64_t w0, w1, w2;
        const char* from = reinterpret_cast<const char*>(&o);
        __builtin_memcpy(&w0, from, 8);
        __builtin_memcpy(&w1, from + 8, 8);
        __builtin_memcpy(&w2, from + 16, 8);
        // Kept in plain registers: a 16-byte vector load of two words stored
        // one by one would stall just the same.
        asm("" : "+r"(w0), "+r"(w1), "+r"(w2));
        char* to = reinterpret_cast<char*>(this);
        __builtin_memcpy(to, &w0, 8);
        __builtin_memcpy(to + 8, &w1, 8);
        __builtin_memcpy(to + 16, &w2, 8);
    }
    void retain();
    void release();
};

static_assert(sizeof(Value) == 24, "a Pine value is 24 bytes");

// na, or a float holding NaN.
bool is_na(const Value& v);
// bool itself; int non-zero; float neither zero nor NaN; na false; any other kind true.
bool truth(const Value& v);
// bool 1 or 0, int as double, float itself, anything else NaN.
double numeric_view(const Value& v);

// The type name a message uses: "na", "bool", "int", "float", "color", "string", "tuple" or "object".
std::string_view value_type_name(const Value& v);

std::string float_to_string(double x);
// The display text of any value; `format` a pattern or none, `mintick` for "format.mintick".
std::string value_to_string(const Value& v, std::optional<std::string_view> format = std::nullopt,
                            double mintick = 0.01);
std::string format_number(double x, std::string_view pattern);
// The text `+` uses when a string is involved.
std::string value_to_text(const Value& v);
bool values_equal(const Value& a, const Value& b);

// The binary operators (Operator), their kinds and their arithmetic: pine/operations.hpp.

// A comparison with an na operand is never true: false from version 6 on,
// na below it (which a condition reads as false).
Value binary_op(Operator op, const Value& left, const Value& right, std::uint8_t version = 6);

// Unary minus of a value's payload in place, given its kind, as
// operations.hpp's int_neg and float_neg make it: false for any other kind
// (na, a bool), whose negation is na. Every form's negation reads this.
[[gnu::always_inline]] inline bool negate_payload(ValueTag kind, std::int64_t& payload) {
    if (kind == ValueTag::Float)
        payload = std::bit_cast<std::int64_t>(detail::float_neg(std::bit_cast<double>(payload)));
    else if (kind == ValueTag::Int) payload = detail::int_neg(payload);
    else return false;
    return true;
}
inline Value negate(const Value& v) {
    std::int64_t x = v.i;
    if (!negate_payload(v.tag, x)) return Value::na();
    return v.tag == ValueTag::Int ? Value::integer(x) : Value::floating(std::bit_cast<double>(x));
}

// Float to int truncating toward zero, saturating; NaN gives 0.
std::int64_t saturating_int(double x);

// The casts int(x) and float(x), for the built-ins and every form that
// makes them: int of a float truncates toward zero, saturating, and is na
// for NaN and the infinities; a bool is 1 or 0; na stays na (float of a
// value of another kind is NaN, int of one na).
Value cast_int(const Value& x);
Value cast_float(const Value& x);

// The 0..100 transparency scale scripts use against the alpha byte colours
// store (0xRRGGBBAA): round((100 - t) * 255 / 100) with t clamped to 0..100,
// halves away from zero; NaN gives 0 (invisible). Callers that read na
// otherwise decide before calling.
std::uint8_t alpha_of_transparency(double t);
// round(100 - alpha * 100 / 255).
double transparency_of_alpha(std::uint8_t alpha);

}  // namespace orv::pine
