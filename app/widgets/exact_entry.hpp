// The colour picker's exact entry: a colour typed as hexadecimal digits or
// set channel by channel, under the picker's square and strips.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

struct DialogEnv;

using RgbBytes = std::array<std::uint8_t, 3>;

// Leading "#"s skipped; three digits are doubled; six hex digits give red,
// green and blue. Anything else gives nothing.
std::optional<RgbBytes> parse_exact_hex(std::string_view text);
// The pending edit applied: red, green and blue replaced, alpha kept; none
// when it equals the colour's own channels.
std::optional<std::uint32_t> apply_rgb_edit(std::uint32_t colour, const RgbBytes& rgb);
// "RRGGBB" of a colour, upper case.
std::string hex6_text(std::uint32_t colour);

// The hex field and the R, G and B sliders; true when `colour` changed (the
// new colour then heads the recent colours).
bool color_exact_entry(DialogEnv& env, std::string_view id, std::uint32_t& colour);

}  // namespace orv::app
