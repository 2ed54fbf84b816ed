// Fake agent programs: small shell scripts written into a temporary folder,
// so no test needs the real agents.
#pragma once

#include "tests/support/temp_dir.hpp"

#include <filesystem>
#include <fstream>
#include <string>

namespace orv::agent::test_support {

inline std::filesystem::path write_fake_program(const std::filesystem::path& folder, const std::string& name,
                                                const std::string& body) {
    const auto path = folder / name;
    std::filesystem::create_directories(folder);
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// The lines of a fake Claude program that make one call of an Orvantis tool
// and append the answer it reads back to `answers` (one JSON line per call).
inline std::string tool_call_lines(int id, const std::string& name, const std::string& args_json,
                                   const std::string& answers) {
    return "echo '{\"type\":\"control_request\",\"request_id\":\"c" + std::to_string(id) +
           "\",\"request\":{\"subtype\":\"mcp_message\",\"server_name\":\"orvantis\",\"message\":{\"jsonrpc\":\"2.0\","
           "\"id\":" +
           std::to_string(id) + ",\"method\":\"tools/call\",\"params\":{\"name\":\"" + name +
           "\",\"arguments\":" + args_json + "}}}}'\n" + "read -r a; printf '%s\\n' \"$a\" >> '" + answers + "'\n";
}

inline std::string fixture_path(const std::string& name) { return std::string(ORV_FIXTURES) + "/agent/" + name; }

}  // namespace orv::agent::test_support
