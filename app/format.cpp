/*
 * Turns numbers, durations and bar times into display text and cuts labels to a width. Most number
 * texts are built on fixed(), which expects a finite value, so its callers test for that first and
 * answer kMissing otherwise. format_large_number also asks display_flag for the group's style,
 * kept in one process-wide table behind a mutex; load_number_styles fills it, and until then
 * display_flag falls back to built-in defaults. The label functions share one search, shorten(),
 * and differ in the shortest result they accept.
 */
#include "app/format.hpp"

#include "base/fault.hpp"
#include "base/mutex.hpp"
#include "base/text.hpp"
#include "core/markets.hpp"
#include "core/symbol_text.hpp"
#include "core/tick.hpp"
#include "core/zone_rules.hpp"
#include "series/civil_date.hpp"

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>
#include "data/json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace orv::app {

namespace {

constexpr std::uint64_t kMaxDecimals = 65'535;
using base::kMinusSign;
constexpr std::string_view kEllipsis = "\u2026";

std::string fixed(double x, std::uint64_t decimals) {
    if (decimals > kMaxDecimals) base::panic("too many decimals for a number text");
    // 309 integer digits at most, a sign and a point: the common case needs no heap.
    if (decimals <= 64) {
        // A sign, 309 digits, a point and 64 decimals make 375 characters, so the buffer holds the
        // longest result and to_chars cannot run out of room.
        char buf[384];
        auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, int(decimals));
        return std::string(buf, r.ptr);
    }
    std::vector<char> buf(330 + decimals);
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, int(decimals));
    return std::string(buf.data(), r.ptr);
}

// Zeros are trimmed before the suffix goes on, because behind a letter they would no longer be
// trailing.
std::string with_suffix(double x, const char* suffix) { return trim_trailing_zeros(fixed(x, 2)) + suffix; }

// Digits grouped as the Indian system writes them: 1,23,45,678.
std::string indian_grouping(std::string_view digits) {
    std::string out;
    std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Counts the digits from here to the end, this one included. A comma goes before the last
        // three and before each pair ahead of them: in "1234567" at 5 and 3, giving "12,34,567".
        std::size_t from_end = n - i;
        if (i > 0 && (from_end == 3 || (from_end > 3 && (from_end - 3) % 2 == 0))) out += ',';
        out += digits[i];
    }
    return out;
}

// 0 international, 1 Indian, 2 not yet set.
base::Mutex<std::array<std::uint8_t, 3>> g_number_styles{std::in_place, std::array<std::uint8_t, 3>{2, 2, 2}};

}  // namespace

std::string format_decimals(double x, std::uint64_t decimals) {
    if (decimals > kMaxDecimals) base::panic("too many decimals for a number text");
    if (!std::isfinite(x)) return std::string(kMissing);
    return fixed(x, decimals);
}

std::string_view noun_for_count(double n, std::string_view one, std::string_view many) { return n == 1 ? one : many; }

std::string count_with_noun(std::uint64_t n, std::string_view one, std::string_view many) {
    return fmt::format("{} {}", n, noun_for_count(n, one, many));
}

std::string format_signed_percent(double x) { return base::signed_percent_text(x); }

std::string format_grouped(double x, std::uint64_t decimals) {
    if (decimals > kMaxDecimals) base::panic("too many decimals for a number text");
    if (!std::isfinite(x)) return std::string(kMissing);
    // Works on the absolute value so that the grouping sees digits alone; the sign is put back at
    // the end.
    std::string s = fixed(std::fabs(x), decimals);
    auto dot = s.find('.');
    // With no decimals there is no point: `dot` is npos and the substr takes the whole text.
    std::string out = base::group_thousands(std::string_view(s).substr(0, dot));
    if (dot != std::string::npos) out += s.substr(dot);
    // Looks at the rounded text, not at x: -0.004 with two decimals reads "0.00", without a minus.
    bool nonzero = s.find_first_of("123456789") != std::string::npos;
    if (x < 0 && nonzero) out.insert(0, kMinusSign);
    return out;
}

std::string format_price(double price, double tick_size) {
    return format_grouped(price, std::uint64_t(value_decimals(tick_size)));
}

std::string format_search_price(double price, double tick_size) {
    // The price picks the minimum, not the tick: 0.5 at a tick of 0.01 reads "0.5000".
    const int least = std::fabs(price) < 1.0 ? 4 : 2;
    return format_grouped(price, std::uint64_t(std::max(value_decimals(tick_size), least)));
}

std::string format_compact(double x) { return base::compact_number_text(x); }

