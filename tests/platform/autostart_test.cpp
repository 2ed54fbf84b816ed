/*
 * Checks the command line of a desktop entry and the writing and removal of the entry's file.
 * launcher_reads undoes the escaping independently of desktop_exec_line, so a round trip shows
 * that arguments survive, and two exact strings pin the written form.
 */
#include "platform/autostart.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace orv::platform {
namespace {

// Reads an Exec value back as a launcher does: string escapes first, then
// the quoting rule, then %% as one '%'.
std::vector<std::string> launcher_reads(std::string_view value) {
    // The two passes can't be swapped or merged: a quote inside an argument is written as two
    // backslashes and a quote, this pass leaves one backslash and the quote, and the next leaves
    // the quote.
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            unescaped += n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
        } else {
            unescaped += value[i];
        }
    }
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < unescaped.size()) {
        while (i < unescaped.size() && unescaped[i] == ' ') ++i;
        if (i >= unescaped.size()) break;
        std::string arg;
        // Every argument must be quoted, even one without spaces.
        EXPECT_EQ(unescaped[i], '"');
        for (++i; i < unescaped.size() && unescaped[i] != '"'; ++i) {
            // Skips the first character of a pair; a percent left single would vanish here and
            // fail the comparison.
            if (unescaped[i] == '\\') ++i;
            else if (unescaped[i] == '%') ++i;  // %% is a literal '%'
            arg += unescaped[i];
        }
        ++i;
        args.push_back(arg);
    }
    return args;
}

TEST(Autostart, ExecLinesCarryEveryArgumentUnchanged) {
    const std::vector<std::vector<std::string>> cases = {
        {"/opt/orvantis/orvantis", "--daemon"},
        {"/opt/orvantis/orvantis", "--daemon", "--data-dir", "/home/me/My \"Work\" 100% $HOME `x` a\\b"},
        {"/usr/bin/orvantis", "--daemon", "--data-dir", "/tmp/tab\there/line\nbreak/%f %U"},
    };
    for (const auto& argv : cases) {
        const std::string line = desktop_exec_line(argv);
        // A raw line break would end the Exec key early, so it has to be written as an escape.
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_EQ(launcher_reads(line), argv) << line;
    }
    EXPECT_EQ(desktop_exec_line({"/a b/orvantis", "--data-dir", "/w/100%"}),
              R"("/a b/orvantis" "--data-dir" "/w/100%%")");
    EXPECT_EQ(desktop_exec_line({"/w/a\"b"}), R"("/w/a\\"b")");
}

TEST(Autostart, TheEntryIsWrittenWholeAndRemoved) {
    test::TempDir dir;
    const auto folder = dir.path() / "autostart";
    ASSERT_TRUE(set_alerts_autostart(folder, false, {}));  // nothing there: already removed
    const std::vector<std::string> argv{"/opt/orvantis", "--daemon", "--data-dir", "/w/50% off"};
    ASSERT_TRUE(set_alerts_autostart(folder, true, argv));
    // Read back from disk, so the text compared is what a launcher would find.
    std::ifstream in(folder / "orvantis-alerts.desktop");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), alerts_autostart_entry(argv));
    EXPECT_NE(text.str().find("Exec=\"/opt/orvantis\" \"--daemon\" \"--data-dir\" \"/w/50%% off\"\n"),
              std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporary file is left";
    ASSERT_TRUE(set_alerts_autostart(folder, false, argv));
    EXPECT_FALSE(std::filesystem::exists(folder / "orvantis-alerts.desktop"));

    // A folder where the entry's folder should be: a clear failure, nothing half-written.
    std::ofstream(dir.path() / "blocked") << "x";
    // The path is an ordinary file, so no entry can be created inside it and the call reports
    // false.
    EXPECT_FALSE(set_alerts_autostart(dir.path() / "blocked", true, argv));
}

}  // namespace
}  // namespace orv::platform
