// The link of a post drawing: a public post of the X service or a published
// TradingView idea, checked and cleaned before it is stored.
#pragma once

#include "app/chart/mod/drawing.hpp"

#include <optional>
#include <string_view>

namespace orv::app {

// The cleaned link (no query or fragment), its title and kind; none when the
// text isn't an acceptable public link.
std::optional<ReferenceLink> parse_social_post_url(std::string_view text);

}  // namespace orv::app
