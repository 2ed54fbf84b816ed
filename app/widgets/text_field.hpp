// A single-line text field of the toolkit editing a std::string in place.
#pragma once

#include <cstddef>
#include <string>

namespace orv::app {

// True when the text changed this frame. `max_bytes` caps what can be typed.
bool text_field(const char* id, const char* hint, std::string& text, float width, std::size_t max_bytes = 4096);

}  // namespace orv::app
