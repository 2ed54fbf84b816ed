/*
 * Derives one key per direction from the pairing's shared secret, and seals and opens numbered
 * frames with it. A frame's number becomes its nonce, so both devices must count frames alike and
 * a number must never seal two frames under one key. FrameCipher carries that count and the
 * functions taking one advance it; the _at functions take the number from the caller, which lets
 * several threads work at once. Cleaning a peer's name and hashing a file stand apart from the
 * keys.
 */
#include "data/transfer/sealing.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::data::transfer {

namespace {

// Fixed texts every device uses alike (18, 6, 8, 17 and 15 bytes).
constexpr std::string_view kTransferLabel = "orvantis-transfer/";
// The role's label goes into the key hash, so one secret gives two different keys. Both devices
// must use identical texts: a change on one side alone leaves it unable to open the other's
// frames.
constexpr std::string_view kSendingLabel = "sender";
constexpr std::string_view kReceivingLabel = "receiver";
constexpr std::string_view kReceivingIdentity = "orvantis-receiver";
constexpr std::string_view kSendingIdentity = "orvantis-sender";
static_assert(kTransferLabel.size() == 18 && kSendingLabel.size() == 6 && kReceivingLabel.size() == 8);
static_assert(kReceivingIdentity.size() == 17 && kSendingIdentity.size() == 15);

std::array<std::uint8_t, 12> nonce_of(std::uint64_t n) {
    std::array<std::uint8_t, 12> nonce{};
    // Four zero bytes, then the number with its high byte first: frame 258 gives ten zero bytes
    // followed by 01 02.
    for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<std::uint8_t>(n >> (56 - 8 * i));
    return nonce;
}

constexpr std::size_t kTagBytes = 16;

// ChaCha20-Poly1305 with a 96-bit nonce and no associated data, through
// OpenSSL: its vectorised code runs about three times libsodium's here, and the
// construction is the same, so frames are the same bytes either way. Seals
// (`seal`) into `out` and writes the tag to `tag`, or opens into `out` and
// checks `tag`; `out` may be the input itself.
bool chacha(bool seal, const Key32& key, const std::array<std::uint8_t, 12>& nonce, std::span<const std::uint8_t> in,
            std::uint8_t* out, std::uint8_t* tag) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), nonce.data(), seal ? 1 : 0) != 1)
        return false;
    // The expected tag has to be set before the final call, which does the comparison.
    if (!seal && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, kTagBytes, tag) != 1) return false;
    // The cipher takes int lengths; a larger input goes through in pieces.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    // Empty input skips the loop, leaving only a tag to make or check.
    for (std::size_t at = 0; at < in.size(); at += kPiece) {
        int len = 0;
        const int piece = static_cast<int>(std::min(kPiece, in.size() - at));
        if (EVP_CipherUpdate(ctx.get(), out + at, &len, in.data() + at, piece) != 1 || len != piece) return false;
    }
    int tail = 0;
    // When opening, a wrong tag is found only here, after `out` already holds the decrypted bytes,
    // so the caller has to discard them on false.
    if (EVP_CipherFinal_ex(ctx.get(), out + in.size(), &tail) != 1) return false;
    return !seal || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, kTagBytes, tag) == 1;
}

// Control characters, and the marks, embeddings, overrides and isolates that set text direction:
// left in, they could make a name display in a different order from its characters.
bool dropped_from_name(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x200e || cp == 0x200f || (cp >= 0x202a && cp <= 0x202e) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

// The key is copied and the source's copy wiped, so one live copy remains. The counter comes along
// because starting again from 0 would reuse nonces under the same key; the source must not be used
// again.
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

// The key is the SHA-256 of the fixed label, the role's label and the shared secret, in that
// order, and the counter starts at 0. Each device derives both roles' keys, one to seal with and
// the other to open what its peer sealed.
FrameCipher transfer_key(const Key32& shared, Role role) {
    std::string_view label = role == Role::Sending ? kSendingLabel : kReceivingLabel;
    crypto_hash_sha256_state st;
    crypto_hash_sha256_init(&st);
    crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(kTransferLabel.data()),
                              kTransferLabel.size());
    crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(label.data()), label.size());
    crypto_hash_sha256_update(&st, shared.data(), shared.size());
    FrameCipher c;
    crypto_hash_sha256_final(&st, c.key.data());
    // The hash state has taken in the secret, so it is wiped rather than left on the stack.
    sodium_memzero(&st, sizeof st);
    return c;
}

