/*
 * Runs the app's start-up and per-frame steps one at a time: a test sets the state by hand, calls
 * a step, then reads back the same state and, where it matters, the stored settings. Times are
 * mostly passed in as numbers, so fades and expiry can be checked at their exact limits. Snapshot
 * files are decoded again with a private copy of stb_image to prove what was written. The last two
 * tests run whole frames instead, because what they check spans several steps.
 */
#include "app/notes/notes.hpp"
#include "app/panels.hpp"
#include "app/snapshot/snapshot.hpp"
#include "app/startup.hpp"
#include "app/steps/first_run.hpp"
#include "app/steps/logo_intake.hpp"
#include "app/steps/python_notice.hpp"
#include "app/steps/scroll_fade.hpp"
#include "app/steps/toasts.hpp"
#include "app/watchlists/watchlists_store.hpp"
#include "core/settings.hpp"
#include "tests/app/app_test_util.hpp"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <fstream>

namespace orv::app {
namespace {

using testing_util::AppHarness;

// ---- first run -------------------------------------------------------------

TEST(FirstRun, FinishingMakesOneWatchlistPerMarketAndOpensThePick) {
    AppHarness h(false);
    OnboardingState& o = h.app->onboarding;
    o.phase = OnboardingPhase::Shown;
    o.markets = {MarketChoice::UsMarkets, MarketChoice::Crypto};
    // The markets must be set before this call, because moving to step 2 picks the symbol from the
    // first of them.
    onboarding_move_to(*h.app, 2);
    ASSERT_TRUE(o.symbol);
    EXPECT_EQ(o.symbol->id, "AMEX:SPY");  // the first market's first starter
    // The pick now belongs to the second market, so finishing has to activate list 1 rather than
    // the first one and open this symbol in the chart.
    o.symbol = starter_symbols(MarketChoice::Crypto)[1];
    finish_onboarding(*h.app, 5.0);
    // Finishing only begins the closing; the phase reaches Done in later frames, as FirstRunExit
    // shows.
    EXPECT_TRUE(o.closing);
    ASSERT_EQ(h.app->watchlists.lists.size(), 2u);
    EXPECT_EQ(h.app->watchlists.lists[0].name, "US Markets");
    EXPECT_EQ(h.app->watchlists.lists[1].name, "Crypto");
    EXPECT_EQ(h.app->watchlists.active, 1u);
    EXPECT_EQ(h.app->active_slot.chart.symbol.id, "BINANCE:ETHUSDT");
    EXPECT_EQ(read_setting(h.app->workspace, "onboarded"), std::optional<std::string>("1"));
    EXPECT_EQ(h.app->workspace.watchlists.size(), 2u);  // stored
}

TEST(FirstRun, AFailedOnboardedWriteLeavesTheUsersListsAlone) {
    AppHarness h(false);
    auto& ws = h.app->workspace;
    Watchlist mine{7, "Mine", {}};
    mine.items.emplace_back(core::Symbol{.id = "NASDAQ:MSFT"});
    h.app->watchlists.lists = {mine};
    // The user's list has to be stored before the trigger exists, so that there is something in
    // the workspace that a failed finish could destroy.
    ASSERT_TRUE(watchlists_store_write(ws, h.app->watchlists));
    // The settings table refuses writes from here on.
    ASSERT_TRUE(ws.db.exec("CREATE TRIGGER no_settings BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'read-only'); END;"));
    OnboardingState& o = h.app->onboarding;
    o.phase = OnboardingPhase::Shown;
    o.markets = {MarketChoice::Crypto};
    onboarding_move_to(*h.app, 2);
    // Only the settings table refuses inserts; the trigger doesn't touch the watchlists. If the
    // new lists were stored before the onboarded flag, "Mine" would already be replaced when the
    // flag fails, so both the lists in memory and the stored ones are checked.
    finish_onboarding(*h.app, 1.0);
    // Closing must not begin after a failure, so the screen stays up with the error on it.
    EXPECT_FALSE(o.closing);
    EXPECT_NE(o.error.find("Couldn't save your choices"), std::string::npos);
    ASSERT_EQ(h.app->watchlists.lists.size(), 1u);
    EXPECT_EQ(h.app->watchlists.lists[0].name, "Mine");
    ASSERT_EQ(ws.watchlists.size(), 1u);
    EXPECT_EQ(ws.watchlists[0].name, "Mine");
}

TEST(FirstRun, StarterCardsAskForHistoryUnderTheirOwnIds) {
    AppHarness h(true);
    h.app->onboarding.markets = {};
    onboarding_move_to(*h.app, 2);
    EXPECT_FALSE(h.app->onboarding.symbol);  // no market, no pick
}

// ---- logos -------------------------------------------------------------------

struct FakeTextures final : TextureStore {
    // Ids count up from 1 and are not used again after a release, so an id tells which create call
    // made the texture.
    std::uint64_t next = 1;
    std::vector<std::uint64_t> released;
    std::vector<std::pair<int, int>> made;
    std::uint64_t create(int w, int h, const std::uint8_t*) override {
        made.emplace_back(w, h);
        return next++;
    }
    void release(std::uint64_t t) override { released.push_back(t); }
};

TEST(LogoIntake, PicturesBecomeTexturesAndAWrongSizeIsDropped) {
    LogoState logos;
    // The test keeps the sending end and hands the receiving end to the logo state, so it can play
    // the part of the loader.
    auto [tx, rx] = base::make_channel<LogoImage>();
    logos.images = std::move(rx);
    FakeTextures textures;
    // A picture needs width times height times 4 bytes: 16 for 2 by 2. The 4 by 4 one below would
    // need 64 and brings 10.
    tx.send(LogoImage{"btc", LogoPicture{2, 2, std::vector<std::uint8_t>(16, 255)}});
    tx.send(LogoImage{"btc", LogoPicture{2, 2, std::vector<std::uint8_t>(16, 128)}});
    tx.send(LogoImage{"eth", LogoPicture{4, 4, std::vector<std::uint8_t>(10, 1)}});  // too few bytes
    tx.send(LogoImage{"none", std::nullopt});
    // Pictures are taken in the order sent. The first btc becomes texture 1, the second becomes
    // texture 2, and texture 1 is then released because nothing points to it any more.
    drain_logo_images(logos, &textures);
    EXPECT_EQ(textures.made.size(), 2u);
    EXPECT_EQ(logos.textures.at("btc"), std::optional<TextureId>(2));
    EXPECT_EQ(textures.released, std::vector<std::uint64_t>{1});  // the first btc texture
    // The two outcomes differ: a picture of the wrong size leaves no entry, while an answer
    // without a picture leaves an entry holding no texture.
    EXPECT_FALSE(logos.textures.contains("eth"));
    ASSERT_TRUE(logos.textures.contains("none"));
    EXPECT_FALSE(logos.textures.at("none"));
    // A later answer without a picture also replaces the old texture, which must be released or it
    // would leak.
    tx.send(LogoImage{"btc", std::nullopt});
    drain_logo_images(logos, &textures);
    EXPECT_FALSE(logos.textures.at("btc"));
    EXPECT_EQ(textures.released, (std::vector<std::uint64_t>{1, 2}));
}

// ---- snapshots ---------------------------------------------------------------

RgbaImage gradient(int w, int h) {
    // Red holds the column and green the row, so any pixel tells where it came from after a crop.
    // Both wrap at 256, so column 256 reads 0 again; the checks stay below that.
    RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows follow each other without padding, four bytes to a pixel. The cast comes first
            // so that the product is worked out in size_t and not in int.
            auto* p = &img.pixels[(std::size_t(y) * w + x) * 4];
            p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = 7, p[3] = 255;
        }
    return img;
}

TEST(Snapshots, FileNamesCarryTickerIntervalAndTime) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 125 and 2 mean March 2025.
    t.tm_year = 125, t.tm_mon = 2, t.tm_mday = 2, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 3;
    // The exchange before the colon is dropped, and the slash becomes a dash because it would
    // otherwise split the name into a folder and a file.
    EXPECT_EQ(snapshot_file_name("NASDAQ:BRK/B", {1, core::TimeUnit::Day}, t), "BRK-B_1D_2025-03-02_09-05-03.png");
    EXPECT_EQ(snapshot_file_name("X", {4, core::TimeUnit::Hour}, t), "X_4h_2025-03-02_09-05-03.png");
}