std::string format_large_number(double x, MarketGroup group) {
    if (!display_flag(group)) return format_compact(x);
    if (!std::isfinite(x)) return std::string(kMissing);
    double a = std::fabs(x);
    if (a >= 1e10) {
        // Beyond a thousand crore the amount is shown in whole crore, grouped.
        // Past the exact integers of a double the count is the value's own
        // shortest digits padded with zeros: no integer type can overflow.
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
        std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
        // The finite test above guarantees an exponent here; an infinity would have none.
        const auto e = sci.find('e');
        int exponent = 0;
        // from_chars does not accept a leading "+", so the one in "1.5e+10" is stepped over.
        std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
        std::string digits;
        for (char c : sci.substr(0, e))
            if (c != '.') digits += c;
        // Dividing by 1e7 leaves exponent - 7 + 1 integer digits. For 1.5e10 that is 4, so "15" is
        // padded to "1500" and reads "1,500Cr". The exponent is at least 10 here, so the count
        // cannot go negative.
        const auto crore_digits = static_cast<std::size_t>(exponent - 6);
        if (digits.size() <= crore_digits) digits.resize(crore_digits, '0');
        else digits = std::to_string(static_cast<std::uint64_t>(std::round(a / 1e7)));  // below 1e17
        std::string out = x < 0 ? std::string(kMinusSign) : std::string();
        return out + indian_grouping(digits) + "Cr";
    }
    // Divides x, not a, so the sign survives; `a` only picks the unit.
    if (a >= 1e7) return with_suffix(x / 1e7, "Cr");
    if (a >= 1e5) return with_suffix(x / 1e5, "L");
    if (a >= 1e3) return with_suffix(x / 1e3, "K");
    return with_suffix(x, "");
}

std::string format_value_by_kind(const ValueFormat& format, double x) {
    if (auto* d = std::get_if<Decimals>(&format)) return format_decimals(x, d->count);
    if (auto* p = std::get_if<Precision>(&format)) return format_decimals(x, p->count);
    // The other two alternatives are ruled out by now, so std::get finds Large.
    return format_large_number(x, std::get<Large>(format).group);
}

int value_decimals(double x) { return core::tick_decimals(x); }

