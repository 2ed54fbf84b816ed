// Pine lexer: source text to logical token lines, and the token pass that
// splits a line into one line per comma-separated statement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pine/error.hpp"

namespace orv::pine {

enum class TokenKind : std::uint8_t { Name = 0, Int = 1, Float = 2, Str = 3, Color = 4, Punct = 5 };

struct Token {
    TokenKind kind = TokenKind::Name;
    std::string text;  // name, string contents or punctuation text
    std::int64_t int_value = 0;
    double float_value = 0.0;
    std::uint32_t color = 0;  // 0xRRGGBBAA

    static Token name(std::string t) { return Token{TokenKind::Name, std::move(t), 0, 0.0, 0}; }
    static Token punct(std::string t) { return Token{TokenKind::Punct, std::move(t), 0, 0.0, 0}; }
    static Token integer(std::int64_t v) { return Token{TokenKind::Int, {}, v, 0.0, 0}; }
    static Token floating(double v) { return Token{TokenKind::Float, {}, 0, v, 0}; }
    static Token string(std::string t) { return Token{TokenKind::Str, std::move(t), 0, 0.0, 0}; }
    static Token colour(std::uint32_t c) { return Token{TokenKind::Color, {}, 0, 0.0, c}; }

    bool is_punct(std::string_view p) const { return kind == TokenKind::Punct && text == p; }
    bool is_name(std::string_view n) const { return kind == TokenKind::Name && text == n; }
    friend bool operator==(const Token&, const Token&) = default;
};

// One logical line: never empty.
struct SourceLine {
    std::vector<Token> tokens;
    std::uint32_t indent = 0;  // levels of four spaces
    std::uint32_t line = 0;    // first physical line, 1-based
};

PineResult<std::vector<SourceLine>> pine_lex(std::string_view source);

// Whether a logical line ending with these tokens goes on to the next line.
bool continues_line(const std::vector<Token>& tokens);

// Splits lines at the commas that separate statements.
std::vector<SourceLine> pine_token_pass(std::vector<SourceLine> lines);

}  // namespace orv::pine