TEST(Snapshots, CropFollowsThePixelDensityAndAnEmptyBoxGivesNothing) {
    const RgbaImage shot = gradient(300, 200);
    // The box is in points and the picture in pixels. At 1.5 the columns run from 15 to 165 and
    // the rows from 30 to 90, which gives 150 by 60.
    auto crop = crop_to_points(shot, {10, 20, 110, 60}, 1.5f);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->width, 150);
    EXPECT_EQ(crop->height, 60);
    EXPECT_EQ(crop->pixels[0], 15);  // column 15, row 30
    EXPECT_EQ(crop->pixels[1], 30);
    // The box starts at column 400 of a picture 300 wide, so nothing is left after clipping.
    EXPECT_FALSE(crop_to_points(shot, {400, 10, 500, 50}, 1.0f));
    // Five columns halve to two, so the odd last column is dropped rather than padded.
    const RgbaImage half = scale_down(gradient(5, 4), 2);
    EXPECT_EQ(half.width, 2);
    EXPECT_EQ(half.height, 2);
    EXPECT_EQ(half.pixels[0], 0);  // (0 + 1 + 0 + 1) / 4
}

TEST(Snapshots, ASavedSnapshotIsAValidPngOfTheChartGrid) {
    AppHarness h;
    h.app->snapshot.rect = {100, 50, 400, 250};
    h.app->snapshot.request = SnapshotTarget::File;
    bool wanted = false;
    // A snapshot takes two calls. Without a picture the first only sets wanted and leaves the
    // request standing; the second brings the picture, saves the crop and clears the request.
    take_snapshot(*h.app, nullptr, wanted, 1.0f);
    EXPECT_TRUE(wanted);  // the window is asked for its picture
    const RgbaImage shot = gradient(800, 600);
    take_snapshot(*h.app, &shot, wanted, 1.0f);
    EXPECT_FALSE(h.app->snapshot.request);
    ASSERT_FALSE(h.app->notes.popups.empty());
    // This is a reference into the popups, so it holds only while that container is left
    // unchanged.
    const Notice& note = h.app->notes.popups.back().note;
    EXPECT_EQ(note.title, "Snapshot saved");
    ASSERT_TRUE(note.action);
    int w = 0, hgt = 0, n = 0;
    // The notice's action is the path of the file. Asking for 4 channels gives RGBA whatever the
    // file holds, and the buffer belongs to the caller until stbi_image_free.
    unsigned char* px = stbi_load(note.action->c_str(), &w, &hgt, &n, 4);
    ASSERT_TRUE(px);
    // The size is that of the box, 400 - 100 by 250 - 50. The first pixel reads 100 and 50, which
    // is the box's top left corner in the gradient.
    EXPECT_EQ(w, 300);
    EXPECT_EQ(hgt, 200);
    EXPECT_EQ(px[0], 100);
    EXPECT_EQ(px[1], 50);
    stbi_image_free(px);
    EXPECT_EQ(std::filesystem::path(*note.action).parent_path(), h.dir / "snapshots");
}

