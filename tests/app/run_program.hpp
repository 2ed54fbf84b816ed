// Runs the built program as a child process and collects what it printed.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace orv::test {

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// `env` entries are added to (or, with an empty optional-like "\x01unset" value, removed from) the environment.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {});

inline const char* kUnset = "\x01unset";

inline std::string orvantis_binary() { return std::string(ORV_BINARY_DIR) + "/orvantis"; }

}  // namespace orv::test
