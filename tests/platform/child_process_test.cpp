/*
 * Runs real children, mostly small shell scripts and cat, and checks what comes back through their
 * pipes. The run_with_limit tests look at a whole run at once: both outputs, the exit code, the
 * time limit and the byte limit. The ChildProcess and LineReader tests hold the child themselves,
 * take its stdout and read it line by line against a deadline. Waits that should succeed use the
 * shared hang deadline, so a stuck child fails a test instead of blocking it.
 */
#include "platform/child_process.hpp"

#include "tests/support/hang.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace orv::platform {
namespace {

// The script travels as one argument after -c, so pipes and redirections in it are the shell's
// work. The other fields keep their defaults, and a caller may still change the environment before
// starting it.
ChildCommand shell_script(const std::string& script) {
    ChildCommand c;
    c.program = "/bin/sh";
    c.args = {"-c", script};
    return c;
}

TEST(RunWithLimit, ReadsBothStreamsWhileTheChildRunsPastAFullPipe) {
    // Far more than a pipe holds on either stream: reading only after the end would deadlock.
    const auto run = run_with_limit(
        shell_script("head -c 300000 /dev/zero | tr '\\0' o; head -c 300000 /dev/zero | tr '\\0' e >&2; exit 3"), "",
        test::kHangDeadline, 1 << 20);
    ASSERT_TRUE(run);
    ASSERT_TRUE(run->exit_code);
    EXPECT_EQ(*run->exit_code, 3);
    // Each stream stays under the limit of 1 << 20 = 1048576 bytes, so nothing may be cut and the
    // sizes must match exactly.
    EXPECT_EQ(run->out.size(), 300000u);
    EXPECT_EQ(run->err.size(), 300000u);
}

TEST(RunWithLimit, KeepsAtMostTheByteLimitAndReadsTheRest) {
    const auto run = run_with_limit(shell_script("head -c 500000 /dev/zero"), "", test::kHangDeadline, 1000);
    ASSERT_TRUE(run);
    // Exit code 0 shows that head wrote all 500000 bytes. Had reading stopped at the 1000 bytes
    // kept, head would have blocked on a full pipe or died of SIGPIPE.
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_EQ(run->out.size(), 1000u);
}

// With exec, sleep takes over the shell's pid, so ending the child ends sleep itself and no
// grandchild keeps the pipe open. Running out of time is still a successful result: it has no exit
// code but carries the output printed until then.
TEST(RunWithLimit, EndsAChildThatOutlivesTheLimit) {
    const auto run =
        run_with_limit(shell_script("echo started; exec sleep 600"), "", std::chrono::milliseconds(300), 1000);
    ASSERT_TRUE(run);
    EXPECT_FALSE(run->exit_code);
    EXPECT_EQ(run->out, "started\n");
}

TEST(RunWithLimit, GivesTheInputAndAMissingProgramIsAnError) {
    const auto run = run_with_limit(shell_script("read x; echo \"got $x\""), "hello\n", test::kHangDeadline, 1000);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->out, "got hello\n");
    ChildCommand missing;
    missing.program = "/nonexistent/orvantis-agent";
    // A program that can't be started gives an error in place of a result, not a result with an
    // exit code.
    EXPECT_FALSE(run_with_limit(missing, "", test::kHangDeadline, 10));
}

TEST(ChildEnvironment, SetsRemovesAndDropsVariablesForTheChildOnly) {
    // These are set in this process, so the child would inherit all three unless the command takes
    // them away.
    const test::EnvScope keep("ORV_CHILD_KEEP", "1"), gone("ORV_CHILD_GONE", "1"), dropped("ORV_CHILD_DROPPED_A", "1");
    ChildCommand c = shell_script("echo \"$ORV_CHILD_KEEP $ORV_CHILD_GONE $ORV_CHILD_DROPPED_A $ORV_CHILD_NEW\"");
    c.unset_env = {"ORV_CHILD_GONE"};
    c.set_env = {{"ORV_CHILD_NEW", "v w"}};
    c.drop_env = [](std::string_view n) { return n.starts_with("ORV_CHILD_DROPPED"); };
    const auto run = run_with_limit(c, "", test::kHangDeadline, 1000);
    ASSERT_TRUE(run);
    // Both removed variables expand to nothing but the spaces around them stay, hence three spaces
    // between "1" and "v w".
    EXPECT_EQ(run->out, "1   v w\n");
    EXPECT_STREQ(std::getenv("ORV_CHILD_GONE"), "1");
}

TEST(ChildProcess, DroppingARunningChildEndsAndReapsIt) {
    pid_t pid = -1;
    {
        auto child = ChildProcess::start(shell_script("exec sleep 600"));
        ASSERT_TRUE(child);
        // Copied out because the child object is gone when the id is checked below.
        pid = child->pid();
        EXPECT_FALSE(child->try_wait());
    }
    // Reaped: the id no longer names a child of ours.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
}

struct LineCase {
    std::string name;
    std::string bytes;
    std::size_t bound;
    std::vector<std::pair<std::string, bool>> lines;  // text, cut
};

