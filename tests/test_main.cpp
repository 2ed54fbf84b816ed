// The tests' entry point: GoogleTest's, plus a wait at the end for the
// detached worker threads the tests started, so that none of them is still
// inside a library while the process tears that library down, a check that
// no test leaves the process-wide state it changed for the next one, and a
// trail of recent actions that starts anew with each test.
#include "base/diag.hpp"
#include "base/thread.hpp"
#include "tests/support/process_state.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace orv::test {
namespace {

std::vector<KeptState>& kept_states() {
    static std::vector<KeptState> all;
    return all;
}

constexpr std::string_view kNoLog = "(none)";

// The environment as sorted NAME=value entries; a text of them is kept with
// a NUL after each, since a value may hold line breaks.
std::vector<std::string> environment_lines() {
    std::vector<std::string> lines;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) lines.emplace_back(*e);
    std::ranges::sort(lines);
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) (text += line) += '\0';
    return text;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\0', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Lines of `a` that `b` lacks.
std::vector<std::string> missing_from(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> out;
    std::ranges::set_difference(a, b, std::back_inserter(out));
    return out;
}

[[maybe_unused]] const bool base_states_kept = [] {
    keep_across_tests({"the log's path",
                       [] {
                           const auto* p = base::log_path();
                           return p ? p->string() : std::string(kNoLog);
                       },
                       [](const std::string& was) {
                           base::exchange_log_path(was == kNoLog ? std::nullopt
                                                                 : std::optional<std::filesystem::path>(was));
                       },
                       "set it with orv::test::LogPathScope"});
    keep_across_tests({"the environment", [] { return joined(environment_lines()); },
                       [](const std::string& was) {
                           const auto before = split(was);
                           const auto now = environment_lines();
                           for (const auto& added : missing_from(now, before))
                               ::unsetenv(added.substr(0, added.find('=')).c_str());
                           for (const auto& gone : missing_from(before, now)) {
                               const auto eq = gone.find('=');
                               ::setenv(gone.substr(0, eq).c_str(), gone.substr(eq + 1).c_str(), 1);
                           }
                       },
                       "set a variable with orv::test::EnvScope"});
    keep_across_tests({"the current folder",
                       [] {
                           std::error_code ec;
                           return std::filesystem::current_path(ec).string();
                       },
                       [](const std::string& was) {
                           std::error_code ec;
                           std::filesystem::current_path(was, ec);
                       },
                       "a test never changes it"});
    return true;
}();

// What changed, told briefly: for a text of entries, those that went and came.
std::string change_text(const std::string& before, const std::string& after) {
    if (before.find('\0') == std::string::npos && after.find('\0') == std::string::npos)
        return "from " + before + " to " + after;
    std::string text;
    const auto b = split(before), a = split(after);  // sorted as they were read
    for (const auto& gone : missing_from(b, a)) text += " -" + gone;
    for (const auto& added : missing_from(a, b)) text += " +" + added;
    return text;
}

// Reads every kept state as a test starts; at its end a state that differs
// fails the test and is put back, so the tests after it run as they would
// alone. Appended after the printer, it hears of a test's end first, and the
// printer reports the failures it adds.
class KeptStateCheck : public ::testing::EmptyTestEventListener {
    std::vector<std::string> before_;

    void OnTestStart(const ::testing::TestInfo&) override {
        // Nearly every test notes actions, so the trail is not a state a test
        // must give back: each starts with it empty, timed from its own start,
        // as a run of the program does, and the log entries it writes carry
        // its own actions only.
        base::restart_diagnostics();
        before_.clear();
        for (const KeptState& s : kept_states()) before_.push_back(s.read());
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        for (std::size_t i = 0; i < kept_states().size() && i < before_.size(); ++i) {
            const KeptState& s = kept_states()[i];
            const std::string after = s.read();
            if (after == before_[i]) continue;
            ADD_FAILURE() << "the test left " << s.what << " changed (" << change_text(before_[i], after)
                          << "): " << s.fix;
            s.put_back(before_[i]);
        }
    }
};

}  // namespace

bool keep_across_tests(KeptState state) {
    kept_states().push_back(std::move(state));
    return true;
}

}  // namespace orv::test

int main(int argc, char** argv) {
    // Property tests draw their cases from one fixed seed, so a run passes or
    // fails the same way every time; RC_PARAMS="seed=<n> max_success=<n>"
    // explores others, and a failure prints the RC_PARAMS that replays it.
    if (std::getenv("RC_PARAMS") == nullptr) setenv("RC_PARAMS", "seed=20261230", 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new orv::test::KeptStateCheck);
    const int rc = RUN_ALL_TESTS();
    if (!orv::base::wait_for_detached_threads(std::chrono::seconds(10))) {
        std::fprintf(stderr, "worker threads were still running 10 s after the tests:");
        for (const auto& name : orv::base::running_detached_threads()) std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
    }
    return rc;
}
