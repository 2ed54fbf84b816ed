// The Luau lexer of the translator to Lua 5.1: tokens with their lines, and
// the Lua 5.1 literal of a string body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::script::luau::lexing {

enum class T : std::uint8_t { Name, Number, String, InterpSimple, InterpBegin, InterpMid, InterpEnd, Op, Eof };

struct Token {
    T kind;
    std::string text;  // Lua 5.1 text for literals; the source text otherwise
    std::size_t line;
};

struct SyntaxError {
    std::string message;
    std::size_t line;
};

// A Luau string body (between its delimiters, escapes undone) as a Lua 5.1 literal.
std::string quote(std::string_view bytes);

// The tokens of `source`, ending with an Eof token; false with `err` set
// when the source can't be read as Luau.
bool lex(std::string_view source, std::vector<Token>& out, SyntaxError& err);

}  // namespace orv::script::luau::lexing
