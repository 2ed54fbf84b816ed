// Password-authenticated key exchange for pairing by code: SPAKE2 over the
// Ed25519 group. The code never crosses the network; two sides end with the
// same key exactly when they used the same code.
#pragma once

#include "data/transfer/sealing.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace orv::data::transfer {

class Spake2 {
public:
    enum class Side : std::uint8_t { A = 0x41, B = 0x42 };  // the receiving device is A
    using Message = std::array<std::uint8_t, 33>;

    // A fresh exchange with a new secret scalar; nullopt only if the system's
    // random source or the group operations fail.
    static std::optional<Spake2> start(Side side, std::string_view password);

    Spake2(Spake2&& o) noexcept;
    Spake2& operator=(Spake2&&) = delete;
    Spake2(const Spake2&) = delete;
    ~Spake2();

    // The side letter followed by this side's group element.
    const Message& message() const { return mine_; }
    // The shared key from the peer's message; nullopt for a message of the
    // wrong length or side, or an element outside the group.
    std::optional<Key32> finish(std::span<const std::uint8_t> peer) const;

private:
    Spake2() = default;
    Side side_ = Side::A;
    std::array<std::uint8_t, 32> scalar_{};
    std::array<std::uint8_t, 32> w_{};
    Message mine_{};
};

}  // namespace orv::data::transfer
