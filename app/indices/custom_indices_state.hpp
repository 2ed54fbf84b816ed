// The custom indices as the application holds them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/indices/index_def.hpp"

namespace orv::app {

struct CustomIndicesState {
    std::vector<engine::indices::IndexDef> defs;
    std::optional<std::string> shown_index;
    // The stored list couldn't be read nor kept aside: it is never written
    // over, so the indices made in this session are not saved.
    bool held = false;
    // Grows with every saved change, so computed series know to catch up.
    std::uint64_t data_revision = 0;
};

}  // namespace orv::app
