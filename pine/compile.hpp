// The compile entry: Pine source text to a shared compiled script and the
// study description the catalogue shows for it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "pine/error.hpp"
#include "pine/program.hpp"
#include "series/study.hpp"

namespace orv::pine {

// The script and its description in the catalogue's records. The entry's
// `factory` makes an empty study; the script's runtime supplies the real one
// through `shared_factory`.
struct CompileOutput {
    std::shared_ptr<const CompiledScript> script;
    std::unique_ptr<series::BuiltinEntry> study;
};

PineResult<CompileOutput> compile_script(std::string_view source, std::string_view name, CompileEnv env);

// The version from a "@version=" line among the first 30 lines; 5 without one.
std::uint8_t detect_pine_version(std::string_view source);

// The colour slots of a plot or level: ("Color", c) or ("Color <i>", c) each.
std::vector<series::ColorSlot> palette_labels(const std::vector<std::uint32_t>& palette);

}  // namespace orv::pine
