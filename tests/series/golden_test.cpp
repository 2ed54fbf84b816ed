// Runs the study_run driver over recorded bars and compares its CSV with the
// recorded output, so a change in any number shows up as a diff.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Runs the built study_run program once for each case and compares all it prints with a recorded
// CSV as plain text, so formatting counts as much as the numbers. The command output comes through
// a pipe and the expected text from the fixtures folder. The daily cases run in UTC and the hourly
// ones in New York time.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    // Waits for the command to end and releases the pipe; its exit status is not used.
    pclose(pipe);
    return out;
}

struct Golden {
    const char* bars;
    const char* study;
    const char* inputs;
    const char* interval;
    const char* zone;
    const char* expected;
};

TEST(StudyRunGolden, MatchesRecordedOutput) {
    const std::filesystem::path tool = std::filesystem::path(ORV_BINARY_DIR) / "tests" / "study_run";
    ASSERT_TRUE(std::filesystem::exists(tool)) << "build the study_run target first";
    const std::filesystem::path dir = std::filesystem::path(ORV_FIXTURES) / "series";
    const Golden cases[] = {
        {"bars_daily.csv", "rsi", "{}", "1D", "UTC", "rsi.golden.csv"},
        {"bars_daily.csv", "bb", R"({"ma":"EMA","length":10})", "1D", "UTC", "bb_ema10.golden.csv"},
        {"bars_daily.csv", "macd", "{}", "1D", "UTC", "macd.golden.csv"},
        {"bars_daily.csv", "supertrend", "{}", "1D", "UTC", "supertrend.golden.csv"},
        {"bars_hourly.csv", "vwap", R"({"band2":true})", "1h", "America/New_York", "vwap_ny_1h.golden.csv"},
        {"bars_hourly.csv", "adr", R"({"length":3})", "1h", "America/New_York", "adr_ny_1h.golden.csv"},
    };
    for (const auto& c : cases) {
        // The single quotes pass paths and JSON through the shell as one argument each, with the
        // double quotes of {"band2":true} intact. Study, interval and zone go unquoted, so they
        // must not contain spaces or shell characters.
        const std::string command = "'" + tool.string() + "' '" + (dir / c.bars).string() + "' " + c.study + " '" +
                                    c.inputs + "' " + c.interval + " " + c.zone;
        EXPECT_EQ(run(command), read_file(dir / c.expected)) << c.study;
    }
}

}  // namespace
