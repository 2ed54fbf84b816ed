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

inline std::string fixture_path(const std::string& name) { return std::string(ORV_FIXTURES) + "/agent/" + name; }

}  // namespace orv::agent::test_support
