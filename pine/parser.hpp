// Pine parser: token lines to the syntax tree, within a nesting limit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pine/ast.hpp"
#include "pine/error.hpp"
#include "pine/lexer.hpp"

namespace orv::pine {

// Parses the whole script (all lines, level 0).
PineResult<AstBlock> pine_parse(const std::vector<SourceLine>& lines);

// A script's text to its syntax tree: lex, token pass and parse in one step.
PineResult<AstBlock> parse_syntax_tree(std::string_view source);

// The display form of a token in messages.
std::string token_text(const Token& t);

}  // namespace orv::pine