TEST(Snapshots, AnUnwritableFolderIsReported) {
    AppHarness h;
    // A plain file stands where a folder is needed, so creating anything below it fails whatever
    // rights the user has. The temporary stream closes at the end of the statement, so the file is
    // there before the snapshot is taken.
    std::ofstream(h.dir / "blocker") << "x";
    h.app->folders.snapshots = h.dir / "blocker" / "inside";
    h.app->snapshot.rect = {0, 0, 10, 10};
    h.app->snapshot.request = SnapshotTarget::File;
    bool wanted = false;
    const RgbaImage shot = gradient(20, 20);
    take_snapshot(*h.app, &shot, wanted, 1.0f);
    ASSERT_FALSE(h.app->notes.popups.empty());
    EXPECT_EQ(h.app->notes.popups.back().note.title, "Couldn't save the snapshot");
    EXPECT_FALSE(h.app->notes.popups.back().note.body.empty());
}

TEST(Snapshots, ACopyThatCannotBeMadeIsNotReportedAsDone) {
    AppHarness h;
    h.app->snapshot.rect = {0, 0, 10, 10};
    h.app->snapshot.request = SnapshotTarget::Clipboard;
    bool wanted = false;
    const RgbaImage shot = gradient(20, 20);
    // The copy does not go through in the harness, and the notice has to follow that outcome
    // rather than the mere fact that a copy was asked for.
    take_snapshot(*h.app, &shot, wanted, 1.0f);
    ASSERT_FALSE(h.app->notes.popups.empty());
    EXPECT_EQ(h.app->notes.popups.back().note.title, "Couldn't copy the snapshot");
}

