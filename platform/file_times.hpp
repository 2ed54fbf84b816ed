// When a file was made and last changed, where the file system keeps both.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace orv::platform {

// Whether the file's contents were changed after it was made (a file cut
// short or rewritten in place, rather than one just created); nothing when
// the file system does not keep the time a file was made.
std::optional<bool> changed_since_made(const std::filesystem::path& file);

}  // namespace orv::platform
