#include "platform/memory_limit.hpp"

#include "platform/child_process.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace orv::platform {
namespace {

// The soft and hard data size limits of a process as the kernel reports them.
std::string data_size_limits(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("Max data size")) {
            std::istringstream fields(line.substr(13));
            std::string soft, hard;
            fields >> soft >> hard;
            return soft + " " + hard;
        }
    return {};
}

TEST(MemoryLimit, BoundsTheChildsDataSoftAndHard) {
    ChildCommand sleeper;
    sleeper.program = "sleep";
    sleeper.args = {"600"};
    sleeper.out = StreamSetting::Null;
    auto child = ChildProcess::start(sleeper);
    ASSERT_TRUE(child) << child.error();
    ASSERT_TRUE(limit_child_data(child->pid(), 64ull << 20));
    // Soft and hard alike, so the child can't lift it.
    EXPECT_EQ(data_size_limits(child->pid()), "67108864 67108864");
}

}  // namespace
}  // namespace orv::platform