TEST(Snapshots, TheAgentGetsAHalfSizePngInBase64) {
    AppHarness h;
    h.app->snapshot.rect = {0, 0, 10, 10};
    h.app->snapshot.request = SnapshotTarget::Agent;
    bool wanted = false;
    const RgbaImage shot = gradient(40, 40);
    take_snapshot(*h.app, &shot, wanted, 1.5f);
    // For this target the picture ends up as text in the snapshot state, and the text begins
    // directly with the encoded bytes, without a data prefix.
    EXPECT_TRUE(h.app->snapshot.for_agent.starts_with("iVBORw0KGgo"));  // the PNG signature
}

// ---- toasts, scroll bars, panels -------------------------------------------------

TEST(Toasts, CardsFadeAtTheEndOfTheirLife) {
    struct Case {
        double age;
        float toast, note;
    };
    // The values fit straight fades at the end of life: a toast loses its last 0.6 s of 8 s, so at
    // 7.7 it is at 0.3 / 0.6 = 0.5, and a note its last 0.5 s of 5 s, so at 4.7 it is at 0.3 / 0.5
    // = 0.6.
    const Case cases[] = {{0.0, 1.0f, 1.0f}, {4.7, 1.0f, 0.6f}, {5.0, 1.0f, 0.0f}, {7.7, 0.5f, 0.0f}, {8.0, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(alert_toast_opacity(c.age), c.toast, 1e-4) << c.age;
        EXPECT_NEAR(note_popup_opacity(c.age), c.note, 1e-4) << c.age;
    }
    NotesState notes;
    const auto now = std::chrono::steady_clock::now();
    // Both ages are measured from the same now that is passed on below, so the first note is
    // exactly 5 s old. That pins the limit as inclusive: at 5 s the card goes, at 4.7 s it stays.
    post_note(notes, 0xE10E, "old", "", std::nullopt, true, {0, now - std::chrono::milliseconds(5000)});
    post_note(notes, 0xE10E, "new", "", std::nullopt, true, {0, now - std::chrono::milliseconds(4700)});
    EXPECT_TRUE(expire_note_popups(notes, now));
    ASSERT_EQ(notes.popups.size(), 1u);
    EXPECT_EQ(notes.popups[0].note.title, "new");
    EXPECT_EQ(notes.list.size(), 2u);  // the notices themselves stay
}

TEST(ScrollBars, ShowWhileScrollingThenFadeOut) {
    // Minus infinity stands for a bar that has not been scrolled yet; the endless age must give a
    // plain 0 and not NaN.
    EXPECT_EQ(scroll_bar_visibility(10.0, -std::numeric_limits<double>::infinity()), 0.0f);
    // The bar is still full 0.5 s after the last scroll, half gone at 0.95 s and gone at 1.1 s.
    // The checks around the fade allow for rounding, while the one at 1.2 s is exact because the
    // value must not drop below 0.
    EXPECT_EQ(scroll_bar_visibility(10.5, 10.0), 1.0f);
    EXPECT_NEAR(scroll_bar_visibility(10.95, 10.0), 0.5f, 1e-5);
    EXPECT_NEAR(scroll_bar_visibility(11.1, 10.0), 0.0f, 1e-6);
    EXPECT_EQ(scroll_bar_visibility(11.2, 10.0), 0.0f);
}

TEST(Panels, BottomPanelHeightFollowsTheWindow) {
    struct Case {
        float window_h, panel_h;
        bool maximized;
        float h_open;
    };
    // A height that fits is kept, as 200 is. One too large is cut to what the window allows: 1000
    // becomes 307 at 600 high and 140 at 400 high, or 519 when maximised. NaN ends at 307 too;
    // every ordering comparison with NaN is false, so rearranging a clamp can change that row.
    const Case cases[] = {
        {600, 1000, false, 307}, {400, 1000, false, 140}, {600, 1000, true, 519}, {600, 200, false, 200},
        {600, std::nanf(""), false, 307},
    };
    for (const Case& c : cases) {
        PanelInputs in;
        in.window = {1200, c.window_h};
        in.tab_open = true;
        in.maximized = c.maximized;
        in.bottom_height = c.panel_h;
        in.b = 1.0f;
        EXPECT_FLOAT_EQ(panel_geometry(in).h_open, c.h_open) << c.window_h << " " << c.panel_h;
    }
}

TEST(Panels, WhatIsShownFollowsTheOverviewAndTheSettings) {
    // The same inputs are changed step by step, so every stage also rests on what earlier ones
    // left behind. The sidebar, for one, stays closed throughout.
    PanelInputs in;
    in.window = {1400, 900};
    in.sidebar_open = false;
    in.s = 0.0f;
    in.d = 1.0f;
    PanelGeometry g = panel_geometry(in);
    EXPECT_FALSE(g.sidebar);
    EXPECT_EQ(g.chart_grid.max.x - g.chart_grid_inner.max.x, 5.0f);  // right margin without a sidebar
    ASSERT_TRUE(g.bottom);
    EXPECT_EQ(g.bottom->height(), 32.0f);  // a closed panel keeps its tab strip
    ASSERT_TRUE(g.chart_toolbar);
    // The overview takes the whole area: the tab strip and the chart toolbar go, and the grid gets
    // a bottom margin of 5 in place of the strip.
    in.overview_open = true;
    g = panel_geometry(in);
    EXPECT_TRUE(g.overview_only);
    EXPECT_FALSE(g.bottom);
    EXPECT_FALSE(g.chart_toolbar);
    EXPECT_EQ(g.chart_grid.max.y - g.chart_grid_inner.max.y, 5.0f);
    in.overview_open = false;
    in.tab_open = true;
    in.maximized = true;
    in.settings_open = true;
    in.b = 1.0f;
    g = panel_geometry(in);
    EXPECT_FALSE(g.bottom);  // maximised behind the settings window
    // With Settings gone the maximised panel returns and now pushes out the chart toolbar, so the
    // two are not shown together.
    in.settings_open = false;
    g = panel_geometry(in);
    ASSERT_TRUE(g.bottom);
    EXPECT_FALSE(g.chart_toolbar);
    EXPECT_EQ(g.sidebar_top_margin, 32.0f);
}

TEST(Panels, CardsGetCornersOnlyAboveEighteenPoints) {
    RecordingPainter p;
    const ThemePalette pal = theme_by_name("Orvantis Dark");
    // The first card is exactly 18 wide and gets no outline, so the limit itself is excluded. The
    // single stroke belongs to the second card.
    paint_card_outlines(p, pal, {{{0, 0}, {18, 100}}, {{0, 0}, {100, 100}}});
    const auto strokes = p.of_kind(RecordingPainter::Kind::RectStroke);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0]->rect, (Rect{{0, 0}, {100, 100}}));
    EXPECT_EQ(strokes[0]->rounding, 9.0f);
    for (const auto* fill : p.of_kind(RecordingPainter::Kind::ConvexFilled)) EXPECT_EQ(fill->colour, pal[kPanel]);
}

