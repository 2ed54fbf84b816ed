// The compiled script: what a compilation hands the runtime (its inputs,
// outputs, declarations, functions, types and body) and the symbol and
// libraries it was compiled for. The compiler makes it, the runtime and the
// built-ins read it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pine/ir.hpp"
#include "series/inputs.hpp"

namespace orv::pine {

// The symbol a script is compiled and run for, as the host describes it.
struct ScriptSymbol {
    std::string ticker_id;  // "NASDAQ:AAPL"
    std::string type;       // "stock", "crypto", "forex", ...
    std::string timezone;   // IANA name
    std::string currency;
    std::string description;
    double mintick = 0.01;
    double min_qty = 0.0;
};

// What the host hands to one compilation; the compiled script keeps it.
struct CompileEnv {
    ScriptSymbol symbol;
    // The user's library scripts: (library name, source text), searched in order.
    std::vector<std::pair<std::string, std::string>> libraries;
    // Calls of built-ins inside expressions stay where the script writes
    // them, not made by declarations of their own before their statements
    // (for the tests that hold the one to the other).
    bool calls_in_place = false;
};

// Declaration kinds.
constexpr std::uint8_t kDeclIndicator = 0;
constexpr std::uint8_t kDeclStrategy = 1;
constexpr std::uint8_t kDeclLibrary = 2;
constexpr std::uint8_t kDeclNone = 255;

// One declaration property: null, bool, integer, finite float or text, kept apart.
using PropValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

// The declaration's other arguments by name, in first-set order.
struct DeclProps {
    std::vector<std::pair<std::string, PropValue>> entries;
    void set(const std::string& key, PropValue v);
    const PropValue* find(std::string_view key) const;
};

// ---- Inputs ----------------------------------------------------------------

enum class InputKind : std::uint8_t {
    Int = 0,
    Float = 1,
    Bool = 2,
    String = 3,
    Source = 4,
    Color = 5,
    IntOptions = 6,
    FloatOptions = 7
};

struct InputConstraint {
    enum class Kind : std::uint8_t {
        IntRange = 0,
        FloatRange = 1,
        Bool = 2,
        Source = 3,
        Options = 4,
        Text = 5,
        Color = 6
    };
    Kind kind = Kind::Text;
    std::int64_t int_min = 0, int_max = 0;
    double float_min = 0, float_max = 0, float_step = 0;
    std::vector<std::string> options;
};

struct ScriptInput {
    InputConstraint constraint;
    series::InputValue default_value;
    std::string key;
    std::string title;
    std::optional<std::string> group;
    InputKind kind = InputKind::Int;
};

// ---- Outputs ---------------------------------------------------------------

// A plot offset: a constant, factor x (the input's value) + base, or an
// expression over inputs.
struct PlotOffset {
    bool from_input = false;
    std::int64_t constant = 0;
    std::string input_key;
    std::int64_t factor = 0;
    std::int64_t base = 0;
    // Any other simple int: an expression over literals and inputs only;
    // `constant` then holds its value with the inputs' defaults.
    std::shared_ptr<const Expr> computed;
};

struct PlotShape {
    std::string text;
    std::uint8_t location = 0;
    std::uint8_t shape = 6;
    float text_size = 8.0f;
};

struct PlotDecl {
    std::string title;
    std::vector<std::uint32_t> palette;
    std::optional<PlotShape> shape;
    PlotOffset offset;
    double histbase = 0.0;
    bool visible = true;
    std::uint8_t style = 0;
    std::uint8_t width = 1;
};

struct HLineDecl {
    std::string title;
    double price = 0.0;
    std::uint32_t color = 0x787B86FF;
    std::uint8_t width = 1;
    std::uint8_t style = 1;  // 0 solid, 1 dashed, 2 dotted
    bool visible = true;
};

struct FillDecl {
    bool between_hlines = false;
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    std::string title;
    std::vector<std::uint32_t> palette;
    bool visible = true;
};

struct AlertDecl {
    std::string title;
    std::string message;
};

// ---- Declarations ----------------------------------------------------------

struct UserFunction {
    std::string name;
    std::vector<std::string> params;
    std::vector<ExprPtr> defaults;  // null where none
    std::vector<std::optional<std::string>> param_types;
    Block body;
    FrameLayout layout;
};

struct UserType {
    std::string name;
    std::vector<std::string> field_names;
    std::vector<Value> field_defaults;
};

struct CompiledScript {
    std::string title;
    std::string short_title;
    std::vector<ScriptInput> inputs;
    std::vector<PlotDecl> plots;
    std::vector<FillDecl> fills;
    std::vector<AlertDecl> alerts;
    std::vector<UserFunction> functions;
    std::vector<UserType> types;
    Block body;
    FrameLayout global_layout;
    std::uint8_t decl_kind = kDeclNone;
    bool overlay = false;
    std::uint8_t format_kind = 0;  // 0 default, 1 fixed decimals, 2 volume
    std::uint8_t decimals = 0;
    std::array<std::int64_t, 6> drawing_limits{50, 50, 50, 40, 50, 50};
    std::uint8_t version = 5;
    std::uint64_t bar_history = 1;
    DeclProps props;
    std::shared_ptr<const CompileEnv> env;
};

// The text of a colour input's default, a colour, or none.
std::optional<std::uint32_t> parse_hex_color(std::string_view text);
// An input's default value as a compile-time constant.
Value input_const_value(const std::vector<ScriptInput>& inputs, std::uint16_t index);

}  // namespace orv::pine
