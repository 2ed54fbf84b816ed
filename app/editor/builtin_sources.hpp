// The Pine sources of built-in indicators that the editor opens read-only,
// in a fixed order, and the display name of a built-in from the catalogue.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::app {

struct BuiltinSource {
    std::string_view id;
    std::string_view source;
};

std::span<const BuiltinSource> builtin_pine_sources();
std::optional<std::string_view> builtin_pine_source(std::string_view id);
// The catalogue's name of a built-in; none when the catalogue has no entry.
std::optional<std::string> builtin_display_name(std::string_view id);

}  // namespace orv::app
