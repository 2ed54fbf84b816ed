/*
 * Checks which links count as openable, what a headless run does when asked to open something, and
 * when a startup failure message points to the log. The link check is a table of inputs and
 * verdicts. The other tests set the process-wide log path through a scope object, and the headless
 * one reads back the file written there.
 */
#include "app/window/desktop.hpp"
#include "base/diag.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace orv::app {
namespace {

TEST(Desktop, OnlyWebLinksAreOpened) {
    struct Case {
        const char* link;
        bool accepted;
    };
    const Case cases[] = {
        {"https://example.com/a?b#c", true},
        {"HTTPS://Example.com/Path", true},
        {"http://x", true},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"https://?q", false},
        {"http://#top", false},
        {"mailto:a@b.c", false},
        {"file:///etc/passwd", false},
        {"example.com", false},
        {"", false},
        {"https://exa mple.com", false},
        {"https://example.com/\tx", false},
        {"https://example.com/\n", false},
        {"https://example.com/\u00a0", false},
        {"https://example.com/\u2003", false},
        {"https://example.com/\u3000", false},
        {"https://example.com/\u0085", false},
        {"https://example.com/caf\u00e9", true},
        {"javascript:alert(1)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_openable_link(c.link), c.accepted) << c.link;
}

TEST(Desktop, HeadlessRunsOpenNothingButStillNoteRefusals) {
    test::TempDir dir;
    const ::orv::test::EnvScope headless_run("ORVANTIS_HEADLESS", "");
    const ::orv::test::LogPathScope log_here(dir / "log");
    // Stops the test here if the run isn't headless, before the calls below could open a real
    // browser.
    ASSERT_TRUE(headless());
    open_link("https://example.com");
    open_link("file:///etc/passwd");
    EXPECT_TRUE(reveal_in_explorer(dir / "made" / "."));
    EXPECT_FALSE(std::filesystem::exists(dir / "made"));
    // A refusal is only noted as a recent action; writing an entry is what puts it in the file.
    base::write_log_line("TEST", "x");
    std::ifstream in(dir / "log");
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("s  a link that isn't a web page: not opened\n"), std::string::npos) << log;
    // The log's recent actions may hold an earlier test's refusals of the same process: only this one's count.
    EXPECT_EQ(log.find("couldn't open " + (dir / "made").string()), std::string::npos) << log;
}

TEST(Desktop, FailureTextNamesTheLogOnlyWhenTheEntryIsThere) {
    // No log path is set yet, so even true adds nothing.
    EXPECT_EQ(startup_failure_text("Broken.", true), "Broken.");
    const ::orv::test::LogPathScope log_here("/w/orvantis-diagnostics.log");
    EXPECT_EQ(startup_failure_text("Broken.", true), "Broken.\n\nDetails are in /w/orvantis-diagnostics.log");
    EXPECT_EQ(startup_failure_text("Broken.", false), "Broken.");
}

// A log file that cannot be written (its folder is missing) is not named.
TEST(Desktop, StartupFailureNamesTheLogOnlyWhenWritten) {
    test::TempDir dir;
    const ::orv::test::LogPathScope log_here(dir / "missing" / "log");
    EXPECT_EQ(log_startup_failure("Broken."), "Broken.");
    // With its folder made, the same path can be written, so the text now names it.
    std::filesystem::create_directories(dir / "missing");
    EXPECT_EQ(log_startup_failure("Broken."), "Broken.\n\nDetails are in " + (dir / "missing" / "log").string());
}

}  // namespace
}  // namespace orv::app