std::string format_duration_short(std::uint64_t s) {
    // Whole minutes, rounded down but never below 1: anything from 0 to 119 seconds reads "1 min".
    if (s < 3'600) return std::to_string(std::max<std::uint64_t>(1, s / 60)) + " min";
    if (s < 86'400) {
        std::uint64_t m = (s / 60) % 60;
        if (m == 0) return std::to_string(s / 3'600) + " h";
        return std::to_string(s / 3'600) + " h " + std::to_string(m) + " min";
    }
    // From a day on, the remaining hours are dropped, so 86400 to 172799 seconds all read "1 day".
    if (s < 172'800) return "1 day";
    return std::to_string(s / 86'400) + " days";
}

std::string format_bar_time(std::int64_t t, core::TimeUnit unit, const date::time_zone* zone) {
    if (!series::has_civil_date(t)) return {};
    using namespace std::chrono;
    sys_time<milliseconds> tp{milliseconds(t)};
    const char* pattern = nullptr;
    switch (unit) {
        case core::TimeUnit::Second: pattern = "%a %d %b '%y %H:%M:%S"; break;
        case core::TimeUnit::Minute:
        case core::TimeUnit::Hour: pattern = "%a %d %b '%y %H:%M"; break;
        case core::TimeUnit::Day:
        case core::TimeUnit::Week: pattern = "%a %d %b '%y"; break;
        case core::TimeUnit::Month: pattern = "%b '%y"; break;
    }
    // Only intraday bars are moved to the zone. A daily bar stamped at midnight UTC would
    // otherwise show the previous date in a zone west of it.
    bool intraday = unit == core::TimeUnit::Second || unit == core::TimeUnit::Minute || unit == core::TimeUnit::Hour;
    // floor goes to the earlier second even before 1970, where a cast would go to the later one.
    // Whole seconds also make %S print without a fraction.
    auto secs = floor<seconds>(tp);
    try {
        if (intraday && zone) {
            auto local = core::zone_to_local(*zone, secs);
            return date::format(pattern, local);
        }
        return date::format(pattern, secs);
    } catch (...) {
        return {};
    }
}

MarketGroup number_style_group(const core::Symbol& symbol) {
    // The asset class decides before the id is looked at, so a crypto symbol never gets the Indian
    // style through its exchange or suffix.
    if (symbol.kind == core::AssetClass::Crypto) return MarketGroup::Crypto;
    const std::string_view id = symbol.id;
    if (core::is_indian_exchange(core::symbol_exchange(id)) || id.ends_with(".NS") || id.ends_with(".BO"))
        return MarketGroup::India;
    return MarketGroup::Ordinary;
}

bool display_flag(MarketGroup group) {
    auto index = static_cast<std::size_t>(group);
    std::uint8_t v = 2;
    {
        // The inner scope releases the lock as soon as the one byte is copied.
        auto styles = g_number_styles.lock();
        if (!styles.poisoned()) v = (*styles)[index];  // a poisoned table reads as "not set"
    }
    if (v == 2) return group == MarketGroup::India;
    return v == 1;
}

void set_number_style(MarketGroup group, bool indian) {
    auto styles = g_number_styles.lock();
    (*styles)[static_cast<std::size_t>(group)] = indian ? 1 : 0;
}

void load_number_styles(std::string_view setting_json) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(setting_json);
    } catch (...) {
        // A text that does not parse becomes a null document, which `text` below treats like an
        // object without the key.
        doc = nlohmann::json();
    }
    // Gives an empty string for a missing key, a value that is not a string or a document that is
    // not an object, so one comparison per group covers all these cases.
    auto text = [&](const char* key) -> std::string {
        if (!doc.is_object() || !doc.contains(key) || !doc[key].is_string()) return {};
        return doc[key].get<std::string>();
    };
    set_number_style(MarketGroup::Ordinary, text("us") == "indian");
    set_number_style(MarketGroup::Crypto, text("crypto") == "indian");
    // Tested the other way round from the two above, so that an empty text gives the Indian style
    // here and the international one there.
    set_number_style(MarketGroup::India, text("india") != "intl");
}

std::optional<std::string> number_styles_problem(std::string_view setting_json) {
    try {
        if (!nlohmann::json::parse(setting_json).is_object()) return std::string("the number styles are not an object");
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

bool text_fits_width(const TextMeasure& font, float max_width, std::string_view text) {
    // An empty text fits even a negative width.
    if (text.empty()) return true;
    return font.text_width(text) <= max_width;
}

namespace {

// Byte offsets where each UTF-8 character starts.
std::vector<std::size_t> char_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    // A UTF-8 continuation byte has the top bits 10; any other byte starts a character.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}

// The longest prefix of at least `min_chars` characters that fits with "…",
// found by halving: a prefix never lays out wider than a longer one, so the
// fitting prefixes are exactly those up to some length, and a long text costs
// a few dozen measurements instead of one per character.
std::string shorten(const TextMeasure& font, float max_width, std::string_view text, std::size_t min_chars) {
    if (text_fits_width(font, max_width, text)) return std::string(text);
    const auto starts = char_starts(text);
    std::string candidate;
    candidate.reserve(text.size() + kEllipsis.size());
    // `keep` counts characters. The cut falls at the byte where the first dropped character
    // starts, so no character is split.
    auto fits = [&](std::size_t keep) {
        candidate.assign(text.substr(0, keep < starts.size() ? starts[keep] : text.size()));
        candidate += kEllipsis;
        return text_fits_width(font, max_width, candidate);
    };
    if (starts.size() <= min_chars) return {};
    // Search [lo, hi): lo - 1 is known to fit (or is below the minimum), hi is the first known not to.
    std::size_t lo = min_chars;
    std::size_t hi = starts.size();
    // Tries the longest possible cut first. When it fails, hi - 1 becomes the first length known
    // not to fit, as the search below requires.
    if (fits(hi - 1)) return candidate;
    hi -= 1;
    // With five characters of which two fit: hi is 4, mid 2 fits and lo becomes 3, mid 3 fails and
    // hi becomes 3. The loop ends with lo - 1 = 2 characters to keep.
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (fits(mid)) lo = mid + 1;
        else hi = mid;
    }
    // lo never moved, so not even the shortest allowed prefix fits.
    if (lo == min_chars) return {};
    // Called to rebuild `candidate`: the last length the search tried may be one that failed.
    fits(lo - 1);
    return candidate;
}

}  // namespace

std::string ellipsize_text(const TextMeasure& font, float max_width, std::string_view text) {
    return shorten(font, max_width, text, 0);
}

std::string ellipsize_to_width(const TextMeasure& font, float max_width, std::string_view text) {
    // A text of one character or none cannot be shortened further: it is given whole or not at
    // all, never as a lone "…".
    if (char_starts(text).size() < 2) return text_fits_width(font, max_width, text) ? std::string(text) : std::string();
    return shorten(font, max_width, text, 1);
}

}  // namespace orv::app
