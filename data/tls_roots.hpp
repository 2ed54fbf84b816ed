// The compiled-in list of root certificate authorities for live streams.
#pragma once

#include <string_view>

namespace orv::data {

// Every trusted root, as concatenated PEM certificates.
std::string_view builtin_tls_roots_pem();

}  // namespace orv::data
