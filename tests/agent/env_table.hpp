// An environment for the agent programs' lookups made of a fixed table, so a
// test never depends on the variables of the machine it runs on.
#pragma once

#include "agent/programs.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orv::agent::test_support {

inline EnvLookup env_table(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

}  // namespace orv::agent::test_support
