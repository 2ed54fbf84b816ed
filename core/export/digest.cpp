/*
 * Turns bytes into lower-case hexadecimal SHA-256 text through OpenSSL. A Sha256 takes any number
 * of update calls and then one final_hex, which ends the hash; sha256_hex does this for bytes held
 * in one piece.
 */
#include "core/export/digest.hpp"

#include <openssl/evp.h>

#include <array>

namespace orv::core {

std::string hex_lower(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // High half first: 0xAF gives 0xAF >> 4 = 10, `a`, then 0xAF & 15 = 15, `f`.
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

// OpenSSL's digest uses the processor's SHA instructions where it has them.
Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    // A context that couldn't be made stays null, and final_hex then answers with an empty string.
    if (ctx_ != nullptr) EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr);
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (ctx_ != nullptr) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size());
}

std::string Sha256::final_hex() {
    std::array<std::uint8_t, 32> digest{};
    unsigned int len = 0;
    if (ctx_ == nullptr || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest.data(), &len) != 1 ||
        len != digest.size())
        return {};
    return hex_lower(digest);
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 h;
    h.update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return h.final_hex();
}

}  // namespace orv::core
