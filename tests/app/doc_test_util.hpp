// Helpers shared by the saved-document tests.
#pragma once

#include <string>

#include "base/error.hpp"

namespace orv::test {

// The reader's message without its " at line L column C" suffix (positions
// are covered by the reader's own tests).
template <class T>
std::string message_of(const base::Result<T>& r) {
    if (r) return "<read>";
    const std::string& m = r.error().message;
    auto at = m.rfind(" at line ");
    return at == std::string::npos ? m : m.substr(0, at);
}

}  // namespace orv::test
