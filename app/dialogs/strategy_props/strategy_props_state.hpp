// The strategy properties dialog's state: the script, the properties its
// declaration gives and the working copy the rows edit.
#pragma once

#include "engine/broker.hpp"

#include <string>

namespace orv::app {

struct StrategyPropsForm {
    std::string script_id;
    std::string script_name;
    engine::StrategyProps declared;
    engine::StrategyProps edited;
};

}  // namespace orv::app
