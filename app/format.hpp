// The program's texts for numbers, percentages, large amounts, durations and
// bar times, and the shortening of labels that do not fit their space.
#pragma once

#include "app/ui/painter.hpp"
#include "base/text.hpp"
#include "core/symbol.hpp"
#include "core/timeframe.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace date {
class time_zone;
}

namespace orv::app {

// The text of a missing number (NaN or an infinity).
inline constexpr std::string_view kMissing = "\u2014";

// Market groups with their own number style: 0 ordinary, 1 Indian, 2 crypto.
enum class MarketGroup : std::uint8_t { Ordinary = 0, India = 1, Crypto = 2 };

// One chart value's display rule.
struct Decimals {
    std::uint64_t count;
};
struct Precision {
    std::uint8_t count;
};
struct Large {
    MarketGroup group;
};
using ValueFormat = std::variant<Decimals, Precision, Large>;

std::string format_decimals(double x, std::uint64_t decimals);
std::string format_signed_percent(double x);
std::string format_grouped(double x, std::uint64_t decimals);
// A symbol's price wherever it is read as a quote (watchlist, symbol search,
// dialogs, order ticket, cards, tables): thousands grouped, exactly the
// decimals of its tick (a tick of 1 gives "101", of 0.01 "0.50"); "—" when
// missing. The chart's axes keep their own texts, which follow the chart's
// precision setting.
std::string format_price(double price, double tick_size);
// A quote's price in the symbol search's rows: the tick's decimals, raised to
// at least 4 below 1 and at least 2 otherwise ("82.00" at a tick of 1).
std::string format_search_price(double price, double tick_size);
std::string format_compact(double x);
std::string format_large_number(double x, MarketGroup group);
std::string format_value_by_kind(const ValueFormat& format, double x);
using base::trim_trailing_zeros;
// A count's noun: `one` for exactly 1, `many` for every other amount (0 and 0.5 included).
std::string_view noun_for_count(double n, std::string_view one, std::string_view many);
// The count followed by its noun: "1 alert", "0 alerts", "12 alerts".
std::string count_with_noun(std::uint64_t n, std::string_view one, std::string_view many);
int value_decimals(double x);
std::string format_duration_short(std::uint64_t seconds);
// Empty outside the years the date library covers. Daily and longer bars are
// shown in UTC; `zone` (nullptr = UTC) applies to intraday bars.
std::string format_bar_time(std::int64_t time_ms, core::TimeUnit unit, const date::time_zone* zone);

MarketGroup number_style_group(const core::Symbol& symbol);
// Whether a group uses lakh and crore; before the settings are read, only Indian markets do.
bool display_flag(MarketGroup group);
// The process-wide styles per group; true = Indian grouping.
void set_number_style(MarketGroup group, bool indian);
// Reads the `number_style` setting (a JSON object of "us", "india", "crypto");
// an absent or unreadable setting gives international, Indian, international.
void load_number_styles(std::string_view setting_json);
// Why a stored `number_style` text is no JSON object (its styles then read as
// the defaults), or nothing.
std::optional<std::string> number_styles_problem(std::string_view setting_json);

// How wide a text lays out on one line in some font.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    virtual float text_width(std::string_view text) const = 0;
};

// Widths as a painter lays the text out in one font.
class PainterTextMeasure final : public TextMeasure {
public:
    PainterTextMeasure(const Painter& painter, FontSpec font) : painter_(painter), font_(font) {}
    float text_width(std::string_view text) const override { return painter_.text_size(font_, text).x; }

private:
    const Painter& painter_;
    FontSpec font_;
};

bool text_fits_width(const TextMeasure& font, float max_width, std::string_view text);
// The text, or its longest prefix followed by "…" that fits; empty when even "…" does not.
std::string ellipsize_text(const TextMeasure& font, float max_width, std::string_view text);
// Like ellipsize_text, but never shorter than one character and "…".
std::string ellipsize_to_width(const TextMeasure& font, float max_width, std::string_view text);

}  // namespace orv::app
