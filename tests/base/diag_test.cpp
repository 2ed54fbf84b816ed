#include "base/diag.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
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

// The tests' guard points the log at its path and puts back the one before;
// an entry goes where the log points as it is written, and a path handed out
// earlier stays readable for a writer still holding it.
TEST(DiagLog, AScopePointsTheLogAtItsPathAndPutsBackTheOneBefore) {
    test::TempDir dir;
    const auto path_now = [] { return log_path() ? std::optional<fs::path>(*log_path()) : std::nullopt; };
    const std::optional<fs::path> before = path_now();
    {
        const test::LogPathScope outer(dir / "outer.log");
        const fs::path* held = log_path();
        {
            const test::LogPathScope inner(dir / "inner.log");
            EXPECT_EQ(path_now(), dir / "inner.log");
            EXPECT_TRUE(write_log_line("TEST", "the inner entry"));
            ASSERT_NE(held, nullptr);
            EXPECT_EQ(*held, dir / "outer.log");
        }
        EXPECT_EQ(path_now(), dir / "outer.log");
        EXPECT_TRUE(write_log_line("TEST", "the outer entry"));
    }
    EXPECT_EQ(path_now(), before);
    const std::string inner = read_bytes(dir / "inner.log"), outer = read_bytes(dir / "outer.log");
    EXPECT_NE(inner.find("the inner entry"), std::string::npos) << inner;
    EXPECT_EQ(inner.find("the outer entry"), std::string::npos) << inner;
    EXPECT_NE(outer.find("the outer entry"), std::string::npos) << outer;
    EXPECT_EQ(outer.find("the inner entry"), std::string::npos) << outer;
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
