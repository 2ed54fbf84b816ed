#include "base/diag.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::base {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The log path is set once per process, so each case runs in a child; a file
// size limit stands in for a disk that fills up in the middle of an entry.
TEST(DiagLog, AnEntryTheFileCannotTakeWholeIsLeftOut) {
    struct Case {
        const char* what;
        std::size_t room;  // bytes the file may still grow by
        bool whole;
    } cases[] = {
        {"room for all of it", 1 << 20, true},
        {"room for part of it", 40, false},
        {"no room", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        const fs::path log = tmp / "orvantis-diagnostics.log";
        const std::string earlier = "==== earlier entry ====\n";
        std::ofstream(log, std::ios::binary) << earlier;
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{earlier.size() + c.room, earlier.size() + c.room};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::close(2);  // keep the test's output clean
            const test::LogPathScope log_here(log);
            const bool wrote = write_log_line("TEST", std::string(200, 'y'));
            ::_exit(wrote ? 10 : 11);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.whole ? 10 : 11);
        const std::string text = read_bytes(log);
        if (c.whole) {
            EXPECT_TRUE(text.starts_with(earlier));
            EXPECT_NE(text.find(std::string(200, 'y')), std::string::npos);
        } else {
            EXPECT_EQ(text, earlier);
        }
    }
}

}  // namespace
}  // namespace orv::base
