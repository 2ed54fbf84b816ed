// Flags carried in the program, drawn square (the renderer cuts them to a
// disc), so forex pairs and national indices need no network.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv::data {

// "square\n<svg>" for a key "flag-<code>" of a built-in flag; none otherwise.
std::optional<std::string> builtin_flag_document(std::string_view key);

}  // namespace orv::data