void seal_frame_at(const Key32& key, std::uint64_t n, std::span<const std::uint8_t> plain, std::uint8_t* out) {
    // The tag lands right behind the sealed bytes: 262,144 plain bytes end up as 262,160.
    auto nonce = nonce_of(n);
    (void)chacha(true, key, nonce, plain, out, out + plain.size());
}

std::vector<std::uint8_t> seal_frame(FrameCipher& c, std::span<const std::uint8_t> plain) {
    std::vector<std::uint8_t> out(plain.size() + kTagBytes);
    // The number is used and then advanced, so the first frame is 0. A caller that mixes this with
    // seal_frame_at must keep its own numbers clear of the ones handed out here.
    seal_frame_at(c.key, c.counter++, plain, out.data());
    return out;
}

bool open_frame_at(const Key32& key, std::uint64_t n, std::uint8_t* frame, std::size_t sealed) {
    // Without this test the subtraction below would wrap around to a huge length.
    if (sealed < kTagBytes) return false;
    const std::size_t len = sealed - kTagBytes;
    if (!chacha(false, key, nonce_of(n), std::span(frame, len), frame, frame + len)) {
        // What an unauthenticated frame decrypted to is never left behind.
        sodium_memzero(frame, sealed);
        return false;
    }
    return true;
}

bool open_frame_in_place(FrameCipher& c, std::vector<std::uint8_t>& frame) {
    const std::uint64_t n = c.counter++;
    if (!open_frame_at(c.key, n, frame.data(), frame.size())) {
        frame.clear();
        return false;
    }
    // The tag still lies behind the plain bytes and is cut off here; a frame of exactly 16 bytes
    // opens to an empty one.
    frame.resize(frame.size() - kTagBytes);
    return true;
}

std::optional<std::vector<std::uint8_t>> open_frame(FrameCipher& c, std::span<const std::uint8_t> sealed) {
    // Works on a copy, so the caller's sealed bytes stay as they were.
    std::vector<std::uint8_t> frame(sealed.begin(), sealed.end());
    if (!open_frame_in_place(c, frame)) return std::nullopt;
    return frame;
}

Identities transfer_identities() { return {kReceivingIdentity, kSendingIdentity}; }

std::string clean_device_name(std::string_view raw) {
    std::string kept;
    std::size_t pos = 0;
    int count = 0;
    // The limit counts kept characters, not bytes: 48 characters of three bytes each pass as 144
    // bytes. Dropped ones do not count, but spaces trimmed afterwards do.
    while (pos < raw.size() && count < 48) {
        char32_t cp = base::next_code_point(raw, pos);
        if (dropped_from_name(cp)) continue;
        base::append_utf8(kept, cp);
        ++count;
    }
    std::string out(base::trim(kept));
    return out.empty() ? std::string("Other device") : out;
}

std::expected<std::pair<std::uint64_t, std::string>, std::string> sha256_file_hex(const std::filesystem::path& path) {
    // Non-blocking open so a FIFO in the file's place cannot hang the session.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may change errno.
        int e = errno;
        ::close(fd);
        return std::unexpected(std::string(std::strerror(e)));
    }
    // Checked on the open descriptor rather than the path, so the answer holds for the very file
    // that is read below.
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
    // The size is the number of bytes hashed, not the one fstat gave, so it fits the digest even
    // when the file changes during the read. A caller can compare it with the size it expected, as
    // serve_connection does.
    return std::pair{total, hs.final_hex()};
}

}  // namespace orv::data::transfer
