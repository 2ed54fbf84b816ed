/*
 * Derives a shared key from a pairing code with SPAKE2, on libsodium's Ed25519 group and hashes.
 * Each side calls start, sends the 33 bytes of message() and passes the peer's 33 bytes to finish.
 * start hides a random point behind a blind made from the code, and finish takes the peer's blind
 * off again. A differing code is therefore not reported as an error here: finish still returns a
 * key, just not the one the peer has.
 */
#include "data/transfer/spake2.hpp"

#include <sodium.h>

#include <cstring>
#include <string>

namespace orv::data::transfer {

namespace {

using Point = std::array<std::uint8_t, crypto_core_ed25519_BYTES>;

// The blinding points M and N: hashed to the curve from fixed texts, so
// nobody knows their discrete logarithms.
Point fixed_point(std::string_view seed) {
    // Both devices must arrive at the same points, so the seed texts are part of the protocol. The
    // map to the curve takes 32 uniform bytes, hence the hash first.
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> r{};
    crypto_hash_sha256(r.data(), reinterpret_cast<const unsigned char*>(seed.data()), seed.size());
    Point p{};
    crypto_core_ed25519_from_uniform(p.data(), r.data());
    return p;
}

const Point& point_m() {
    // Computed on the first call and shared from then on. A Spake2 comes only from start, which
    // has run sodium_init before this is reached.
    static const Point p = fixed_point("orvantis pairing point M");
    return p;
}

const Point& point_n() {
    static const Point p = fixed_point("orvantis pairing point N");
    return p;
}

// The length goes in first, as eight little-endian bytes, so field boundaries count: without it
// "ab" then "c" would hash the same as "a" then "bc".
void hash_with_length(crypto_hash_sha256_state& st, const std::uint8_t* data, std::size_t n) {
    std::uint8_t len[8];
    for (int i = 0; i < 8; ++i) len[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(n) >> (8 * i));
    crypto_hash_sha256_update(&st, len, sizeof len);
    crypto_hash_sha256_update(&st, data, n);
}

}  // namespace

std::optional<Spake2> Spake2::start(Side side, std::string_view password) {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure.
    if (sodium_init() < 0) return std::nullopt;
    Spake2 s;
    s.side_ = side;
    // Reducing 64 hash bytes modulo the group order leaves a practically even scalar, and the same
    // code gives the same w_ on both sides.
    std::array<std::uint8_t, crypto_hash_sha512_BYTES> wide{};
    crypto_hash_sha512(wide.data(), reinterpret_cast<const unsigned char*>(password.data()), password.size());
    crypto_core_ed25519_scalar_reduce(s.w_.data(), wide.data());
    sodium_memzero(wide.data(), wide.size());
    crypto_core_ed25519_scalar_random(s.scalar_.data());
    Point gx{}, blind{}, element{};
    const Point& own_blind = side == Side::A ? point_m() : point_n();
    // The element sent is scalar·G + w·M for side A, or scalar·G + w·N for side B.
    if (crypto_scalarmult_ed25519_base_noclamp(gx.data(), s.scalar_.data()) != 0 ||
        crypto_scalarmult_ed25519_noclamp(blind.data(), s.w_.data(), own_blind.data()) != 0 ||
        crypto_core_ed25519_add(element.data(), gx.data(), blind.data()) != 0)
        return std::nullopt;
    s.mine_[0] = static_cast<std::uint8_t>(side);
    std::memcpy(s.mine_.data() + 1, element.data(), element.size());
    return s;
}

// Wipes the source, so the secrets live on in one object only; a moved-from exchange can no longer
// finish. mine_ is sent to the peer anyway and is left as it is.
Spake2::Spake2(Spake2&& o) noexcept : side_(o.side_), scalar_(o.scalar_), w_(o.w_), mine_(o.mine_) {
    sodium_memzero(o.scalar_.data(), o.scalar_.size());
    sodium_memzero(o.w_.data(), o.w_.size());
}

Spake2::~Spake2() {
    sodium_memzero(scalar_.data(), scalar_.size());
    sodium_memzero(w_.data(), w_.size());
}

std::optional<Key32> Spake2::finish(std::span<const std::uint8_t> peer) const {
    const auto other = side_ == Side::A ? Side::B : Side::A;
    // A side's own message sent back to it carries its own letter and is refused here.
    if (peer.size() != mine_.size() || peer[0] != static_cast<std::uint8_t>(other)) return std::nullopt;
    Point theirs{};
    std::memcpy(theirs.data(), peer.data() + 1, theirs.size());
    if (!crypto_core_ed25519_is_valid_point(theirs.data())) return std::nullopt;
    const Point& their_blind = other == Side::A ? point_m() : point_n();
    Point blind{}, unblinded{}, k{};
    // With equal codes the blinds cancel: A computes x·(y·G + w·N − w·N) and B computes y·(x·G +
    // w·M − w·M), both x·y·G.
    if (crypto_scalarmult_ed25519_noclamp(blind.data(), w_.data(), their_blind.data()) != 0 ||
        crypto_core_ed25519_sub(unblinded.data(), theirs.data(), blind.data()) != 0 ||
        crypto_scalarmult_ed25519_noclamp(k.data(), scalar_.data(), unblinded.data()) != 0)
        return std::nullopt;
    // The transcript names both roles and their messages in a fixed order, so
    // a message replayed into the other role, or relayed between two pairings,
    // gives a different key.
    auto ids = transfer_identities();
    // Ordered by role, not by own and peer, or the two sides would hash different transcripts.
    const auto& msg_a = side_ == Side::A ? std::span<const std::uint8_t>(mine_) : peer;
    const auto& msg_b = side_ == Side::A ? peer : std::span<const std::uint8_t>(mine_);
    crypto_hash_sha256_state st;
    crypto_hash_sha256_init(&st);
    hash_with_length(st, reinterpret_cast<const std::uint8_t*>(ids.receiving.data()), ids.receiving.size());
    hash_with_length(st, reinterpret_cast<const std::uint8_t*>(ids.sending.data()), ids.sending.size());
    hash_with_length(st, msg_a.data(), msg_a.size());
    hash_with_length(st, msg_b.data(), msg_b.size());
    hash_with_length(st, k.data(), k.size());
    hash_with_length(st, w_.data(), w_.size());
    Key32 key{};
    crypto_hash_sha256_final(&st, key.data());
    sodium_memzero(&st, sizeof st);
    sodium_memzero(k.data(), k.size());
    sodium_memzero(unblinded.data(), unblinded.size());
    return key;
}

}  // namespace orv::data::transfer
