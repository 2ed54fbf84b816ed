// Symbol expressions: arithmetic formulas over instruments ("BTCUSDT/ETHUSDT",
// "2*NASDAQ:AAPL - NASDAQ:MSFT") that the program treats as one more symbol.
#pragma once

#include "core/symbol.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv::data {

struct ExpressionToken {
    enum class Kind : std::uint8_t { Number, Symbol, Operator, OpenParen, CloseParen };
    Kind kind = Kind::Number;
    double number = 0.0;  // Number
    std::string text;     // Symbol: upper-cased
    char op = 0;          // Operator: + - * /
    friend bool operator==(const ExpressionToken&, const ExpressionToken&) = default;
};

struct ExpressionNode {
    enum class Kind : std::uint8_t { Number, Symbol, Negate, Infix };
    Kind kind = Kind::Number;
    double number = 0.0;
    std::size_t symbol = 0;
    char op = 0;
    std::unique_ptr<ExpressionNode> left;   // Negate: the child; Infix: the left operand
    std::unique_ptr<ExpressionNode> right;  // Infix only

    ExpressionNode clone() const;
};

struct ParsedExpression {
    ExpressionNode root;
    std::vector<std::string> symbols;  // distinct, in order of first appearance
};

inline constexpr std::size_t kMaxExpressionTokens = 4000;

std::optional<std::vector<ExpressionToken>> tokenize_expression(std::string_view text);
std::optional<ParsedExpression> parse_expression(std::string_view text);
// Division by zero gives NaN; a symbol index outside `values` gives NaN.
double eval_expression(const ExpressionNode& tree, std::span<const double> values);
bool is_symbol_expression(std::string_view text);

enum class ExpressionStyle : std::uint8_t { Id, Description };
std::string format_expression_tree(const ExpressionNode& tree, std::span<const std::string> names,
                                   ExpressionStyle style);
std::string format_expression_term(std::string_view term, std::span<const core::Symbol> known);
std::optional<core::Symbol> resolve_symbol_expression(std::string_view text, std::span<const core::Symbol> known);

// Rewrites every symbol index i of `tree` to mapping[i].
void remap_expression_symbols(ExpressionNode& tree, std::span<const std::size_t> mapping);

}  // namespace orv::data
