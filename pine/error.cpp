#include "pine/error.hpp"

#include <cstdio>

namespace orv::pine {

namespace {

// Control bytes that reached a message from the source (inside a quoted name
// or text) are shown by their code, so the message stays one printable line.
std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char ch : text) {
        if (ch < 0x20 || ch == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", unsigned(ch));
            out += code;
        } else {
            out += char(ch);
        }
    }
    return out;
}

}  // namespace

std::string pine_error_fmt(const PineError& e) {
    if (e.line == 0) return printable(e.message);
    return "Line " + std::to_string(e.line) + ": " + printable(e.message);
}

}  // namespace orv::pine
