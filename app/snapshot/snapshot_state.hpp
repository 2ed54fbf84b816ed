// A snapshot waiting for the window's picture, and where it goes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace orv::app {

enum class SnapshotTarget : std::uint8_t { File = 0, Clipboard = 1, Agent = 2 };

struct SnapshotState {
    std::optional<SnapshotTarget> request;
    // The chart grid as last drawn, in points: min x, min y, max x, max y.
    std::array<float, 4> rect{};
    // Base64 of the PNG made for the agent.
    std::string for_agent;
};

}  // namespace orv::app
