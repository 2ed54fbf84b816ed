/*
 * Checks how the program reads its arguments and how a start goes or fails, in two ways. Some
 * tests call the parsing, folder and text functions directly; the others run the built binary as a
 * child process and look at its exit status, its output and the files it leaves. Those runs point
 * the program at a workspace inside a fresh temporary folder, so no test touches a real one or
 * depends on another. The starts that end in an error are checked by status 1 and a "COULDN'T
 * START" entry, found on standard error or in the workspace's log.
 */
#include "app/main/command_line.hpp"
#include "app/window/diagnostics.hpp"
#include "app/main/main.hpp"
#include "app/window/window.hpp"
#include "app/window/window_store.hpp"
#include "tests/app/run_program.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orv::app {
namespace {

using test::count_of;
using test::read_all;

namespace fs = std::filesystem;

const std::string kUsageFirstLine =
    "orvantis \u2014 charts, indicators, scripts, strategy tests and alerts for financial markets\n";

// Standard output is compared by its beginning so that long texts needn't be repeated here, while
// standard error must match to the last character, newline included.
struct PrintCase {
    std::vector<std::string> args;
    int status;
    std::string out_starts;  // standard output begins with this
    std::string err;         // standard error, exactly
};

TEST(CommandLine, ProgramPrintsAndExitsWithoutTouchingTheDisk) {
    // The first argument that settles the outcome wins: "--version --bogus" prints the version
    // with status 0, the reverse order ends with status 2. Names are matched whole and by case, so
    // "--Demo", "-hV" and "--data-dir=x" are unknown. "--allow-firewall" is known only as the
    // first argument: after "--demo" it is refused, and in front it acts before "--bogus" is
    // looked at.
    const PrintCase cases[] = {
        {{"--version"}, 0, "orvantis 0.3.4\n", ""},
        {{"-V"}, 0, "orvantis 0.3.4\n", ""},
        {{"--help"}, 0, kUsageFirstLine + "\nUSAGE:\n    orvantis [OPTIONS]\n", ""},
        {{"-h"}, 0, kUsageFirstLine, ""},
        {{"--licenses"}, 0, "Licenses of the works included in Orvantis\n=====", ""},
        {{"--bogus"}, 2, "", "orvantis: unknown option --bogus (try --help)\n"},
        {{"--version", "--bogus"}, 0, "orvantis 0.3.4\n", ""},
        {{"--bogus", "--version"}, 2, "", "orvantis: unknown option --bogus (try --help)\n"},
        {{"--bogus", "--help"}, 2, "", "orvantis: unknown option --bogus (try --help)\n"},
        {{"--help", "--bogus"}, 0, kUsageFirstLine, ""},
        {{"--demo", "--allow-firewall"}, 2, "", "orvantis: unknown option --allow-firewall (try --help)\n"},
        {{"--Demo"}, 2, "", "orvantis: unknown option --Demo (try --help)\n"},
        {{"--data-dir=x"}, 2, "", "orvantis: unknown option --data-dir=x (try --help)\n"},
        {{"-hV"}, 2, "", "orvantis: unknown option -hV (try --help)\n"},
        {{"--data-dir", "x", "-V"}, 0, "orvantis 0.3.4\n", ""},
        // This system's firewall is the user's to change: the rule is printed, nothing changed.
        {{"--allow-firewall", "--bogus"}, 1, "Orvantis doesn't change the firewall on this system.", ""},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        // The folder is named but not created, so if it exists after the run, the program made it.
        auto ws = dir / "ws";
        std::string label = ::testing::PrintToString(c.args);
        auto run = test::run_program(test::orvantis_binary(), c.args, {{"ORVANTIS_DATA_DIR", ws.string()}});
        EXPECT_EQ(run.status, c.status) << label;
        EXPECT_TRUE(run.out.starts_with(c.out_starts)) << label << "\n" << run.out;
        // Every string starts with the empty one, so a case that expects no output needs this
        // exact check as well.
        if (c.out_starts.empty()) {
            EXPECT_EQ(run.out, "") << label;
        }
        EXPECT_EQ(run.err, c.err) << label;
        EXPECT_FALSE(fs::exists(ws)) << label;
    }
}

TEST(CommandLine, UsageDescriptionsStartInColumn25) {
    std::string usage = usage_text();
    std::istringstream lines(usage);
    std::string line;
    int option_lines = 0;
    bool in_options = false;
    while (std::getline(lines, line)) {
        if (line == "OPTIONS:") {
            in_options = true;
            continue;
        }
        if (!in_options) continue;
        // Every line after the heading counts, so a blank line or a wrapped description among the
        // options has to meet the same layout or the test fails.
        ++option_lines;
        ASSERT_GT(line.size(), 24u) << line;
        EXPECT_EQ(line.substr(0, 4), "    ") << line;
        // Index 24 is column 25: the description begins there, and the space at index 23 keeps it
        // apart from the option's name.
        EXPECT_NE(line[24], ' ') << line;
        EXPECT_EQ(line[23], ' ') << line;
    }
    // An option added to or dropped from the usage text changes this number.
    EXPECT_EQ(option_lines, 8);
    // The firewall option works but is left out of the help on purpose: it must not appear
    // anywhere in the text.
    EXPECT_EQ(usage.find("allow-firewall"), std::string::npos);
}

struct ParseCase {
    std::vector<std::string> args;
    // Passed as the second argument of parse_command_line; when true it turns demo on without any
    // option.
    bool demo_env;
    bool demo;
    bool daemon;
    std::optional<std::string> data_dir;
};

TEST(CommandLine, OptionsAreReadLeftToRight) {
    // The last "--data-dir" wins, and one with nothing after it clears the earlier choice: "a"
    // followed by a bare "--data-dir" leaves no folder. The option takes whatever comes next as
    // its value, so "--data-dir --demo" names a folder "--demo" and demo stays off.
    const ParseCase cases[] = {
        {{}, false, false, false, std::nullopt},
        {{}, true, true, false, std::nullopt},
        {{"--demo"}, false, true, false, std::nullopt},
        {{"--daemon", "--demo"}, false, true, true, std::nullopt},
        {{"--data-dir", "a", "--data-dir", "b"}, false, false, false, "b"},
        {{"--data-dir", "a", "--data-dir"}, false, false, false, std::nullopt},
        {{"--data-dir", "--demo"}, false, false, false, "--demo"},
        {{"--demo", "--data-dir", "x y"}, false, true, false, "x y"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_command_line(c.args, c.demo_env);
        // The parser returns a variant. This pointer is null when it holds another alternative,
        // and the assertion below stops the test before the pointer is read.
        auto* opts = std::get_if<StartOptions>(&parsed);
        ASSERT_NE(opts, nullptr) << ::testing::PrintToString(c.args);
        EXPECT_EQ(opts->demo, c.demo) << ::testing::PrintToString(c.args);
        EXPECT_EQ(opts->daemon, c.daemon) << ::testing::PrintToString(c.args);
        EXPECT_EQ(opts->data_dir, c.data_dir) << ::testing::PrintToString(c.args);
    }
    EXPECT_TRUE(
        std::holds_alternative<FirewallMode>(parse_command_line(std::vector<std::string>{"--allow-firewall"}, false)));
}

TEST(CommandLine, WorkspaceFolderChoice) {
    struct Case {
        StartOptions options;
        fs::path default_folder;
        fs::path expected;
    };
    // A folder given by option is used as it stands, even with demo on. Otherwise demo adds
    // "-demo" to the default folder's last name, after dropping a trailing slash: "/srv/ws/"
    // becomes "/srv/ws-demo". Where there is no name to extend ("/" or an empty path), or its
    // bytes aren't valid UTF-8, the name is "orvantis-demo".
    const Case cases[] = {
        {{false, false, std::nullopt}, "/home/u/.local/share/Orvantis/data", "/home/u/.local/share/Orvantis/data"},
        {{true, false, std::nullopt}, "/home/u/.local/share/Orvantis/data", "/home/u/.local/share/Orvantis/data-demo"},
        {{true, false, "/tmp/w"}, "/home/u/data", "/tmp/w"},
        {{false, false, "rel/w"}, "/home/u/data", "rel/w"},
        {{true, false, std::nullopt}, "/srv/ws/", "/srv/ws-demo"},
        {{true, false, std::nullopt}, "/", "/orvantis-demo"},
        {{true, false, std::nullopt}, "", "orvantis-demo"},
        {{true, false, std::nullopt}, "plain", "plain-demo"},
        {{true, false, std::nullopt}, "/x/\xff\xfe", "/x/orvantis-demo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_workspace_folder(c.options, c.default_folder), c.expected) << c.default_folder;
}

TEST(CommandLine, EarlierProductWorkspaceIsRefusedBeforeAnythingIsWritten) {
    // Either marker alone is enough for a refusal, so each gets a workspace of its own.
    for (const char* marker : {"emberlane.db", "import/pending.emberlane"}) {
        test::TempDir dir;
        auto ws = dir / "ws";
        // The second marker sits in a subfolder, which has to exist before the file can be
        // written; for the first this makes the workspace itself.
        fs::create_directories((ws / marker).parent_path());
        std::ofstream(ws / marker) << "x";
        ASSERT_TRUE(is_earlier_product_workspace(ws));
        // A log that would otherwise be rotated stays where it is.
        std::ofstream(ws / kLogName) << std::string(kLogRotateBytes + 1, 'x');
        auto run = test::run_program(test::orvantis_binary(), {"--data-dir", ws.string()}, {{"ORVANTIS_HEADLESS", ""}});
        EXPECT_EQ(run.status, 1) << marker;
        EXPECT_NE(run.err.find("==== COULDN'T START"), std::string::npos) << run.err;
        EXPECT_NE(
            run.err.find("Choose a separate workspace for Orvantis. Use Settings \u2192 Export and import to bring "
                         "in an Emberlane workspace export."),
            std::string::npos);
        EXPECT_FALSE(fs::exists(ws / kOldLogName));
        // The unchanged size also shows that the failure entry was not appended to this log; it is
        // read from standard error above.
        EXPECT_EQ(fs::file_size(ws / kLogName), kLogRotateBytes + 1);
    }
    test::TempDir clean;
    EXPECT_FALSE(is_earlier_product_workspace(clean.path()));
}

TEST(CommandLine, LogIsRotatedOnlyPastOneMebibyte) {
    struct Case {
        std::uintmax_t size;
        bool rotated;
    };
    // The limit itself still counts as small enough: a log of exactly kLogRotateBytes stays, and
    // one byte more moves it.
    for (auto c : {Case{kLogRotateBytes, false}, Case{kLogRotateBytes + 1, true}}) {
        test::TempDir dir;
        auto ws = dir / "ws";
        fs::create_directories(ws);
        std::ofstream(ws / kLogName) << std::string(c.size, 'x');
        std::ofstream(ws / kOldLogName) << "older";
        // The background process goes through the same first steps as a window start.
        auto run = test::run_program(test::orvantis_binary(), {"--daemon", "--data-dir", ws.string()},
                                     {{"ORVANTIS_HEADLESS", ""}});
        // "older" is 5 bytes, so a size of 5 means the old log was left alone. After a rotation it
        // has the full size of the moved log, which shows that it was replaced and not appended
        // to.
        EXPECT_EQ(fs::file_size(ws / kOldLogName), c.rotated ? c.size : 5u) << c.size;
        // After a rotation the current log is gone, so this also requires that the run writes no
        // new entry to it.
        EXPECT_EQ(fs::exists(ws / kLogName), !c.rotated) << c.size;
    }
}

TEST(CommandLine, UnopenableWorkspaceEndsTheStartAndPointsToBackups) {
    for (bool with_backups : {false, true}) {
        test::TempDir dir;
        auto ws = dir / "ws";
        fs::create_directories(ws / "orvantis.db");  // a folder where the database should be
        if (with_backups) fs::create_directories(ws / "backups");
        auto run = test::run_program(test::orvantis_binary(), {"--data-dir", ws.string()}, {{"ORVANTIS_HEADLESS", ""}});
        EXPECT_EQ(run.status, 1);
        std::string log = read_all(ws / kLogName);
        EXPECT_NE(log.find("==== COULDN'T START"), std::string::npos) << log;
        EXPECT_NE(log.find("Couldn't open your Orvantis workspace in " + ws.string() + ":\n"), std::string::npos)
            << log;
        EXPECT_NE(log.find("\n\nNothing in it has been changed."), std::string::npos);
        // With backups, the whole sentence must start where "The last week's" is first found;
        // without them it must be missing. If the log lacked the sentence although backups exist,
        // both searches would give npos and agree.
        EXPECT_EQ(log.find("The last week's backups are in " + (ws / "backups").string() + ". To start from one"),
                  with_backups ? log.find("The last week's") : std::string::npos);
        EXPECT_FALSE(fs::exists(ws / kWindowStoreName));  // no window was opened
    }
}

// The renderer entry says what really happens next: where Direct3D exists it
// is tried; elsewhere nothing is, and the entry does not claim a retry.
TEST(CommandLine, TheRendererFallbackEntrySaysWhatIsTriedNext) {
    EXPECT_EQ(renderer_fallback_text("no display", true),
              "OpenGL failed to start (no display); retrying with Direct3D");
    EXPECT_EQ(renderer_fallback_text("no display", false),
              "OpenGL failed to start (no display); there is no other renderer to retry with on this system (Direct3D "
              "exists only on Windows)");
    // These two expectations describe a system other than Windows, like the texts on Direct3D in
    // the test below.
    EXPECT_TRUE(renderer_exists(Renderer::OpenGl));
    EXPECT_FALSE(renderer_exists(Renderer::Direct3D));
}

TEST(CommandLine, NoWorkingRendererEndsTheStartWithStatusOne) {
    struct Case {
        const char* renderer;
        // Counts the entries about falling back to another renderer. An unset variable and "GL33"
        // both give one, so the upper-case name doesn't pin OpenGL; "gl33" and "dx12" do pin a
        // renderer, and a pinned start has nothing to fall back to.
        std::size_t renderer_entries;
        bool direct3d_error;  // the message names Direct3D's failure rather than OpenGL's
    };
    // Without a display OpenGL cannot start, and Direct3D does not exist here:
    // only a start pinned to Direct3D reads of it.
    for (auto c :
         {Case{test::kUnset, 1, false}, Case{"GL33", 1, false}, Case{"dx12", 0, true}, Case{"gl33", 0, false}}) {
        test::TempDir dir;
        auto ws = dir / "ws";
        auto run = test::run_program(test::orvantis_binary(), {"--data-dir", ws.string()},
                                     {{"ORVANTIS_HEADLESS", ""},
                                      {"DISPLAY", test::kUnset},
                                      {"WAYLAND_DISPLAY", test::kUnset},
                                      {"ORVANTIS_RENDERER", c.renderer}});
        EXPECT_EQ(run.status, 1) << c.renderer;
        std::string log = read_all(ws / kLogName);
        EXPECT_EQ(count_of(log, "==== RENDERER \u00b7 orvantis 0.3.4 \u00b7 "), c.renderer_entries) << c.renderer;
        if (c.renderer_entries) {
            EXPECT_NE(log.find("OpenGL failed to start ("), std::string::npos);
            EXPECT_NE(log.find("); there is no other renderer to retry with on this system (Direct3D exists only on "
                               "Windows)\n"),
                      std::string::npos)
                << log;
        }
        EXPECT_EQ(log.find("retrying with Direct3D"), std::string::npos) << c.renderer;
        // Comparing the search result with the flag checks both directions: the text must be there
        // for "dx12" and absent for the other three. The two hints further down are checked in the
        // same way, with opposite flags, so each log carries exactly one of them.
        EXPECT_EQ(log.find("Direct3D is not available on this system") != std::string::npos, c.direct3d_error)
            << c.renderer << "\n"
            << log;
        // However many renderers were tried, the failed start is reported once.
        EXPECT_EQ(count_of(log, "==== COULDN'T START \u00b7 "), 1u) << c.renderer;
        EXPECT_NE(log.find("Orvantis couldn't open its window:\n"), std::string::npos);
        // Direct3D asked for where it does not exist is the setting's fault, not the driver's.
        EXPECT_EQ(
            log.find("\n\nThis usually means the graphics driver is missing or out of date.\n") != std::string::npos,
            !c.direct3d_error)
            << c.renderer << "\n"
            << log;
        EXPECT_EQ(
            log.find("\n\nORVANTIS_RENDERER=dx12 asks for Direct3D, which exists only on Windows. Remove the setting "
                     "to draw with OpenGL.\n") != std::string::npos,
            c.direct3d_error)
            << c.renderer << "\n"
            << log;
    }
}

}  // namespace
}  // namespace orv::app
