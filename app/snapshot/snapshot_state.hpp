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
    // Base64 of the PNG made for the agent (empty when it didn't encode), and
    // how many such pictures were made: every call waiting when one comes gets it.
    std::string for_agent;
    std::uint64_t agent_pictures = 0;
};

}  // namespace orv::app
