// The Luau engine maker: Luau scripts run on the Lua 5.1 virtual machine
// behind the translation layer (translate.hpp) and a library layer that gives
// them Luau's library surface and nothing more.
#pragma once

#include <memory>

#include "script/engine.hpp"

namespace orv::script::luau {

std::shared_ptr<const EngineMaker> make_luau_maker();

}  // namespace orv::script::luau
