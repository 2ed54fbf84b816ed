// What a number field takes from its text, and how it refuses the rest: the
// whole text must be one number of the field's kind, never a prefix of it
// ("4.1.5" is no number, not 4.1). While a field holds text it refuses, it
// says so under itself and the form's button that would keep it stays off.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orv::app {

class UiContext;

enum class NumberKind : std::uint8_t { Whole, Decimal };

struct NumberTextRule {
    NumberKind kind = NumberKind::Decimal;
    // What the field shows around the number ("Rows ", " %"), which may be typed along.
    std::string_view prefix{};
    std::string_view suffix{};
    // The words for infinity and not-a-number count as numbers (the form then refuses them itself).
    bool words = false;
};

inline constexpr std::string_view kEnterNumber = "Enter a number.";
inline constexpr std::string_view kEnterWholeNumber = "Enter a whole number.";

// The number the whole of `text` is: blanks around it, the field's prefix and
// suffix, and commas that group the digits before the point in threes (or
// the Indian way) are allowed; a decimal takes a sign, a point and an
// exponent, a whole number only a sign and digits. None for anything else.
std::optional<double> read_number_text(std::string_view text, const NumberTextRule& rule);

// What a field whose text is refused says under itself.
std::string_view refused_number_text(NumberKind kind);

// A field holds text it refuses, in the window being drawn.
void note_refused_number(UiContext& ui);
// Whether a field of the window being drawn refused its text in this frame or
// the one before (a form's button drawn above its fields still sees it).
bool number_refused(UiContext& ui);

}  // namespace orv::app
