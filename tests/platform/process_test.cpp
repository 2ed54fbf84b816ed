/*
 * Runs small real programs through run_captured and checks the captured output, the exit code and
 * the error for a program that can't be found.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace orv::platform {
namespace {

struct CaptureCase {
    std::string program;
    std::vector<std::string> args;
    std::size_t limit;
    int exit_code;
    std::string output;
};

TEST(RunCaptured, KeepsWhatTheProgramPrintsUpToTheLimitAndItsExitCode) {
    // printf itself turns the backslash and n into a newline; a limit of 4 cuts "0123456789" to
    // "0123" and the exit code stays 0.
    const CaptureCase cases[] = {
        {"printf", {"a b\\n%s", "it's; $(not run)"}, 1024, 0, "a b\nit's; $(not run)"},  // no shell in between
        {"printf", {"0123456789"}, 4, 0, "0123"},
        {"false", {}, 1024, 1, ""},
    };
    for (const CaptureCase& c : cases) {
        const auto run = run_captured(c.program, c.args, c.limit);
        // A non-zero exit, as from false, still counts as a run.
        ASSERT_TRUE(run) << c.program;
        EXPECT_EQ(run->exit_code, c.exit_code) << c.program;
        EXPECT_EQ(run->output, c.output) << c.program;
    }
}

TEST(RunCaptured, AMissingProgramIsNoSuchFile) {
    const auto run = run_captured("orvantis-no-such-program", {}, 16);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().value(), ENOENT);
}

}  // namespace
}  // namespace orv::platform
