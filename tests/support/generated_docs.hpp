// Generators the stored-document properties share: a user's texts, the
// symbols every document names, and the damaged forms of a stored text.
#pragma once

#include "core/symbol.hpp"
#include "tests/support/generated_lists.hpp"

#include <rapidcheck.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::test {

// A user's text: ASCII, the characters JSON escapes, accents, other scripts
// and characters outside the basic plane, always valid UTF-8.
inline rc::Gen<std::string> gen_user_text() {
    static const char* const pieces[] = {"a", "Z", "7", " ", "\"", "\\", "/", "\n", "\t",     "\x01", "{",
                                         "]", ",", ":", "é", "Ω",  "中", "€", "😀",  "\u2028", "null", "-0"};
    return rc::gen::map(gen_list(8, rc::gen::inRange(0, 22)), [](const std::vector<int>& picks) {
        std::string s;
        for (int p : picks) s += pieces[p];
        return s;
    });
}

// A symbol as a search or a provider gives it: its id, texts and zone are a
// user's texts, its tick size and minimum quantity finite.
inline rc::Gen<core::Symbol> gen_symbol_record() {
    return rc::gen::apply(
        [](std::string id, std::string description, int kind, std::string currency, int tick, int min_qty,
           std::string timezone) {
            const auto asset = static_cast<core::AssetClass>(kind);
            return core::Symbol{std::move(id),    std::move(description), asset, std::move(currency), tick / 10000.0,
                                min_qty / 1000.0, std::move(timezone)};
        },
        gen_user_text(), gen_user_text(), rc::gen::inRange(0, 7), gen_user_text(), rc::gen::inRange(1, 1'000'000),
        rc::gen::inRange(0, 100'000), gen_user_text());
}

// A finite number in [lo, hi] on a grid of a millionth of the span: every
// value a form could have saved, never NaN (which equals nothing).
inline rc::Gen<double> gen_finite_in(double lo, double hi) {
    return rc::gen::map(rc::gen::inRange(0, 1'000'001), [lo, hi](int k) { return lo + (hi - lo) * k / 1e6; });
}

// None or a value of `g`.
template <class T>
rc::Gen<std::optional<T>> gen_maybe(rc::Gen<T> g) {
    return rc::gen::oneOf(rc::gen::just(std::optional<T>()),
                          rc::gen::map(std::move(g), [](T v) { return std::optional<T>(std::move(v)); }));
}

// A saved key as the program hands them out: 16 lower-case hex digits.
inline rc::Gen<std::string> gen_saved_key() {
    return rc::gen::map(rc::gen::arbitrary<std::uint64_t>(), [](std::uint64_t v) {
        static const char digits[] = "0123456789abcdef";
        std::string s(16, '0');
        for (int i = 15; i >= 0; --i, v >>= 4) s[std::size_t(i)] = digits[v & 15];
        return s;
    });
}

// One of `n` alternatives, each as likely in every case: a plain inRange
// reaches only the first few while the cases are small.
inline rc::Gen<std::size_t> gen_any_of(std::size_t n) {
    return rc::gen::resize(100, rc::gen::inRange<std::size_t>(0, n));
}

// Where a stored text is damaged, drawn inside a property: any byte of it,
// and the bit flipped there.
struct DamageSpot {
    std::size_t at = 0;
    int bit = 0;
};
inline DamageSpot gen_damage_spot(std::size_t text_size) {
    const std::size_t at = text_size == 0 ? 0 : *gen_any_of(text_size);
    return {at, int(*gen_any_of(8))};
}

// The texts a stored text becomes when damaged at byte `at`: one bit flipped
// there, and the text cut there.
inline std::vector<std::string> damaged_at(const std::string& text, std::size_t at, int bit) {
    std::string flipped = text;
    flipped[at] = char(static_cast<unsigned char>(flipped[at]) ^ (1u << bit));
    return {flipped, text.substr(0, at)};
}

}  // namespace orv::test
