/*
 * Turns typed text into a number or refuses it, and remembers per window that a field refused.
 * read_number_text strips the decoration, then checks the text piece by piece while building a
 * plain copy without commas or a plus sign, and only that copy reaches the number parser. A
 * refusal is a frame stamp in the widget memory, written by note_refused_number and compared with
 * the current frame by number_refused.
 */
#include "app/widgets/number_text.hpp"

#include "app/ui/context.hpp"
#include "base/text.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>
#include <vector>

namespace orv::app {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Folds only A to Z; other bytes must match exactly.
bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Digits before the point, with or without grouping commas: 1,234,567 or
// the Indian 12,34,567. Appends the digits alone to `out`.
bool integer_digits(std::string_view s, std::string& out) {
    if (s.empty()) return true;  // ".5" has none
    if (s.find(',') == std::string_view::npos) {
        for (char c : s)
            if (!is_digit(c)) return false;
        out.append(s);
        return true;
    }
    std::vector<std::string_view> groups;
    for (std::size_t at = 0;;) {
        const std::size_t comma = s.find(',', at);
        groups.push_back(s.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    for (std::string_view g : groups)
        for (char c : g)
            if (!is_digit(c)) return false;
    const auto sized = [&](std::size_t i, std::size_t lo, std::size_t hi) {
        return groups[i].size() >= lo && groups[i].size() <= hi;
    };
    const std::size_t last = groups.size() - 1;
    // Both groupings are tested side by side, and one must hold for the whole number. 1,234,567 is
    // western, 12,34,567 Indian, and 1,234 fits both; 1234,567 fails on its first group and
    // 1,23,4567 on its last.
    bool western = sized(0, 1, 3) && sized(last, 3, 3);
    bool indian = sized(0, 1, 2) && sized(last, 3, 3);
    for (std::size_t i = 1; i < last; ++i) {
        western = western && sized(i, 3, 3);
        indian = indian && sized(i, 2, 2);
    }
    if (!western && !indian) return false;
    for (std::string_view g : groups) out.append(g);
    return true;
}

// The decoration is trimmed too, so with prefix "Rows " and suffix " %" the text "rows12%" gives
// "12". Each is removed at most once, and either may be missing.
std::string_view without_decoration(std::string_view text, std::string_view prefix, std::string_view suffix) {
    text = trim_blanks(text);
    prefix = trim_blanks(prefix);
    suffix = trim_blanks(suffix);
    if (!prefix.empty() && text.size() >= prefix.size() && same_letters(text.substr(0, prefix.size()), prefix))
        text = trim_blanks(text.substr(prefix.size()));
    if (!suffix.empty() && text.size() >= suffix.size() &&
        same_letters(text.substr(text.size() - suffix.size()), suffix))
        text = trim_blanks(text.substr(0, text.size() - suffix.size()));
    return text;
}

struct NumberRefusal {
    std::uint64_t frame = 0;
};

// The key comes from the root window, so a field in a child area and a button in the form around
// it meet at the same record.
WidgetId refusal_scope() {
    const ImGuiWindow* w = ImGui::GetCurrentContext() ? ImGui::GetCurrentWindowRead() : nullptr;
    // Apart from the one for the form's own window, a scope no window id takes.
    return w && w->RootWindow ? WidgetId(w->RootWindow->ID ^ 0x4E554D42u) : WidgetId(0x4E554D42u);
}

}  // namespace

std::optional<double> read_number_text(std::string_view text, const NumberTextRule& rule) {
    std::string_view s = without_decoration(text, rule.prefix, rule.suffix);
    if (rule.words) {
        const std::string_view bare = !s.empty() && (s.front() == '+' || s.front() == '-') ? s.substr(1) : s;
        // A match means the bare word is not empty, so s has a first character to read the sign
        // from.
        if (same_letters(bare, "inf") || same_letters(bare, "infinity")) return s.front() == '-' ? -INFINITY : INFINITY;
        if (same_letters(bare, "nan")) return NAN;
    }
    std::string clean;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        if (s.front() == '-') clean += '-';
        s.remove_prefix(1);
    }
    // A whole number is not split here, so a point or an exponent stays in the integer part and is
    // refused there as a non-digit.
    const std::size_t fraction_at = rule.kind == NumberKind::Decimal ? s.find_first_of(".eE") : std::string_view::npos;
    if (!integer_digits(s.substr(0, fraction_at), clean)) return std::nullopt;
    bool any_digit = clean.find_first_of("0123456789") != std::string::npos;
    if (fraction_at != std::string_view::npos) {
        std::string_view rest = s.substr(fraction_at);
        if (rest.front() == '.') {
            clean += '.';
            rest.remove_prefix(1);
            while (!rest.empty() && is_digit(rest.front())) {
                clean += rest.front();
                rest.remove_prefix(1);
                any_digit = true;
            }
        }
        if (!rest.empty()) {
            if (rest.front() != 'e' && rest.front() != 'E') return std::nullopt;
            clean += 'e';
            rest.remove_prefix(1);
            if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
                if (rest.front() == '-') clean += '-';
                rest.remove_prefix(1);
            }
            if (rest.empty()) return std::nullopt;
            for (char c : rest)
                if (!is_digit(c)) return std::nullopt;
            clean.append(rest);
        }
    }
    // Refuses text with no digit before the exponent, such as "", "-", "." or "e5"; exponent
    // digits don't count. "-1,234.5e+3" gets here as "-1234.5e3".
    if (!any_digit) return std::nullopt;
    const auto v = base::parse_number(clean);
    // An exponent can pass the checks above and still be too large for a double, so the result
    // must also be finite.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return *v;
}

std::string_view refused_number_text(NumberKind kind) {
    return kind == NumberKind::Whole ? kEnterWholeNumber : kEnterNumber;
}

void note_refused_number(UiContext& ui) { ui.memory().put(refusal_scope(), NumberRefusal{ui.memory().frame()}); }

bool number_refused(UiContext& ui) {
    const NumberRefusal* r = ui.memory().find<NumberRefusal>(refusal_scope());
    // No field has to clear its refusal: one noted in frame 10 holds in frames 10 and 11 and has
    // lapsed by 12.
    return r && r->frame + 1 >= ui.memory().frame();
}

}  // namespace orv::app
