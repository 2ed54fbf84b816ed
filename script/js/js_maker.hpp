// The JavaScript and TypeScript engine maker (QuickJS).
#pragma once

#include <memory>

#include "script/engine.hpp"

namespace orv::script::js {

std::shared_ptr<const EngineMaker> make_js_maker(bool typescript);

}  // namespace orv::script::js