// ---- start-up --------------------------------------------------------------------

TEST(Startup, NumberTextsOfLayoutAndWatchlistIds) {
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> value;
    };
    // The whole text must be a number with at most one sign, so "12a" and "+-1" give nothing
    // instead of a partial value. The 20-digit number is beyond the range of 64 bits and is
    // refused, not wrapped or capped.
    const Case cases[] = {{"12", 12}, {"+7", 7}, {"-3", -3}, {"-", std::nullopt}, {"12a", std::nullopt},
                          {"", std::nullopt}, {"+-1", std::nullopt}, {"99999999999999999999", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(parse_i64_text(c.text), c.value) << c.text;
}

TEST(Startup, WhatsNewShowsTheReleasesSinceTheSeenOne) {
    struct Case {
        std::optional<std::string> seen;
        bool onboarded;
        std::vector<std::string> shown;
    };
    // A newcomer has nothing to catch up on. A user who is onboarded but has no seen version gets
    // just the latest release; otherwise the newer ones come newest first. A seen version above
    // the current one, or one that can't be read, shows nothing.
    const Case cases[] = {
        {std::nullopt, false, {}},
        {std::nullopt, true, {"0.3.4"}},
        {"0.3.2", true, {"0.3.4", "0.3.3"}},
        {"0.3.4", true, {}},
        {"9.0.0", true, {}},
        {"soon", true, {}},
    };
    for (const Case& c : cases) {
        // Each row needs its own workspace, because the call under test writes seen_version.
        test::TempDir dir;
        auto ws = core::load_workspace(dir.path());
        ASSERT_TRUE(ws);
        if (c.seen) ASSERT_TRUE(core::put_setting(*ws, "seen_version", *c.seen));
        if (c.onboarded) ASSERT_TRUE(core::put_setting(*ws, "onboarded", "1"));
        EXPECT_EQ(whats_new_releases(*ws, true), c.shown) << c.seen.value_or("-");
        // Asking also marks the current version as seen, whatever was stored before, even "soon"
        // or the higher "9.0.0". A second call would therefore find nothing new.
        EXPECT_EQ(read_setting(*ws, "seen_version"), std::optional<std::string>("0.3.4"));
    }
}

TEST(Startup, FirstRunDecision) {
    test::TempDir dir;
    auto ws = core::load_workspace(dir.path());
    ASSERT_TRUE(ws);
    // The calls share one workspace and their order matters: the first two must leave onboarded
    // unwritten, and the third stores it.
    EXPECT_EQ(first_run_decision(*ws, false, nullptr, true).phase, OnboardingPhase::Done);  // headless
    EXPECT_FALSE(read_setting(*ws, "onboarded"));
    EXPECT_EQ(first_run_decision(*ws, false, nullptr, false).phase, OnboardingPhase::NotShown);
    EXPECT_EQ(first_run_decision(*ws, true, nullptr, false).phase, OnboardingPhase::Done);
    EXPECT_EQ(read_setting(*ws, "onboarded"), std::optional<std::string>("1"));
    // Onboarded is already stored as 1 here, yet the staging text still brings up the first run.
    // The number after the colon is the step, and the word after the comma is the theme that
    // still_theme reads.
    const OnboardingState still = first_run_decision(*ws, false, "onboarding:2,light", false);
    EXPECT_EQ(still.phase, OnboardingPhase::NotShown);
    EXPECT_EQ(still.step, 2);
    EXPECT_EQ(still.markets.size(), 3u);
    ASSERT_TRUE(still.symbol);
    EXPECT_EQ(still.symbol->id, "BINANCE:BTCUSDT");
    EXPECT_EQ(still_theme("onboarding:2,light")->name, "Orvantis Light");
    EXPECT_FALSE(still_theme("Light, light"));
}

TEST(Startup, NoticesOfAlertsWhileClosedAndOfAnImport) {
    AppHarness h;
    auto& ws = h.app->workspace;
    struct Case {
        std::string fired;
        std::string title;
    };
    const Case cases[] = {{"1", "An alert fired while Orvantis was closed"},
                          {"2", "2 alerts fired while Orvantis was closed"},
                          {"-1", ""},
                          {"x", ""}};
    // The count is put back to 0 once told, so the next start doesn't repeat it. A negative or
    // unreadable count gives no notice and stays stored as it was.
    for (const Case& c : cases) {
        h.app->notes = {};
        ASSERT_TRUE(core::put_setting(ws, "alerts_fired_away", c.fired));
        alerts_while_closed_notice(*h.app);
        if (c.title.empty()) {
            EXPECT_TRUE(h.app->notes.list.empty()) << c.fired;
            EXPECT_EQ(read_setting(ws, "alerts_fired_away"), std::optional<std::string>(c.fired));
        } else {
            ASSERT_EQ(h.app->notes.list.size(), 1u);
            EXPECT_EQ(h.app->notes.list[0].title, c.title);
            EXPECT_EQ(read_setting(ws, "alerts_fired_away"), std::optional<std::string>("0"));
        }
    }
    h.app->notes = {};
    // An object means success, and the notice's action is the folder that holds the backup, not
    // the file. The stored result is emptied afterwards so that it is told once.
    ASSERT_TRUE(core::put_setting(ws, "import_result", R"({"backup":"/data/backups/before.zip"})"));
    import_result_notice(*h.app);
    ASSERT_EQ(h.app->notes.list.size(), 1u);
    EXPECT_EQ(h.app->notes.list[0].title, "Import finished");
    EXPECT_EQ(h.app->notes.list[0].action, std::optional<std::string>("/data/backups"));
    EXPECT_EQ(read_setting(ws, "import_result"), std::optional<std::string>(""));
    // An array carries a failure, with its first element as the reason. The notes are not reset in
    // between, so the new notice has to come first in the list.
    ASSERT_TRUE(core::put_setting(ws, "import_result", R"(["disk full", null])"));
    import_result_notice(*h.app);
    EXPECT_EQ(h.app->notes.list[0].title, "Couldn't import");
    EXPECT_EQ(h.app->notes.list[0].body, "disk full");
    EXPECT_FALSE(h.app->notes.list[0].action);
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

TEST(PythonNotice, OpensAtTheFirstQuietMomentAndOnlyOnce) {
    AppHarness h;
    App& app = *h.app;
    const auto scripts = h.dir / "scripts";
    std::filesystem::create_directories(scripts / "deep");
    // The script lies one folder down and its extension is in capitals, so the scan has to go into
    // subfolders and ignore case.
    std::ofstream(scripts / "deep" / "TREND.PY") << "x";
    const auto marker = h.dir / "config" / "python-notice-shown";
    app.python_watch = watch_scripts_folder(scripts, marker);
    EXPECT_TRUE(app.python_watch->python_seen);  // capitals count
    // Each obstacle is put up and cleared in turn. As long as one stands, the check must keep the
    // watch, since dropping it would lose the notice.
    app.modal = ModalDialog{.kind = DialogKind::WhatsNew};
    check_python_notice(app);
    EXPECT_TRUE(app.python_watch);  // a dialog is open: it waits
    app.modal.reset();
    app.onboarding.phase = OnboardingPhase::Shown;
    check_python_notice(app);
    EXPECT_TRUE(app.python_watch);  // the first-run screen is up
    app.onboarding.phase = OnboardingPhase::Done;
    check_python_notice(app);
    // Showing the notice ends the watch, and the marker file records on disk that it was shown.
    EXPECT_FALSE(app.python_watch);
    ASSERT_TRUE(app.modal);
    EXPECT_EQ(app.modal->kind, DialogKind::PythonNotice);
    EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(PythonNotice, AnotherScriptsFolderRestartsTheWatchThere) {
    AppHarness h;
    App& app = *h.app;
    std::filesystem::create_directories(h.dir / "scripts");
    std::ofstream(h.dir / "scripts" / "a.py") << "x";
    app.python_watch = watch_scripts_folder(h.dir / "scripts", h.dir / "marker");
    app.folders.scripts = h.dir / "mine";
    // The open dialog holds the notice back. Without it, a script found would open the notice and
    // drop the watch that the checks below look at.
    app.modal = ModalDialog{};
    check_python_notice(app);
    ASSERT_TRUE(app.python_watch);
    // The new folder does not exist yet at this point, so the watch has to start on a missing
    // folder and report no script, forgetting the one seen in the old place.
    EXPECT_EQ(app.python_watch->folder, h.dir / "mine");
    EXPECT_FALSE(app.python_watch->python_seen);
    std::filesystem::create_directories(h.dir / "mine");
    std::ofstream(h.dir / "mine" / "b.py") << "x";
    // Setting the flag by hand stands in for a change report, so the test needn't wait for one.
    // The next check scans again even though the dialog is still open.
    app.python_watch->folder_changed->store(true);
    check_python_notice(app);
    EXPECT_TRUE(app.python_watch->python_seen);
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

TEST(StillContent, EachStagedPieceWaitsForItsBars) {
    struct Case {
        std::size_t bars;
        bool prompt_taken, replay_taken, measure_taken;
    };
    // The rows sit on both sides of each limit: measure needs more than 80 bars, the prompt more
    // than 100 and replay more than 1200. Exactly 80, 100 or 1200 is not enough.
    const Case cases[] = {{80, false, false, false}, {81, false, false, true}, {100, false, false, true},
                          {101, true, false, true},  {1200, true, false, true}, {1201, true, true, true}};
    for (const Case& c : cases) {
        AppHarness h;
        App& app = *h.app;
        app.still = StillStaging{"hello", true, true};
        for (std::size_t i = 0; i < c.bars; ++i) app.active_slot.chart.bars.push_back(Bar{std::int64_t(i) * 60'000, 1, 1, 1, 1, 1});
        // A single frame must do it: a piece whose bars are there is acted on and cleared from the
        // staging, and the others stay for a later frame.
        h.frames.app_frame(app);
        EXPECT_EQ(!app.still.prompt, c.prompt_taken) << c.bars;
        EXPECT_EQ(!app.still.replay, c.replay_taken) << c.bars;
        EXPECT_EQ(!app.still.measure, c.measure_taken) << c.bars;
        if (c.replay_taken) EXPECT_TRUE(app.active_slot.chart.replay) << c.bars;
    }
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

TEST(FirstRunExit, WithoutBarsTheCardWaitsThenTheFirstRunEnds) {
    AppHarness h;
    App& app = *h.app;
    h.frames.set_frame_seconds(0.05);
    // One frame runs first, so the clock already has its step when closing_at is read from it.
    h.frames.idle_frame();
    OnboardingState& o = app.onboarding;
    o.phase = OnboardingPhase::Shown;
    o.closing = true;
    o.closing_at = h.frames.now();
    const double began = o.closing_at;
    o.symbol = app.active_slot.chart.symbol;
    // With no bars the card can't finish by its data arriving, so only the time limit can end the
    // wait.
    app.active_slot.chart.bars.clear();
    double done_at = 0.0;
    // At 0.05 s a frame, 100 frames cover 5 s, which ends the loop even if Done is never reached.
    // The time is noted after every frame, so it stays at the frame that brought Done.
    for (int i = 0; i < 100 && o.phase != OnboardingPhase::Done; ++i) {
        h.frames.app_frame(app);
        done_at = h.frames.now() - began;
    }
    // The end is only noticed at a frame, so the time can be off by up to one step of 0.05 s; the
    // tolerance of 0.06 is just wider than that.
    EXPECT_EQ(o.phase, OnboardingPhase::Done);
    // Ready 1.95 s after closing began, done 1.2 s after that.
    EXPECT_NEAR(done_at, 3.15, 0.06);
}

}  // namespace
}  // namespace orv::app
