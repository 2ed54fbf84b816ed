// Report number texts.
#include "engine/report_format.hpp"

#include "base/text.hpp"

#include <cmath>

namespace orv::engine {
namespace {

using base::kMinusSign;
constexpr std::string_view kDash = "\u2014";

}  // namespace

// Digits are made from the absolute value and the sign is added afterwards, so grouping never
// meets a sign.
std::string format_signed_grouped(double value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return "inf";
    if (decimals < 0) decimals = 0;
    if (decimals > 20) decimals = 20;
    // Correctly rounded from the exact value, ties to even.
    const std::string digits = base::fixed_number(std::abs(value), decimals);
    // With no decimals there is no point: substr up to npos then takes the whole text and the
    // fraction stays empty. 1234.5 with two decimals splits into "1234" and ".50".
    const std::size_t point = digits.find('.');
    const std::string_view whole = std::string_view(digits).substr(0, point);
    const std::string_view fraction =
        point == std::string::npos ? std::string_view() : std::string_view(digits).substr(point);

    std::string out;
    const bool nonzero = digits.find_first_of("123456789") != std::string::npos;
    // Decided on the rounded digits, so -0.004 with two decimals reads "0.00" without a minus.
    if (value < 0 && nonzero) out += kMinusSign;
    out += base::group_thousands(whole);
    out += fraction;
    return out;
}

std::string format_percent(double value) {
    // Tested first, otherwise the text would read "NaN%" or "inf%".
    if (!std::isfinite(value)) return std::string(kDash);
    return format_signed_grouped(value, 2) + "%";
}

std::string format_money_with_suffix(double value, std::string_view suffix) {
    if (!std::isfinite(value)) return std::string(kDash);
    std::string out = format_signed_grouped(value, 2);
    out += ' ';
    out += suffix;
    return out;
}

}  // namespace orv::engine
