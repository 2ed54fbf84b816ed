// The fields a script or a study reads from a bar: their names, their codes
// (stored in compiled scripts' expressions and in a source input's choice),
// whether each is kept as a value per bar or derived when read, and the one
// formula of each derived price. The studies' sources and the Pine compiler
// and interpreter all read this list, so a price reads the same everywhere.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

namespace orv::series {

namespace bar_field {
// The order is the codes' order; the codes are fixed, since compiled scripts
// hold them.
enum Code : std::uint8_t {
    Open = 0,
    High,
    Low,
    Close,
    Volume,
    Hl2,
    Hlc3,
    Ohlc4,
    Hlcc4,
    Time,
    TimeClose,
    BarIndex,
    Count,
    None = 255,  // no field of that name
};
}  // namespace bar_field

// Kept: held per bar as it is read (the bar's prices and time, and the
// running bar index). DerivedPrice: one of the formulas below over the bar's
// prices. DerivedTime: the bar's close time, from its open time and the
// chart's timeframe.
enum class BarFieldKind : std::uint8_t { Kept, DerivedPrice, DerivedTime };

// The derived prices, each written once. The sums run left to right: any
// other order may round differently.
constexpr double hl2_of(double high, double low) { return (high + low) * 0.5; }
constexpr double hlc3_of(double high, double low, double close) { return ((high + low) + close) / 3.0; }
constexpr double ohlc4_of(double open, double high, double low, double close) {
    return (((open + high) + low) + close) * 0.25;
}
constexpr double hlcc4_of(double high, double low, double close) { return (((high + low) + close) + close) * 0.25; }

// The derived price `code` (one of Hl2, Hlc3, Ohlc4, Hlcc4) of a bar with
// these prices; the close for any other code.
constexpr double derived_price(std::uint8_t code, double open, double high, double low, double close) {
    switch (code) {
        case bar_field::Hl2: return hl2_of(high, low);
        case bar_field::Hlc3: return hlc3_of(high, low, close);
        case bar_field::Ohlc4: return ohlc4_of(open, high, low, close);
        case bar_field::Hlcc4: return hlcc4_of(high, low, close);
        default: return close;
    }
}

struct BarFieldInfo {
    std::string_view name;
    bar_field::Code code;
    BarFieldKind kind;
};

inline constexpr BarFieldInfo kBarFields[] = {
    {"open", bar_field::Open, BarFieldKind::Kept},
    {"high", bar_field::High, BarFieldKind::Kept},
    {"low", bar_field::Low, BarFieldKind::Kept},
    {"close", bar_field::Close, BarFieldKind::Kept},
    {"volume", bar_field::Volume, BarFieldKind::Kept},
    {"hl2", bar_field::Hl2, BarFieldKind::DerivedPrice},
    {"hlc3", bar_field::Hlc3, BarFieldKind::DerivedPrice},
    {"ohlc4", bar_field::Ohlc4, BarFieldKind::DerivedPrice},
    {"hlcc4", bar_field::Hlcc4, BarFieldKind::DerivedPrice},
    {"time", bar_field::Time, BarFieldKind::Kept},
    {"time_close", bar_field::TimeClose, BarFieldKind::DerivedTime},
    {"bar_index", bar_field::BarIndex, BarFieldKind::Kept},
};
static_assert(std::size(kBarFields) == bar_field::Count);

constexpr bool bar_field_table_in_code_order() {
    for (std::uint8_t i = 0; i < bar_field::Count; ++i)
        if (kBarFields[i].code != i) return false;
    return true;
}
static_assert(bar_field_table_in_code_order(), "kBarFields[code] is the field of that code");

// The prices held in the bar itself (open to volume): read in place by
// member, the codes below Hl2.
constexpr bool is_bar_price(std::uint8_t code) { return code <= bar_field::Volume; }

namespace detail {
constexpr std::uint32_t kept_mask() {
    std::uint32_t m = 0;
    for (const BarFieldInfo& f : kBarFields)
        if (f.kind == BarFieldKind::Kept) m |= std::uint32_t(1) << f.code;
    return m;
}
}  // namespace detail

// Whether the field `code` is kept per bar; false for codes out of range.
constexpr bool is_kept_bar_field(std::uint8_t code) {
    constexpr std::uint32_t mask = detail::kept_mask();
    return code < bar_field::Count && ((mask >> code) & 1u) != 0;
}

// The code of the field called `name` (exact, case-sensitive); None for any
// other name.
constexpr bar_field::Code bar_field_named(std::string_view name) {
    for (const BarFieldInfo& f : kBarFields)
        if (f.name == name) return f.code;
    return bar_field::None;
}

}  // namespace orv::series
