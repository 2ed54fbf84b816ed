// Guarding text cells of CSV exports against spreadsheet formulas.
#pragma once

#include <string>
#include <string_view>

namespace orv::engine {

// A text that a spreadsheet would run as a formula gets a leading apostrophe:
// one that begins, after any blanks, with "+", "-", "=" or "@" and does not
// read as a number, and any that begins with a tab or a carriage return; a text holding a line feed, a double quote or
// a comma is then quoted with its double quotes doubled.
std::string csv_cell_guard(std::string_view text);

// Whether a text, trimmed of Unicode white space, reads as a decimal
// floating-point number ("-5", "1.5e3", ".5", "inf", "NaN").
bool reads_as_number(std::string_view text);

}  // namespace orv::engine
