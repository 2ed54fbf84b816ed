// Percent-encoding of outside values (symbols, names, search texts) that go
// into a URL's path segment or query, so they can never add a parameter, a
// fragment or a path step of their own.
#pragma once

#include <string>
#include <string_view>

namespace orv::base {

// Every byte except the unreserved A-Z a-z 0-9 - . _ ~ becomes %XX (upper-case
// hex), UTF-8 bytes included; a space is %20.
std::string percent_encode(std::string_view text);

}  // namespace orv::base