// A line longer than the bound keeps its first bytes and is flagged as cut: 50000 z's with a bound
// of 10 give ten z's, and the rest is skipped up to the newline. Each invalid byte becomes a
// U+FFFD of its own, so \xff\xfe turns into two of them. An unfinished last line is still given
// before the stream ends.
TEST(LineReader, RepairsInvalidBytesCutsHugeLinesAndGoesOn) {
    const LineCase cases[] = {
        {"plain and crlf", "a\r\nb\nlast", 100, {{"a", false}, {"b", false}, {"last", false}}},
        {"invalid byte replaced",
         "ok\n\xff\xfe x\nafter\n",
         100,
         {{"ok", false}, {"\xEF\xBF\xBD\xEF\xBF\xBD x", false}, {"after", false}}},
        {"huge line cut, next line kept",
         std::string(50000, 'z') + "\nnext\n",
         10,
         {{"zzzzzzzzzz", true}, {"next", false}}},
        {"huge last line without end", "one\n" + std::string(30000, 'q'), 8, {{"one", false}, {"qqqqqqqq", true}}},
        {"empty lines", "\n\n", 10, {{"", false}, {"", false}}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const auto file = dir / "stream";
        std::ofstream(file, std::ios::binary) << c.bytes;
        // Sending the file through cat lets the reader meet a real pipe, and the bytes need no
        // shell quoting.
        auto child = ChildProcess::start([&] {
            ChildCommand cmd;
            cmd.program = "cat";
            cmd.args = {file.string()};
            return cmd;
        }());
        ASSERT_TRUE(child) << c.name;
        // The reader is given only the descriptor, so this owner has to outlive it.
        UniqueFd out = child->take_stdout();
        LineReader reader(out.get(), c.bound);
        std::vector<std::pair<std::string, bool>> got;
        std::string line;
        // One deadline covers the whole stream, not each line.
        const auto deadline = std::chrono::steady_clock::now() + test::kHangDeadline;
        for (;;) {
            const auto r = reader.next(line, deadline);
            if (r.status != LineReader::Status::Line) {
                // A timeout leaves the loop too, so it has to be told apart from a proper end
                // here.
                EXPECT_EQ(r.status, LineReader::Status::Ended) << c.name;
                break;
            }
            got.emplace_back(line, r.cut);
        }
        EXPECT_EQ(got, c.lines) << c.name;
    }
}

// A cut line keeps its last bytes too, whether its end came in the same read
// as the cut or many reads later, or never came (the stream ended); the cut
// line is given once its end is known, and the lines after it are whole.
TEST(LineReader, ACutLineKeepsItsLastBytesAndComesWhenItsEndHasCome) {
    struct Got {
        std::string line;
        bool cut;
        std::string tail;
        bool operator==(const Got&) const = default;
    };
    // The first string is exactly as long as the reader's bound of 10, so it is what remains of
    // each cut line. The second is long enough to spread a line over many reads.
    const std::string ten(10, 'x'), many(50'000, 'y');
    const struct {
        const char* name;
        std::string bytes;
        std::size_t keep;
        // The tail is taken in bytes before it is tidied. Of "END\r" all four bytes are kept and
        // the carriage return is then dropped, giving "END" and not "yEND". With five bytes kept,
        // \xc3\xa9TAIL loses its \xc3, and the lone \xa9 becomes U+FFFD.
        std::vector<Got> lines;
    } cases[] = {
        {"a whole line keeps nothing", "abc\nnext\n", 4, {{"abc", false, ""}, {"next", false, ""}}},
        {"a cut line whose end came with it", ten + "ABCDEF\nnext\n", 4, {{ten, true, "CDEF"}, {"next", false, ""}}},
        {"fewer bytes after the cut than are kept", ten + "AB\n", 4, {{ten, true, "AB"}}},
        {"the rest over many reads", ten + many + "END!\nnext\n", 4, {{ten, true, "END!"}, {"next", false, ""}}},
        {"a carriage return before the end", ten + many + "END\r\n", 4, {{ten, true, "END"}}},
        {"a last line that never ends", "one\n" + ten + many + "TAIL", 4, {{"one", false, ""}, {ten, true, "TAIL"}}},
        {"kept bytes that start inside a character",
         ten + many + "\xc3\xa9TAIL\n",
         5,
         {{ten, true, "\xEF\xBF\xBDTAIL"}}},
        {"two cut lines in a row",
         ten + many + "AAAA\n" + ten + many + "BBBB\nlast",
         4,
         {{ten, true, "AAAA"}, {ten, true, "BBBB"}, {"last", false, ""}}},
        {"nothing kept when none is asked for", ten + many + "END!\nnext\n", 0, {{ten, true, ""}, {"next", false, ""}}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const auto file = dir / "stream";
        std::ofstream(file, std::ios::binary) << c.bytes;
        auto child = ChildProcess::start([&] {
            ChildCommand cmd;
            cmd.program = "cat";
            cmd.args = {file.string()};
            return cmd;
        }());
        ASSERT_TRUE(child) << c.name;
        UniqueFd out = child->take_stdout();
        LineReader reader(out.get(), 10, c.keep);
        std::vector<Got> got;
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + test::kHangDeadline;
        for (;;) {
            const auto r = reader.next(line, deadline);
            if (r.status != LineReader::Status::Line) {
                EXPECT_EQ(r.status, LineReader::Status::Ended) << c.name;
                break;
            }
            // The tail belongs to the line just returned, so it is read before the next call; a
            // whole line after a cut one must show an empty tail.
            got.push_back({line, r.cut, reader.cut_tail()});
        }
        EXPECT_EQ(got, c.lines) << c.name;
    }
}

// The silent child keeps its stdout open, so there is neither data nor an end of stream, and only
// the 50 ms deadline can end the wait.
TEST(LineReader, AQuietChildTimesOutWithoutEndingTheReader) {
    auto child = ChildProcess::start(shell_script("exec sleep 600"));
    ASSERT_TRUE(child);
    UniqueFd out = child->take_stdout();
    LineReader reader(out.get(), 100);
    std::string line;
    EXPECT_EQ(reader.next(line, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)).status,
              LineReader::Status::TimedOut);
}

}  // namespace
}  // namespace orv::platform
