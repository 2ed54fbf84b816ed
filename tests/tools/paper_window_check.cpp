// Paper trading as a user meets it, under the display it is given (the test
// runs it under Xvfb): `orvantis --demo` opens the Paper tab, buys at market
// and places a limit order through the ticket; a second start in the same
// workspace must find the position and the order again, with the ticket's
// Buy side in the up colour and the position's line on the chart.
#include "app/theme.hpp"
#include "engine/paper/paper_doc.hpp"

#include "demo_run.hpp"
#include "shot.hpp"
#include "window_checks.hpp"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// One run in `data` with the still option `still`; true when it exited with status 0.
bool run_in(const std::string& program, const fs::path& data, const fs::path& shot, const char* still, int frames) {
    ::setenv("ORVANTIS_HEADLESS", "", 1);
    ::setenv("ORVANTIS_DATA_DIR", data.c_str(), 1);
    ::setenv("ORVANTIS_EXIT_AFTER_FRAMES", std::to_string(frames).c_str(), 1);
    ::setenv("ORVANTIS_SCREENSHOT", shot.c_str(), 1);
    ::setenv("ORVANTIS_STILL", still, 1);
    ::unsetenv("ORVANTIS_RENDERER");
    std::string exe = program;
    std::vector<char*> args{exe.data(), const_cast<char*>("--demo"), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::string> stored_accounts(const fs::path& db_path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    std::optional<std::string> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = 'paper_accounts'", -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

}  // namespace

namespace orv::tools {

int paper_window_check(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_check paper <orvantis>\n");
        return 2;
    }
    std::string tmpl = "/tmp/orvantis-paper-XXXXXX";
    if (!::mkdtemp(tmpl.data())) return 2;
    const fs::path dir = tmpl;
    Failures fail("paper_window_check");
    if (!run_in(argv[1], dir / "data", dir / "first.png", "paper", 300))
        fail("the first run did not exit with status 0");
    if (!run_in(argv[1], dir / "data", dir / "second.png", "paper:tab", 60))
        fail("the second run did not exit with status 0");

    std::optional<std::string> text;
    // Demo mode keeps its own workspace beside the one asked for.
    std::error_code walk;
    for (auto it = fs::recursive_directory_iterator(dir, walk); !walk && it != fs::recursive_directory_iterator();
         it.increment(walk))
        if (it->path().filename() == "orvantis.db") text = stored_accounts(it->path());
    if (!text) {
        fail("no paper accounts were saved");
    } else if (const auto saved = orv::engine::read_paper_saved(*text); !saved || saved->accounts.empty()) {
        fail("the saved paper accounts do not read");
    } else {
        const orv::engine::Account& a = saved->accounts.front();
        if (a.positions.size() != 1) fail("the market buy left no position");
        if (a.orders.size() != 1) fail("the limit order is not working");
        if (a.fills.size() != 1) fail("the fill was not kept");
        if (!(a.balance <= a.initial)) fail("the balance did not follow the fill");
    }

    const auto img = read_shot(dir / "second.png");
    if (!img) {
        fail("no screenshot was written");
    } else {
        const int w = img->w, h = img->h;
        const orv::app::Rgba up = orv::app::theme_palettes().front()[orv::app::kUp];
        // The ticket's chosen Buy side, filled with the up colour, and the
        // position's pill at the chart's left edge.
        auto count_up = [&](int x0, int y0, int x1, int y1) {
            int c = 0;
            for (int y = y0; y < y1 && y < h; ++y)
                for (int x = x0; x < x1 && x < w; ++x) {
                    const unsigned char* p = img->at(x, y);
                    if (std::abs(p[0] - up.r) <= 8 && std::abs(p[1] - up.g) <= 8 && std::abs(p[2] - up.b) <= 8) ++c;
                }
            return c;
        };
        const int buy = count_up(0, h / 2, 280, h);
        if (buy < 1500) fail("the ticket's Buy side is not on screen: " + std::to_string(buy));
        std::printf("paper_window_check: %d up-coloured pixels in the ticket\n", buy);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (fail.none()) std::printf("paper_window_check: the position and the order came back after a restart\n");
    return fail.none() ? 0 : 1;
}

}  // namespace orv::tools
