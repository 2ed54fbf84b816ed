#include "core/export/digest.hpp"

#include <sodium.h>

namespace orv::core {

std::string sha256_hex(std::string_view bytes) {
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    static constexpr char hex[] = "0123456789abcdef";
    std::string s;
    s.reserve(2 * sizeof out);
    for (unsigned char c : out) {
        s.push_back(hex[c >> 4]);
        s.push_back(hex[c & 15]);
    }
    return s;
}

}  // namespace orv::core
