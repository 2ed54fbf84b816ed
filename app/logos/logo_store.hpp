// Asking the logo store for a key's texture: constant time, never waits; the
// first ask of a key queues one job for the logo threads.
#pragma once

#include "app/logos/logo_state.hpp"

#include <optional>
#include <string_view>

namespace orv::core {
struct Symbol;
}

namespace orv::app {

// The texture of a loaded logo, else none (and the key is asked for once).
// Nothing is asked while logos are off, in demo mode, or for a key that could
// name a file outside the logo folder.
std::optional<TextureId> request_logo(const LogoState& store, std::string_view key, const core::Symbol& symbol);

}  // namespace orv::app
