#include "data/transfer/sealing.hpp"

#include "base/text.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::data::transfer {

namespace {

// Fixed texts every device uses alike (18, 6, 8, 17 and 15 bytes).
constexpr std::string_view kTransferLabel = "orvantis-transfer/";
constexpr std::string_view kSendingLabel = "sender";
constexpr std::string_view kReceivingLabel = "receiver";
constexpr std::string_view kReceivingIdentity = "orvantis-receiver";
constexpr std::string_view kSendingIdentity = "orvantis-sender";
static_assert(kTransferLabel.size() == 18 && kSendingLabel.size() == 6 && kReceivingLabel.size() == 8);
static_assert(kReceivingIdentity.size() == 17 && kSendingIdentity.size() == 15);

std::array<std::uint8_t, 12> nonce_of(std::uint64_t n) {
    std::array<std::uint8_t, 12> nonce{};
    for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<std::uint8_t>(n >> (56 - 8 * i));
    return nonce;
}

bool dropped_from_name(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x200e || cp == 0x200f ||
           (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

FrameCipher::FrameCipher(FrameCipher&& o) noexcept : key(o.key), counter(o.counter) {
    sodium_memzero(o.key.data(), o.key.size());
}

FrameCipher& FrameCipher::operator=(FrameCipher&& o) noexcept {
    if (this != &o) {
        key = o.key;
        counter = o.counter;
        sodium_memzero(o.key.data(), o.key.size());
    }
    return *this;
}

FrameCipher::~FrameCipher() { sodium_memzero(key.data(), key.size()); }

FrameCipher transfer_key(const Key32& shared, Role role) {
    std::string_view label = role == Role::Sending ? kSendingLabel : kReceivingLabel;
    crypto_hash_sha256_state st;
    crypto_hash_sha256_init(&st);
    crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(kTransferLabel.data()), kTransferLabel.size());
    crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(label.data()), label.size());
    crypto_hash_sha256_update(&st, shared.data(), shared.size());
    FrameCipher c;
    crypto_hash_sha256_final(&st, c.key.data());
    sodium_memzero(&st, sizeof st);
    return c;
}

std::vector<std::uint8_t> seal_frame(FrameCipher& c, std::span<const std::uint8_t> plain) {
    auto nonce = nonce_of(c.counter++);
    std::vector<std::uint8_t> out(plain.size() + crypto_aead_chacha20poly1305_ietf_ABYTES);
    unsigned long long len = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(out.data(), &len, plain.data(), plain.size(), nullptr, 0, nullptr,
                                              nonce.data(), c.key.data());
    out.resize(static_cast<std::size_t>(len));
    return out;
}

std::optional<std::vector<std::uint8_t>> open_frame(FrameCipher& c, std::span<const std::uint8_t> sealed) {
    auto nonce = nonce_of(c.counter++);
    if (sealed.size() < crypto_aead_chacha20poly1305_ietf_ABYTES) return std::nullopt;
    std::vector<std::uint8_t> out(sealed.size() - crypto_aead_chacha20poly1305_ietf_ABYTES);
    unsigned long long len = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(out.data(), &len, nullptr, sealed.data(), sealed.size(), nullptr, 0,
                                                  nonce.data(), c.key.data()) != 0)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(len));
    return out;
}

Identities transfer_identities() { return {kReceivingIdentity, kSendingIdentity}; }

std::string clean_device_name(std::string_view raw) {
    std::string kept;
    std::size_t pos = 0;
    int count = 0;
    while (pos < raw.size() && count < 48) {
        char32_t cp = base::next_code_point(raw, pos);
        if (dropped_from_name(cp)) continue;
        base::append_utf8(kept, cp);
        ++count;
    }
    std::string out(base::trim(kept));
    return out.empty() ? std::string("Other device") : out;
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr);
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256::update(std::span<const std::uint8_t> bytes) {
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size());
}

std::string Sha256::final_hex() {
    std::array<std::uint8_t, 32> digest{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest.data(), &len);
    return hex_lower(digest);
}

std::expected<std::pair<std::uint64_t, std::string>, std::string> sha256_file_hex(const std::filesystem::path& path) {
    // Non-blocking open so a FIFO in the file's place cannot hang the session.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        return std::unexpected(std::string(std::strerror(e)));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(std::string("Not a regular file"));
    }
    Sha256 hs;
    std::vector<unsigned char> buf(262'144);
    std::uint64_t total = 0;
    for (;;) {
        ssize_t k = ::read(fd, buf.data(), buf.size());
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) {
            int e = errno;
            ::close(fd);
            return std::unexpected(std::string(std::strerror(e)));
        }
        if (k == 0) break;
        hs.update(std::span(buf.data(), static_cast<std::size_t>(k)));
        total += static_cast<std::uint64_t>(k);
    }
    ::close(fd);
    return std::pair{total, hs.final_hex()};
}

}  // namespace orv::data::transfer
