#include "pine/error.hpp"

namespace orv::pine {

std::string pine_error_fmt(const PineError& e) {
    if (e.line == 0) return e.message;
    return "Line " + std::to_string(e.line) + ": " + e.message;
}

}  // namespace orv::pine
