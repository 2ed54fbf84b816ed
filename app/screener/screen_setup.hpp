// The screener's setup as the workspace keeps it (setting "screener"), with
// the value every field takes when a stored document lacks it.
#pragma once

#include "app/lab/lab_setup.hpp"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace orv::app {

// The thirteen columns; the number is also the key of a row's values.
enum class ScreenField : std::uint8_t {
    Last,
    Change,
    PerfWeek,
    PerfMonth,
    PerfHalf,
    PerfYear,
    Volume,
    RelVolume,
    Rsi,
    Sma50,
    Sma200,
    Atr,
    Script
};
inline constexpr std::size_t kScreenFieldCount = 13;

enum class ScreenOp : std::uint8_t { Above, Below };

struct Filter {
    ScreenField field = ScreenField::Change;
    ScreenOp op = ScreenOp::Above;
    double value = 0;
    friend bool operator==(const Filter&, const Filter&) = default;
};

// The optional script column: none, a built-in indicator by catalogue id, or
// a Pine file relative to the scripts folder; `plot` picks the plot shown.
struct ScreenScriptNone {
    friend bool operator==(const ScreenScriptNone&, const ScreenScriptNone&) = default;
};
struct ScreenScriptBuiltin {
    std::string id;
    std::uint64_t plot = 0;
    friend bool operator==(const ScreenScriptBuiltin&, const ScreenScriptBuiltin&) = default;
};
struct ScreenScriptPine {
    std::string file;
    std::uint64_t plot = 0;
    friend bool operator==(const ScreenScriptPine&, const ScreenScriptPine&) = default;
};
using ScreenScript = std::variant<ScreenScriptNone, ScreenScriptBuiltin, ScreenScriptPine>;

struct ScreenSetup {
    Universe universe = PresetUniverse{std::string(kCryptoMajors)};
    std::string tf = "1D";
    std::vector<Filter> filters;
    ScreenScript script = ScreenScriptNone{};
    friend bool operator==(const ScreenSetup&, const ScreenSetup&) = default;
};

inline ScreenSetup screen_setup_default() { return ScreenSetup{}; }

inline bool has_script_column(const ScreenSetup& s) { return !std::holds_alternative<ScreenScriptNone>(s.script); }

}  // namespace orv::app
